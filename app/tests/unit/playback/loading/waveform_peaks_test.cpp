// Waveform peaks: bins by hand over small generated files (shared boundary frames, rounding of
// the fractions, clamping), channels, normalisation, chunk independence, cancellation over a
// file whose bytes arrive late, a truncated file, `mono`, and the master estimate by hand.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stop_token>
#include <thread>
#include <vector>

#include "playback/loading/waveform_peaks.h"
#include "unit/playback/wav_fixture.h"

namespace velmar::playback {
namespace waveform_peaks_test {

using testing::TempAudioFolder;

// Ten stereo frames: left magnitudes rise (k+1)/10 with alternating sign, right ones fall
// (10-k)/20 and are negative.
std::vector<float> tenFrames() {
    std::vector<float> samples;
    for (int k = 0; k < 10; ++k) {
        samples.push_back((k % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>(k + 1) / 10.0f);
        samples.push_back(-static_cast<float>(10 - k) / 20.0f);
    }
    return samples;
}

// A deterministic noise-like stereo signal (linear congruential), every frame below 0.9.
std::vector<float> noise(int frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    uint32_t state = 12345u;
    for (float& s : samples) {
        state = state * 1664525u + 1013904223u;
        s = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 1.8f;
    }
    return samples;
}

void expectLists(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " bin " << i;
}

struct RawCase {
    const char* name;
    int bins;
    double startFrac, endFrac;
    std::vector<float> left, right;  // both empty: WaveformPeaks::empty
};

TEST(WaveformPeaks, RawPeaksByHandOverTenFrames) {
    TempAudioFolder folder;
    const std::string path = folder.write("ten.wav", tenFrames(), 2, 44100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<float> allLeft{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    const std::vector<float> allRight{0.5f, 0.45f, 0.4f, 0.35f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f, 0.05f};
    const std::vector<RawCase> cases{
        {"no bins", 0, 0.0, 1.0, {}, {}},
        {"negative bins", -3, 0.0, 1.0, {}, {}},
        {"start after end", 10, 0.6, 0.4, {}, {}},
        {"start equals end", 10, 0.5, 0.5, {}, {}},
        {"both below 0", 10, -2.0, -1.0, {}, {}},
        {"clamped to the whole file", 10, -1.0, 2.0, allLeft, allRight},
        {"not-a-number start counts as 0", 10, nan, 1.0, allLeft, allRight},
        {"more bins than frames: one a frame", 900, 0.0, 1.0, allLeft, allRight},
        // F = 2.5: bins [0,3) [2,5) [5,8) [7,10); neighbours share frames 2 and 7.
        {"four bins share boundary frames", 4, 0.0, 1.0, {0.3f, 0.5f, 0.8f, 1.0f}, {0.5f, 0.4f, 0.25f, 0.15f}},
        // 0.25 x 10 = 2.5 rounds away from zero to frame 3.
        {"fractions round half away from zero", 7, 0.25, 1.0, {0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
         {0.35f, 0.3f, 0.25f, 0.2f, 0.15f, 0.1f, 0.05f}},
        {"a window", 5, 0.2, 0.7, {0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, {0.4f, 0.35f, 0.3f, 0.25f, 0.2f}},
        // F = 5: frames 0-4 and 5-9.
        {"two whole bins", 2, 0.0, 1.0, {0.5f, 1.0f}, {0.5f, 0.25f}},
    };
    for (const RawCase& c : cases) {
        const WaveformPeaks peaks = WaveformExtractor::rawPeaks(path, c.bins, c.startFrac, c.endFrac);
        expectLists(peaks.left, c.left, c.name);
        expectLists(peaks.right, c.right, c.name);
    }
}

TEST(WaveformPeaks, FiveFramesIntoNineHundredBinsGiveFiveBins) {
    TempAudioFolder folder;
    const std::string path = folder.write("five.wav", {0.1f, -0.2f, -0.3f, 0.4f, 0.5f, 0.0f, -0.7f, 0.6f, 0.2f, -0.1f}, 2, 48000);
    const WaveformPeaks peaks = WaveformExtractor::rawPeaks(path, 900, 0.0, 1.0);
    expectLists(peaks.left, {0.1f, 0.3f, 0.5f, 0.7f, 0.2f}, "left");
    expectLists(peaks.right, {0.2f, 0.4f, 0.0f, 0.6f, 0.1f}, "right");
}

TEST(WaveformPeaks, ChannelsOneFileAndFourChannelFile) {
    TempAudioFolder folder;
    const WaveformPeaks mono =
        WaveformExtractor::rawPeaks(folder.write("mono.wav", {0.25f, -0.5f, 0.125f, -1.0f}, 1, 44100), 2, 0.0, 1.0);
    expectLists(mono.left, {0.5f, 1.0f}, "mono left");
    EXPECT_EQ(mono.right, mono.left);

    // Channels 3 and 4 are louder than 1 and 2 and must not show.
    const std::vector<float> four{0.1f, -0.2f, 0.9f, -0.95f, -0.3f, 0.15f, -0.9f, 0.99f};
    const WaveformPeaks peaks = WaveformExtractor::rawPeaks(folder.write("four.wav", four, 4, 44100), 1, 0.0, 1.0);
    expectLists(peaks.left, {0.3f}, "four left");
    expectLists(peaks.right, {0.2f}, "four right");
}

TEST(WaveformPeaks, AOneChannelFileGivesEqualNormalisedLists) {
    TempAudioFolder folder;
    const WaveformPeaks peaks =
        WaveformExtractor::peaks(folder.write("mono.wav", {0.25f, -0.5f, 0.125f, -0.4f}, 1, 44100), 2);
    expectLists(peaks.left, {1.0f, 0.8f}, "mono left");  // 0.5 and 0.4 over their maximum 0.5
    EXPECT_EQ(peaks.right, peaks.left);
}

TEST(WaveformPeaks, SilenceStaysZerosAndPeaksTopIsExactlyOne) {
    TempAudioFolder folder;
    const WaveformPeaks silent = WaveformExtractor::peaks(folder.constant("silent.wav", 0.0f, 0.0f, 1000, 44100), 10);
    EXPECT_EQ(silent.left, std::vector<float>(10, 0.0f));
    EXPECT_EQ(silent.right, std::vector<float>(10, 0.0f));

    // The largest value is on the right; both lists are divided by it.
    const std::string path = folder.write("quiet.wav", {0.1f, 0.2f, -0.05f, -0.37f, 0.3f, 0.0f, 0.0f, 0.1f}, 2, 44100);
    const WaveformPeaks peaks = WaveformExtractor::peaks(path, 4);
    EXPECT_EQ(*std::max_element(peaks.right.begin(), peaks.right.end()), 1.0f);
    expectLists(peaks.left, {0.1f / 0.37f, 0.05f / 0.37f, 0.3f / 0.37f, 0.0f}, "left");
    expectLists(peaks.right, {0.2f / 0.37f, 1.0f, 0.0f, 0.1f / 0.37f}, "right");
}

TEST(WaveformPeaks, FilesThatCannotBeReadGiveEmpty) {
    TempAudioFolder folder;
    const std::string text = folder.path() + "/notes.wav";
    std::ofstream(text) << "not audio at all";
    EXPECT_EQ(WaveformExtractor::peaks(text, 900), WaveformPeaks::empty);
    EXPECT_EQ(WaveformExtractor::peaks(folder.path() + "/missing.wav", 900), WaveformPeaks::empty);
    EXPECT_EQ(WaveformExtractor::peaks(folder.write("nothing.wav", {}, 2, 44100), 900), WaveformPeaks::empty);
}

// Chunk sizes and readers (one, a few, chosen by length: 1000-frame chunks give four) change
// nothing: bins keep maxima wherever a chunk or a reader's share begins.
TEST(WaveformPeaks, ResultDoesNotDependOnTheChunkSizeOrTheReaders) {
    TempAudioFolder folder;
    // Two full chunks and a part: 262144 + 262144 + 3000 frames.
    const std::string path = folder.write("long.wav", noise(527288), 2, 44100);
    for (const int bins : {900, 7, 5000}) {
        for (const auto& [start, end] : {std::pair{0.0, 1.0}, std::pair{0.13, 0.71}}) {
            const WaveformPeaks whole = WaveformExtractor::rawPeaks(path, bins, start, end, {}, 262144, 1);
            ASSERT_EQ(whole.left.size(), static_cast<size_t>(bins));
            EXPECT_GT(*std::min_element(whole.left.begin(), whole.left.end()), 0.0f);
            for (const auto& [chunk, readers] : {std::pair<int64_t, int>{1000, 1}, {1000, 0}, {999, 3}, {262144, 2}}) {
                EXPECT_EQ(WaveformExtractor::rawPeaks(path, bins, start, end, {}, chunk, readers), whole)
                    << bins << " " << start << " " << chunk << " " << readers;
            }
        }
    }
}

TEST(WaveformPeaks, StopBeforeReadingGivesEmpty) {
    TempAudioFolder folder;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(WaveformExtractor::peaks(folder.constant("c.wav", 0.5f, 0.5f, 1000, 44100), 10, stop.get_token()),
              WaveformPeaks::empty);
}

// The file is a named pipe: the first half of its bytes arrive, the reader takes them, then the
// stop is requested and only after that the rest arrives. The read is cancelled between chunks
// and nothing of what it had read comes back.
TEST(WaveformPeaks, CancelMidReadGivesEmptyNeverPartial) {
    TempAudioFolder folder;
    const int frames = 3000;
    const std::string file = folder.constant("whole.wav", 0.5f, -0.5f, frames, 44100);
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t header = bytes.size() - static_cast<size_t>(frames) * 8;
    const size_t firstPart = header + 1500 * 8;  // below the pipe's 64 KiB: writes never block

    const std::string pipe = folder.path() + "/late.wav";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::stop_source stop;
    bool firstPartTaken = false;
    std::thread writer([&] {
        // Read-write: the open never waits for the reader and a write never finds the pipe closed.
        const int fd = open(pipe.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        (void)!write(fd, bytes.data(), firstPart);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int waiting = 1;
        while (std::chrono::steady_clock::now() < deadline && ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        firstPartTaken = waiting == 0;
        stop.request_stop();
        (void)!write(fd, bytes.data() + firstPart, bytes.size() - firstPart);
        close(fd);
    });
    const WaveformPeaks peaks = WaveformExtractor::rawPeaks(pipe, 30, 0.0, 1.0, stop.get_token(), 1000);
    writer.join();
    EXPECT_TRUE(firstPartTaken);
    EXPECT_EQ(peaks, WaveformPeaks::empty);
}

// A FLAC file cut in half still announces its whole length: the bins it could read keep their
// peaks, the bins after the cut stay 0.
TEST(WaveformPeaks, TruncatedFileKeepsWhatWasReadAndTheRestIsZero) {
    TempAudioFolder folder;
    const std::string path = folder.path() + "/cut.flac";
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        const std::vector<float> samples = noise(100000);
        sf_writef_float(out, samples.data(), 100000);
        sf_close(out);
    }
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    for (const int readers : {1, 4}) {
        const WaveformPeaks peaks = WaveformExtractor::rawPeaks(path, 10, 0.0, 1.0, {}, 4096, readers);
        ASSERT_EQ(peaks.left.size(), 10u) << readers;
        for (size_t i = 0; i < 3; ++i) EXPECT_GT(peaks.left[i], 0.5f) << i << " " << readers;
        for (size_t i = 7; i < 10; ++i) {
            EXPECT_EQ(peaks.left[i], 0.0f) << i << " " << readers;
            EXPECT_EQ(peaks.right[i], 0.0f) << i << " " << readers;
        }
    }
}

TEST(WaveformPeaks, MonoTakesTheLargerOverTheShorterLength) {
    std::vector<float> left(900), right(899);
    for (size_t i = 0; i < left.size(); ++i) left[i] = static_cast<float>(i % 7) / 7.0f;
    for (size_t i = 0; i < right.size(); ++i) right[i] = static_cast<float>(i % 5) / 5.0f;
    const std::vector<float> mono = WaveformPeaks{left, right}.mono();
    ASSERT_EQ(mono.size(), 899u);
    for (size_t i = 0; i < mono.size(); ++i) EXPECT_EQ(mono[i], std::max(left[i], right[i])) << i;

    EXPECT_EQ((WaveformPeaks{{}, right}.mono()), right);
    EXPECT_EQ((WaveformPeaks{left, {}}.mono()), left);
    EXPECT_TRUE(WaveformPeaks::empty.mono().empty());
}

// --- The master estimate ---

MasteredWavePreviewParams allOff() {
    MasteredWavePreviewParams p;
    p.sourceLUFS = -12.0;
    p.sourceTruePeakDB = -0.5;
    p.targetLUFS = -9.0;
    p.ceilingDBTP = -0.5;
    p.widthPct = 100.0;
    return p;
}

TEST(WaveformPeaksEstimate, NoSourceGivesEmpty) {
    EXPECT_EQ(WaveformExtractor::approximatingMastered(WaveformPeaks::empty, allOff()), WaveformPeaks::empty);
}

TEST(WaveformPeaksEstimate, StagesOffAndCeilingAtOrAboveThePeakRenormaliseTheSource) {
    const WaveformPeaks source{{0.8f, 0.4f, 0.2f}, {0.6f, 0.1f, 0.0f}};
    const WaveformPeaks renormalised{{1.0f, 0.5f, 0.25f}, {0.75f, 0.125f, 0.0f}};
    MasteredWavePreviewParams above = allOff();
    above.ceilingDBTP = 0.0;
    MasteredWavePreviewParams widthHundred = allOff();
    widthHundred.stereoEnabled = true;
    MasteredWavePreviewParams compressionOffWithAmount = allOff();
    compressionOffWithAmount.compressionAmount = 0.9;
    for (const auto& params : {allOff(), above, widthHundred, compressionOffWithAmount}) {
        const WaveformPeaks estimate = WaveformExtractor::approximatingMastered(source, params);
        expectLists(estimate.left, renormalised.left, "left");
        expectLists(estimate.right, renormalised.right, "right");
    }
}

// At unity gain (loudness off) the ceiling still holds the peaks once it lies below the source's
// true peak: 0.1 dB below it, a full-scale bin comes down to 10^(-0.1/20) = 0.988553 of itself
// (renormalised: 0.5 / 0.988553 = 0.505790); at the peak itself nothing changes.
TEST(WaveformPeaksEstimate, AtUnityGainTheCeilingBelowThePeakStillHolds) {
    const WaveformPeaks source{{1.0f, 0.5f}, {0.5f, 0.25f}};
    MasteredWavePreviewParams below = allOff();
    below.ceilingDBTP = -0.6;  // the source's true peak is -0.5 dBTP
    const WaveformPeaks held = WaveformExtractor::approximatingMastered(source, below);
    expectLists(held.left, {1.0f, 0.5057897f}, "left");
    expectLists(held.right, {0.5057897f, 0.2528949f}, "right");
    MasteredWavePreviewParams at = allOff();
    at.ceilingDBTP = -0.5;
    const WaveformPeaks untouched = WaveformExtractor::approximatingMastered(source, at);
    expectLists(untouched.left, source.left, "left at the peak");
    expectLists(untouched.right, source.right, "right at the peak");
}

TEST(WaveformPeaksEstimate, LoudnessWithoutAnalysisAssumesMinus18LUFSAndMinus1DBTP) {
    MasteredWavePreviewParams params;
    params.loudnessEnabled = true;
    params.targetLUFS = -14.0;
    params.ceilingDBTP = -1.0;
    const WaveformPeaks source{{1.0f, 0.5f, 0.25f}, {0.5f, 0.5f, 0.5f}};
    // Gain 10^(4/20) = 1.584893 against a -1 dBTP peak and ceiling: min(v x 1.584893, 1).
    const WaveformPeaks estimate = WaveformExtractor::approximatingMastered(source, params);
    expectLists(estimate.left, {1.0f, 0.7924466f, 0.3962233f}, "left");
    expectLists(estimate.right, {0.7924466f, 0.7924466f, 0.7924466f}, "right");

    MasteredWavePreviewParams stated = params;
    stated.sourceLUFS = -18.0;
    stated.sourceTruePeakDB = -1.0;
    const WaveformPeaks statedEstimate = WaveformExtractor::approximatingMastered(source, stated);
    expectLists(statedEstimate.left, estimate.left, "stated left");
    expectLists(statedEstimate.right, estimate.right, "stated right");
}

TEST(WaveformPeaksEstimate, CompressionFlattensAboveTheKnee) {
    MasteredWavePreviewParams params = allOff();
    params.sourceTruePeakDB = 0.0;
    params.ceilingDBTP = 0.0;
    params.compressionEnabled = true;
    params.compressionAmount = 0.5;
    // Knee 1 x (0.55 - 0.175) = 0.375, slope 1/3: 1 -> 0.583333, 0.5 -> 0.416667, 0.2 stays;
    // then divided by 0.583333.
    const WaveformPeaks estimate = WaveformExtractor::approximatingMastered({{1.0f, 0.5f, 0.2f}, {}}, params);
    expectLists(estimate.left, {1.0f, 0.7142857f, 0.3428571f}, "left");
    EXPECT_TRUE(estimate.right.empty());
}

TEST(WaveformPeaksEstimate, WidthOnlyWhenBothListsHaveTheSameLength) {
    MasteredWavePreviewParams params = allOff();
    params.stereoEnabled = true;
    params.widthPct = 200.0;
    // Equal lengths: (1, 0.2) -> mid 0.6, side 0.8 -> (1.4, 0); (0.5, 0.5) stays; / 1.4.
    const WaveformPeaks wide = WaveformExtractor::approximatingMastered({{1.0f, 0.5f}, {0.2f, 0.5f}}, params);
    expectLists(wide.left, {1.0f, 0.5f / 1.4f}, "left");
    expectLists(wide.right, {0.0f, 0.5f / 1.4f}, "right");
    // Unequal lengths: the width step is skipped.
    const WaveformPeaks skipped = WaveformExtractor::approximatingMastered({{1.0f, 0.5f}, {0.2f}}, params);
    expectLists(skipped.left, {1.0f, 0.5f}, "left");
    expectLists(skipped.right, {0.2f}, "right");
}

}  // namespace waveform_peaks_test
}  // namespace velmar::playback
