// Whole-file reads and the song load's checks: channel layouts, cleaning, the source level, the
// two load errors with their texts, the memory margin, the conversion and a stale load.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "playback/loading/sample_rate_converter.h"
#include "playback/loading/song_loading.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace song_loading_test {

using testing::TempAudioFolder;

const auto PLENTY = [] { return SystemMemory{uint64_t{1} << 40, uint64_t{1} << 41}; };
const auto NEVER_STALE = [] { return false; };

TEST(DecodeAudioFile, MonoPlaysOnBothChannelsFromOneStorage) {
    TempAudioFolder folder;
    const auto audio = decodeAudioFile(folder.write("mono.wav", {0.1f, -0.2f, 0.3f}, 1, 44100));
    EXPECT_EQ(audio->total, 3);
    EXPECT_EQ(audio->sr, 44100.0);
    EXPECT_TRUE(audio->sharesChannels());
    EXPECT_EQ(audio->l, audio->r);
    EXPECT_EQ(audio->r[1], -0.2f);
}

TEST(DecodeAudioFile, SixChannelsKeepTheFirstTwo) {
    TempAudioFolder folder;
    std::vector<float> samples;
    for (int frame = 0; frame < 4; ++frame)
        for (int channel = 0; channel < 6; ++channel) samples.push_back(0.01f * float(channel + 1) + 0.1f * float(frame));
    const auto audio = decodeAudioFile(folder.write("six.wav", samples, 6, 48000));
    ASSERT_EQ(audio->total, 4);
    EXPECT_FALSE(audio->sharesChannels());
    for (int frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(audio->l[frame], samples[6 * frame]);
        EXPECT_EQ(audio->r[frame], samples[6 * frame + 1]);
    }
}

TEST(DecodeAudioFile, NonFiniteSamplesBecomeZeroAndStayOutOfTheLevel) {
    TempAudioFolder folder;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto audio = decodeAudioFile(folder.write("bad.wav", {0.5f, nan, inf, -0.25f, -inf, 0.0f}, 2, 48000));
    ASSERT_EQ(audio->total, 3);
    EXPECT_EQ(audio->l[0], 0.5f);
    EXPECT_EQ(audio->r[0], 0.0f);
    EXPECT_EQ(audio->l[1], 0.0f);
    EXPECT_EQ(audio->r[1], -0.25f);
    EXPECT_EQ(audio->l[2], 0.0f);
    const SourceLevel level = measureSourceLevel(*audio);
    EXPECT_NEAR(level.peakDB, 20.0 * std::log10(0.5), 1e-5);
    // Mean squares: left 0.25 / 3, right 0.0625 / 3; their average.
    EXPECT_NEAR(level.rmsDB, 10.0 * std::log10((0.25 / 3.0 + 0.0625 / 3.0) / 2.0), 1e-5);
}

TEST(DecodeAudioFile, SilenceMeasuresMinus96) {
    TempAudioFolder folder;
    const auto audio = decodeAudioFile(folder.constant("quiet.wav", 0.0f, 0.0f, 4800, 48000));
    const SourceLevel level = measureSourceLevel(*audio);
    EXPECT_EQ(level.peakDB, -96.0f);
    EXPECT_EQ(level.rmsDB, -96.0f);
    // Just above the floors: 2e-7 peak and a mean square above 1e-14.
    const auto faint = AudioData::make(std::vector<float>{2e-7f, -2e-7f}, 48000.0);
    EXPECT_NEAR(measureSourceLevel(*faint).peakDB, 20.0 * std::log10(2e-7), 1e-3);
    EXPECT_NEAR(measureSourceLevel(*faint).rmsDB, 10.0 * std::log10(4e-14), 1e-3);
    const auto belowFloor = AudioData::make(std::vector<float>{5e-8f, 0.0f}, 48000.0);
    EXPECT_EQ(measureSourceLevel(*belowFloor).peakDB, -96.0f);
    EXPECT_EQ(measureSourceLevel(*belowFloor).rmsDB, -96.0f);
}

TEST(DecodeAudioFile, AFileWithoutFramesIsRefusedWithItsName) {
    TempAudioFolder folder;
    const std::string path = folder.write("empty.wav", {}, 2, 48000);
    try {
        decodeAudioFile(path);
        FAIL();
    } catch (const RealtimeAudioLoadError& error) {
        EXPECT_EQ(error.kind(), RealtimeAudioLoadError::Kind::invalidFrameLength);
        EXPECT_EQ(error.errorDescription(), "empty.wav is empty or too long for the live playback engine.");
    }
    EXPECT_THROW(prepareSongLoad(path, 48000.0, PLENTY, {}, NEVER_STALE), RealtimeAudioLoadError);
}

TEST(DecodeAudioFile, AMissingFileIsAReadError) {
    TempAudioFolder folder;
    EXPECT_THROW(decodeAudioFile(folder.path() + "/missing.wav"), AudioFileReadError);
}

TEST(RealtimeAudioLoadError, MemoryMessage) {
    const auto error = RealtimeAudioLoadError::insufficientMemory(3 * (uint64_t{1} << 29), uint64_t{1} << 29);
    EXPECT_EQ(error.kind(), RealtimeAudioLoadError::Kind::insufficientMemory);
    EXPECT_EQ(error.errorDescription(),
              "This track needs about 1.5 GB for live playback, but only 512 MB is currently available. "
              "Close other applications or use a shorter file.");
}

TEST(PrepareSongLoad, PeakAtEightyFivePercentOfAvailableIsRefused) {
    TempAudioFolder folder;
    // 17 frames at the output rate: resident 3 x 136 bytes, peak 4 x 136 = 544 = 0.85 x 640.
    const std::string path = folder.constant("short.wav", 0.1f, 0.1f, 17, 48000);
    try {
        prepareSongLoad(path, 48000.0, [] { return SystemMemory{640, 1000}; }, {}, NEVER_STALE);
        FAIL();
    } catch (const RealtimeAudioLoadError& error) {
        EXPECT_EQ(error.kind(), RealtimeAudioLoadError::Kind::insufficientMemory);
        EXPECT_EQ(error.errorDescription(),
                  "This track needs about 0 MB for live playback, but only 0 MB is currently available. "
                  "Close other applications or use a shorter file.");
    }
    EXPECT_TRUE(prepareSongLoad(path, 48000.0, [] { return SystemMemory{641, 1000}; }, {}, NEVER_STALE).has_value());
}

TEST(PrepareSongLoad, A44100SongAt48000KeepsItsOwnRateBesideTheConvertedCopy) {
    TempAudioFolder folder;
    const std::string path = folder.constant("song.wav", 0.25f, -0.5f, 44100, 44100);
    const auto song = prepareSongLoad(path, 48000.0, PLENTY, {}, NEVER_STALE);
    ASSERT_TRUE(song.has_value());
    EXPECT_EQ(song->original->sr, 44100.0);
    EXPECT_EQ(song->original->total, 44100);
    EXPECT_EQ(song->frameLength, 44100);
    EXPECT_EQ(song->fileRate, 44100.0);
    EXPECT_EQ(song->converted->sr, 48000.0);
    EXPECT_NEAR(double(song->converted->total), 48000.0, 2.0);
    EXPECT_NEAR(song->level.peakDB, 20.0 * std::log10(0.5), 1e-5);
    // Same rate: one object for both.
    const auto same = prepareSongLoad(path, 44100.0, PLENTY, {}, NEVER_STALE);
    EXPECT_EQ(same->original, same->converted);
    // An output rate of 8,000 Hz or less keeps the file's rate.
    const auto low = prepareSongLoad(path, 8000.0, PLENTY, {}, NEVER_STALE);
    EXPECT_EQ(low->converted->sr, 44100.0);
}

TEST(PrepareSongLoad, AStaleOrStoppedLoadEndsWithNothing) {
    TempAudioFolder folder;
    const std::string path = folder.constant("song.wav", 0.25f, -0.5f, 4410, 44100);
    EXPECT_FALSE(prepareSongLoad(path, 48000.0, PLENTY, {}, [] { return true; }).has_value());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(prepareSongLoad(path, 48000.0, PLENTY, stop.get_token(), NEVER_STALE).has_value());
}

}  // namespace
}  // namespace velmar::playback
