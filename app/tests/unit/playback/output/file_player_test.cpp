// The plain file player: the file's samples in order, a seek heard from its target, the volume
// glide (also from a volume set before the first sound), the pan, rate conversion, the end of
// the file, and play/pause on the null backend.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "playback/output/file_player.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace file_player_test {

using testing::TempAudioFolder;

// A stereo ramp: left n / 100000, right -n / 100000.
std::string rampFile(const TempAudioFolder& folder, int frames, int rate) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    for (int n = 0; n < frames; ++n) {
        samples[2 * static_cast<size_t>(n)] = static_cast<float>(n) / 100000.0f;
        samples[2 * static_cast<size_t>(n) + 1] = -static_cast<float>(n) / 100000.0f;
    }
    return folder.write("ramp.wav", samples, 2, rate);
}

// Renders buffers until one holds a non-zero sample (the disk thread has filled the queue);
// returns the rendered frames from that buffer on.
struct Output {
    std::vector<float> left, right;
};
Output renderUntilSound(FilePlayer& player, int buffers) {
    // Rendering here runs faster than real time: give the disk thread time to fill its queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    OfflineAudioDriver driver(player.renderer(), 512);
    Output out;
    bool heard = false;
    for (int attempt = 0; attempt < 4000 && !heard; ++attempt) {
        driver.renderBuffer();
        for (float v : driver.left()) heard = heard || v != 0.0f;
        if (!heard) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int b = 0; b < buffers; ++b) {
        if (b > 0) driver.renderBuffer();
        out.left.insert(out.left.end(), driver.left().begin(), driver.left().end());
        out.right.insert(out.right.end(), driver.right().begin(), driver.right().end());
    }
    return out;
}

TEST(FilePlayer, PlaysTheFileInOrderAtItsOwnRate) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(rampFile(folder, 48000, 48000), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->duration(), 1.0);
    // The first sample is 0: wait for the second buffer of sound instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    OfflineAudioDriver driver(player->renderer(), 512);
    driver.renderBuffer();
    for (int n = 0; n < 512; ++n) {
        ASSERT_EQ(driver.left()[static_cast<size_t>(n)], static_cast<float>(n) / 100000.0f);
        ASSERT_EQ(driver.right()[static_cast<size_t>(n)], -static_cast<float>(n) / 100000.0f);
    }
    EXPECT_NEAR(player->currentTime(), 511.0 / 48000.0, 1e-12);
}

TEST(FilePlayer, ASeekIsHeardFromItsTarget) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(rampFile(folder, 48000, 48000), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the queue fills from 0
    player->setCurrentTime(0.5);
    EXPECT_EQ(player->currentTime(), 0.5);
    // Paused, the player refills its queue from the new place while it waits: the very first
    // buffer played after the seek starts with frame 24,000, never with earlier audio.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    OfflineAudioDriver driver(player->renderer(), 512);
    driver.renderBuffer();
    EXPECT_EQ(driver.left()[0], 24000.0f / 100000.0f);
    EXPECT_EQ(driver.left()[10], 24010.0f / 100000.0f);
    EXPECT_EQ(driver.right()[511], -24511.0f / 100000.0f);
    player->setCurrentTime(5.0);
    EXPECT_EQ(player->currentTime(), 1.0);  // clamped to the duration
}

TEST(FilePlayer, VolumeGlidesLinearlyOverTheFade) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(folder.constant("one.wav", 1.0f, 1.0f, 48000, 48000), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    renderUntilSound(*player, 1);
    player->setVolume(0.0f);  // 0.04 s: 1,920 frames at 48 kHz
    OfflineAudioDriver driver(player->renderer(), 512);
    std::vector<float> out;
    for (int b = 0; b < 5; ++b) {
        driver.renderBuffer();
        out.insert(out.end(), driver.left().begin(), driver.left().end());
    }
    EXPECT_NEAR(out[0], 1.0 - 1.0 / 1920.0, 1e-5);
    EXPECT_NEAR(out[959], 0.5, 1e-4);
    EXPECT_EQ(out[1920], 0.0f);
    EXPECT_EQ(out[2559], 0.0f);
    player->setVolume(0.25f, 0.0);
    driver.renderBuffer();
    EXPECT_EQ(driver.left()[0], 0.25f);
}

TEST(FilePlayer, AGlideAskedBeforeTheFirstCallbackStartsFromTheVolumeSetAtOnce) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(folder.constant("one.wav", 1.0f, 1.0f, 48000, 48000), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    // Silent at the start, then up over 0.04 s: both asked for before any sound was rendered,
    // as a crossfade asks for its incoming player.
    player->setVolume(0.0f, 0.0);
    player->setVolume(1.0f);
    const Output out = renderUntilSound(*player, 5);
    EXPECT_LT(out.left.front(), 0.3f);
    EXPECT_EQ(out.left.back(), 1.0f);
}

TEST(FilePlayer, PanSilencesOneSide) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(folder.constant("one.wav", 0.5f, 0.5f, 48000, 48000), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    renderUntilSound(*player, 1);
    OfflineAudioDriver driver(player->renderer(), 512);
    struct Case {
        float pan, left, right;
    };
    for (const Case& c : {Case{1.0f, 0.0f, 0.5f}, Case{-1.0f, 0.5f, 0.0f}, Case{0.0f, 0.5f, 0.5f},
                          Case{0.5f, 0.25f, 0.5f}}) {
        player->setPan(c.pan);
        driver.renderBuffer();
        EXPECT_EQ(driver.left()[100], c.left) << c.pan;
        EXPECT_EQ(driver.right()[100], c.right) << c.pan;
    }
}

TEST(FilePlayer, AnotherRateIsConvertedAndKeepsTheFileDuration) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(folder.constant("song.wav", 0.5f, -0.5f, 22050, 44100), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->duration(), 0.5);
    const Output out = renderUntilSound(*player, 8);
    EXPECT_NEAR(out.left[2000], 0.5f, 1e-3);
    EXPECT_NEAR(out.right[2000], -0.5f, 1e-3);
}

TEST(FilePlayer, TheEndOfTheFileStopsPlaybackAtItsDuration) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(folder.constant("short.wav", 0.5f, 0.5f, 4800, 48000), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    for (int k = 0; k < 500 && player->isPlaying(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0.1);
    // Playing again starts from the beginning, and is heard: the disk thread, idle at the end,
    // reads again from the start once the player goes back there.
    ASSERT_TRUE(player->play());
    EXPECT_LT(player->currentTime(), 0.1);
    for (int k = 0; k < 500 && player->currentTime() <= 0.0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(player->currentTime(), 0.0);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
}

TEST(FilePlayer, PauseKeepsThePosition) {
    TempAudioFolder folder;
    auto player = FilePlayer::open(folder.constant("song.wav", 0.5f, 0.5f, 480000, 48000), AudioBackendKind::null, 48000.0);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->play());
    for (int k = 0; k < 1000 && player->currentTime() < 0.05; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    player->pause();
    const double at = player->currentTime();
    EXPECT_GT(at, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player->currentTime(), at);
}

TEST(FilePlayer, AFileThatCannotBeOpenedGivesNoPlayer) {
    TempAudioFolder folder;
    std::string error;
    EXPECT_EQ(FilePlayer::open(folder.path() + "/missing.wav", AudioBackendKind::null, 48000.0, &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FilePlayer::open(folder.write("empty.wav", {}, 2, 48000), AudioBackendKind::null, 48000.0), nullptr);
}

}  // namespace
}  // namespace velmar::playback
