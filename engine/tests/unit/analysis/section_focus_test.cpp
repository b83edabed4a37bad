#include "analysis/section_focus.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::master {
namespace section_focus_test {

using text::Json;

// Stereo noise whose amplitude follows `segments` of {end_sec, amplitude}; the last segment
// runs to `duration_sec`. Deterministic.
AudioBuffer segmented_noise(double duration_sec, int rate, const std::vector<std::pair<double, double>>& segments) {
    const auto frames = static_cast<std::size_t>(duration_sec * rate);
    AudioBuffer audio(2, frames);
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::size_t segment = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        while (segment + 1 < segments.size() && t >= segments[segment].first) ++segment;
        const double amplitude = segments[segment].second;
        audio[0][n] = amplitude * uniform(generator);
        audio[1][n] = amplitude * uniform(generator);
    }
    return audio;
}

struct SectionTiming {
    double start_sec;
    double duration_sec;
};

std::vector<SectionTiming> timings(const Json& sections) {
    std::vector<SectionTiming> out;
    for (const Json& s : sections) out.push_back({s["start_sec"].get<double>(), s["duration_sec"].get<double>()});
    return out;
}

constexpr int RATE = 8000;  // the geometry is in seconds; a low rate keeps the tests fast

TEST(FeatureFrames, FftSizeFollowsTheRate) {
    struct Case {
        int rate;
        std::size_t hop;
    };
    for (const Case& c : {Case{8000, 256}, Case{22050, 512}, Case{44100, 1024}, Case{48000, 1024},
                          Case{88200, 2048}, Case{96000, 2048}, Case{384000, 4096}, Case{1000, 128}}) {
        SCOPED_TRACE(c.rate);
        AudioBuffer audio(2, 10 * c.hop + 1);
        const SectionFeatures features = section_feature_frames(audio, c.rate);
        EXPECT_EQ(features.hop_frames, c.hop);
        EXPECT_EQ(features.rows.size(), 11u);  // ceil(length / hop)
    }
    EXPECT_TRUE(section_feature_frames(AudioBuffer(2, 0), 44100).rows.empty());
}

TEST(FeatureFrames, ColumnsOfASine) {
    // A 1 kHz sine at amplitude 0.5 in both channels: energy 0.125 in whole frames, nearly all
    // of it midrange and in the [600, 2000) band; steady, so the flux is small after frame 0.
    const int rate = 48000;
    AudioBuffer audio(2, rate);
    for (std::size_t n = 0; n < audio.frames(); ++n) {
        audio[0][n] = audio[1][n] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * n / rate);
    }
    const SectionFeatures features = section_feature_frames(audio, rate);
    ASSERT_EQ(features.hop_frames, 1024u);
    const FeatureRow& row = features.rows[10];
    EXPECT_NEAR(row[FEATURE_ENERGY], 0.125, 1e-3);
    EXPECT_NEAR(row[FEATURE_MID_ENERGY] / row[FEATURE_ENERGY], 1.0, 1e-6);
    EXPECT_NEAR(row[FEATURE_BAND_0 + 2] / row[FEATURE_ENERGY], 1.0, 1e-6);
    EXPECT_LT(row[FEATURE_FLUX], 0.01);
    EXPECT_EQ(features.rows[0][FEATURE_FLUX], 0.0);
    // The last frame holds only the tail: 46.875 hops, so 0.875 of a hop of signal.
    EXPECT_NEAR(features.rows.back()[FEATURE_ENERGY], 0.125 * 0.875, 2e-3);
    // An onset after silence: the first frame with energy rises well above its half-covered
    // predecessor; the frame before it has no energy of its own and reads 0.
    AudioBuffer onset(2, 8192);
    for (std::size_t n = 2048; n < 8192; ++n) onset[0][n] = onset[1][n] = audio[0][n];
    const SectionFeatures onset_features = section_feature_frames(onset, rate);
    EXPECT_EQ(onset_features.rows[1][FEATURE_FLUX], 0.0);
    EXPECT_LT(onset_features.rows[4][FEATURE_FLUX], 0.01);
    EXPECT_GT(onset_features.rows[2][FEATURE_FLUX], 0.05);
    EXPECT_GT(onset_features.rows[2][FEATURE_FLUX], 10.0 * onset_features.rows[4][FEATURE_FLUX]);
}

TEST(FocusScore, LevelDominatesWithBoundedAdjustments) {
    FeatureRow mean{};
    mean[FEATURE_MID_ENERGY] = 1.0;  // 0 dB
    mean[FEATURE_FLUX] = 1.0;        // 0 dB
    const AudioBuffer none;
    // +20 dB of midrange and motion above the references count as +8 dB each.
    EXPECT_DOUBLE_EQ(section_focus_score(none, 0, 0, -20.0, -20.0, -20.0, 48000, mean), -20.0 + 1.6 + 0.8);
    EXPECT_DOUBLE_EQ(section_focus_score(none, 0, 0, -20.0, 20.0, 20.0, 48000, mean), -20.0 - 1.6 - 0.8);
    EXPECT_DOUBLE_EQ(section_focus_score(none, 0, 0, -20.0, -5.0, 2.0, 48000, mean), -20.0 + 1.0 - 0.2);
    // An empty section scores its level.
    EXPECT_EQ(section_focus_score(AudioBuffer(2, 100), 50, 50, -17.5, 0.0, 0.0), -17.5);
}

TEST(LoudestSections, ShortSongsAreOneWholeSection) {
    for (const double duration : {0.3, 15.99}) {
        SCOPED_TRACE(duration);
        const AudioBuffer audio = segmented_noise(duration, RATE, {{duration, 0.3}});
        const SustainedSections result = loudest_sustained_sections(audio, RATE);
        EXPECT_EQ(text::dump_json(result.sections, text::NonFinitePolicy::Refuse),
                  "[{\"start_sec\": 0.0, \"duration_sec\": " + text::float_repr(std::nearbyint(duration * 100) / 100) +
                      ", \"score_db\": 0.0}]");
        EXPECT_EQ(result.focus.channels, audio.channels);
    }
    const SustainedSections empty = loudest_sustained_sections(AudioBuffer(2, 0), RATE);
    EXPECT_EQ(text::dump_json(empty.sections, text::NonFinitePolicy::Refuse),
              R"([{"start_sec": 0.0, "duration_sec": 0.0, "score_db": 0.0}])");
}

TEST(LoudestSections, SixteenSecondsSearchesTheWholeSongForOneSection) {
    // 10 s windows from 0 to 6 s (no edge guard: 16 - 2 x 3 is not above 10); the loud end
    // pulls the section to the last start, 6.0 s, and no second start is 9 s away.
    const AudioBuffer audio = segmented_noise(16.0, RATE, {{12.0, 0.05}, {16.0, 0.5}});
    const SustainedSections result = loudest_sustained_sections(audio, RATE);
    ASSERT_EQ(result.sections.size(), 1u);
    EXPECT_EQ(result.sections[0]["start_sec"], 6.0);
    EXPECT_EQ(result.sections[0]["duration_sec"], 10.0);
    EXPECT_EQ(result.focus.frames(), 10u * RATE);
    EXPECT_EQ(result.focus[0][0], audio[0][6 * RATE]);
}

TEST(LoudestSections, TwentyFiveSecondsGivesTwoSectionsExactlyNineTenthsApart) {
    // Starts run from the 3 s guard to 12 s; the loud first part picks 3 s, and 12 s is the
    // only start at least 0.9 window (9 s) away.
    const AudioBuffer audio = segmented_noise(25.0, RATE, {{13.0, 0.4}, {25.0, 0.3}});
    const SustainedSections result = loudest_sustained_sections(audio, RATE);
    const auto t = timings(result.sections);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].start_sec, 3.0);
    EXPECT_EQ(t[1].start_sec, 12.0);
    EXPECT_EQ(t[0].duration_sec, 10.0);
    EXPECT_EQ(t[1].duration_sec, 10.0);
    EXPECT_GT(result.sections[0]["score_db"].get<double>(), result.sections[1]["score_db"].get<double>());
    // The focus audio is both windows joined (they overlap by 1 s).
    ASSERT_EQ(result.focus.frames(), 20u * RATE);
    EXPECT_EQ(result.focus[1][10 * RATE], audio[1][12 * RATE]);
}

TEST(LoudestSections, TwoHundredSecondsUsesTheEdgeGuard) {
    // Window 24 s, edge guard 8 s: starts 8 s, 8.75 s, ... 167.75 s. A loud opening is
    // reached only by the first start, a loud ending only by the last; the rest is far too
    // quiet to be eligible, so each song has one section.
    struct Case {
        std::vector<std::pair<double, double>> segments;
        double start_sec;
    };
    for (const Case& c : {Case{{{20.0, 0.5}, {200.0, 0.1}}, 8.0}, Case{{{176.0, 0.1}, {200.0, 0.5}}, 167.75}}) {
        SCOPED_TRACE(c.start_sec);
        const SustainedSections result = loudest_sustained_sections(segmented_noise(200.0, RATE, c.segments), RATE);
        const auto t = timings(result.sections);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].start_sec, c.start_sec);
        EXPECT_EQ(t[0].duration_sec, 24.0);
    }
}

TEST(LoudestSections, LongSongsTakeUpToThreeSpacedSections) {
    // From 70 s three sections; 80 s gives a 10 s window, so starts are at least 9 s apart.
    // The two louder stretches are both taken.
    const AudioBuffer audio =
        segmented_noise(80.0, RATE, {{30.0, 0.2}, {40.0, 0.3}, {60.0, 0.2}, {70.0, 0.3}, {80.0, 0.2}});
    const SustainedSections result = loudest_sustained_sections(audio, RATE);
    const auto t = timings(result.sections);
    ASSERT_EQ(t.size(), 3u);
    for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GE(t[i].start_sec - t[i - 1].start_sec, 9.0);
    const auto covers = [&](double from, double to) {
        for (const SectionTiming& s : t) {
            if (s.start_sec >= from && s.start_sec <= to) return true;
        }
        return false;
    };
    EXPECT_TRUE(covers(29.0, 31.0));
    EXPECT_TRUE(covers(59.0, 61.0));
    EXPECT_EQ(result.focus.frames(), 3u * 10u * RATE);
}

TEST(LoudestSections, QuietSongsFallBackToTheCentredWindow) {
    // Every window below -65 dB: the window centred in the audio, with the best score.
    for (const double amplitude : {0.0, 1e-5}) {
        SCOPED_TRACE(amplitude);
        const AudioBuffer audio = segmented_noise(30.0, RATE, {{30.0, amplitude}});
        const SustainedSections result = loudest_sustained_sections(audio, RATE);
        const auto t = timings(result.sections);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].start_sec, 10.0);
        EXPECT_EQ(t[0].duration_sec, 10.0);
        EXPECT_LT(result.sections[0]["score_db"].get<double>(), -65.0);
    }
}

TEST(SegmentBounds, ClampsIntoTheSignal) {
    struct Case {
        std::int64_t start, length, total, expected_start, expected_end;
    };
    for (const Case& c : {Case{0, 10, 100, 0, 10}, Case{-5, 10, 100, 0, 10}, Case{95, 10, 100, 95, 100},
                          Case{150, 10, 100, 99, 100}, Case{20, 0, 100, 20, 21}, Case{20, -3, 100, 20, 21},
                          Case{0, 5, 0, 0, 1}, Case{3, INT64_MAX, 100, 3, 100}}) {
        const SegmentBounds b = safe_segment_bounds(c.start, c.length, c.total);
        EXPECT_EQ(b.start, c.expected_start) << c.start << " " << c.length << " " << c.total;
        EXPECT_EQ(b.end, c.expected_end) << c.start << " " << c.length << " " << c.total;
    }
}

TEST(SliceAudioSection, SecondsToWholeFramesTiesToEven) {
    AudioBuffer audio(2, 100);
    for (std::size_t n = 0; n < 100; ++n) audio[0][n] = audio[1][n] = static_cast<double>(n);
    struct Case {
        Json section;
        double first;
        std::size_t frames;
    };
    const Case cases[] = {
        {Json{{"start_sec", 0.3125}, {"duration_sec", 0.5}}, 2.0, 4},    // 2.5 frames -> 2
        {Json{{"start_sec", 0.4375}, {"duration_sec", 0.3125}}, 4.0, 2}, // 3.5 -> 4; 2.5 -> 2
        {Json{{"start_sec", 5.0}}, 40.0, 60},                           // no duration: to the end
        {Json{{"duration_sec", 0.01}}, 0.0, 1},                         // at least one frame
        {Json{{"start_sec", 50.0}, {"duration_sec", 1.0}}, 99.0, 1},    // past the end: last frame
        {Json{{"start_sec", nullptr}, {"duration_sec", -1.0}}, 0.0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section.dump());
        const AudioBuffer cut = slice_audio_section(audio, 8, c.section);
        ASSERT_EQ(cut.frames(), c.frames);
        EXPECT_EQ(cut[0][0], c.first);
        EXPECT_EQ(cut[1][0], c.first);
    }
}

}  // namespace
}  // namespace velmar::master
