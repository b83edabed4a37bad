// The memory a stem EQ preparation needs: peak and resident sizes by hand on both sides of the
// peak's larger term, the ten-minute and stereo limits, the 85 % rule and the refusal text.
#include <gtest/gtest.h>

#include "model/source/stereo_stem_eq.h"
#include "playback/loading/stereo_stem_eq_memory_estimate.h"

namespace velmar::playback {
namespace stereo_stem_eq_memory_estimate_test {

using Kind = model::StereoStemEQError::Kind;

TEST(StereoStemEQMemoryEstimate, PeakAndResidentByHand) {
    const SystemMemory memory{123, 456};
    // 10 s at 44.1 kHz: song = ref = 3,528,000 bytes; 6 song + 4 ref = 35,280,000 is the larger.
    const auto a = StereoStemEQMemoryEstimate::estimate(441000, 44100.0, 2, 48000.0, memory);
    EXPECT_EQ(a.peakBytes, 35280000u + 2415919104u);
    EXPECT_EQ(a.residentBytes, 3528000u + 10u * 48000u * 8u * 7u);
    EXPECT_EQ(a.availableBytes, 123u);
    // 10 s at 22.05 kHz: song 1,764,000, ref 3,528,000; song + 8 ref = 29,988,000 is the larger.
    // A device at 8,000 Hz is not above the floor: the file's rate holds the live buffers.
    const auto b = StereoStemEQMemoryEstimate::estimate(220500, 22050.0, 2, 8000.0, memory);
    EXPECT_EQ(b.peakBytes, 29988000u + 2415919104u);
    EXPECT_EQ(b.residentBytes, 1764000u + 10u * 22050u * 8u * 7u);
}

TEST(StereoStemEQMemoryEstimate, AcceptsStereoSongsUpToTenMinutes) {
    struct Case {
        int64_t frames;
        double rate;
        int channels;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {600 * 44100, 44100.0, 2, true},         // exactly 600 s
        {600 * 44100 + 441, 44100.0, 2, false},  // 600.01 s
        {44100, 44100.0, 1, false},              // mono
        {44100, 44100.0, 6, false},
        {0, 44100.0, 2, false},
        {1, 44100.0, 2, true},
        {44100, 0.0, 2, false},
    };
    for (const Case& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(StereoStemEQMemoryEstimate::estimate(c.frames, c.rate, c.channels, 48000.0, {}))
                << c.frames;
            continue;
        }
        try {
            StereoStemEQMemoryEstimate::estimate(c.frames, c.rate, c.channels, 48000.0, {});
            ADD_FAILURE() << c.frames << " frames, " << c.channels << " channels accepted";
        } catch (const model::StereoStemEQError& error) {
            EXPECT_EQ(error.kind(), Kind::unsupportedSource);
            EXPECT_STREQ(error.what(), "Stem EQ currently supports stereo songs up to ten minutes.");
        }
    }
}

TEST(StereoStemEQMemoryEstimate, RefusesUnlessEightyFivePercentOfTheFreeMemoryExceedsTheNeed) {
    auto estimate = StereoStemEQMemoryEstimate::estimate(441000, 44100.0, 2, 48000.0, {});
    // Needed 2,451,199,104 bytes; 0.85 x 2,883,763,652 is just above it, 0.85 x 2,883,763,651 just below.
    estimate.availableBytes = 2883763652u;
    EXPECT_TRUE(estimate.allowsPreparation());
    estimate.availableBytes = 2883763651u;
    EXPECT_FALSE(estimate.allowsPreparation());
    EXPECT_EQ(estimate.refusalMessage(),
              "Stem EQ preparation is estimated to need 2.3 GB; about 2.7 GB is available now. Velmar keeps some "
              "memory in reserve for playback. Close other applications and try again.");
}

TEST(StereoStemEQMemoryEstimate, AnUnreadableSongFailsWithItsOwnText) {
    try {
        StereoStemEQMemoryEstimate::estimate(std::string("/nonexistent/song.wav"), 48000.0, {});
        ADD_FAILURE() << "estimated a missing song";
    } catch (const model::StereoStemEQError& error) {
        EXPECT_EQ(error.kind(), Kind::failed);
        EXPECT_STREQ(error.what(),
                     "Could not prepare Stem EQ. The source audio could not be read. Reopen the song and try again.");
    }
}

}  // namespace stereo_stem_eq_memory_estimate_test
}  // namespace velmar::playback
