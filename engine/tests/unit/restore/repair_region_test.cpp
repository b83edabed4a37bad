#include "restore/repair_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "restore/de_click.h"
#include "restore/de_reverb.h"
#include "restore/mix_dereverb.h"
#include "unit/restore/restore_signals.h"

namespace velmar::restore {
namespace repair_region_test {

constexpr double RATE = 44100.0;

std::size_t at(double sec) { return static_cast<std::size_t>(sec * RATE); }

// A quiet two-tone bed: something for every tool to leave alone.
std::vector<double> bed(std::size_t n) {
    return test::added(test::sine(n, RATE, 330.0, 0.15), test::sine(n, RATE, 1250.0, 0.05, 0.4));
}

// Everything outside [start, end) is the input, bit for bit.
void expect_untouched_outside(const AudioBuffer& x, const AudioBuffer& y, std::size_t start, std::size_t end) {
    ASSERT_EQ(y.channel_count(), x.channel_count());
    ASSERT_EQ(y.frames(), x.frames());
    for (std::size_t c = 0; c < x.channel_count(); ++c) {
        for (std::size_t i = 0; i < x.frames(); ++i) {
            if (i >= start && i < end) continue;
            ASSERT_EQ(y[c][i], x[c][i]) << "channel " << c << " frame " << i;
        }
    }
}

TEST(RepairRegion, ContextMarginsFollowTheTools) {
    struct Case {
        std::function<void(RepairParameters&)> set;
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {[](RepairParameters&) {}, 2205},
        {[](RepairParameters& p) { p.de_click_amt = 1.0; }, 2205},
        {[](RepairParameters& p) { p.spectral_amt = 0.5; }, 6615},
        {[](RepairParameters& p) { p.dropout_amt = 0.5; }, 6615},
        {[](RepairParameters& p) { p.de_reverb_amt = 0.5; }, 2205},
        {[](RepairParameters& p) { p.de_reverb_amt = 0.5, p.main_repair = true; }, 6615},
        {[](RepairParameters& p) { p.de_hum_amt = 0.5; }, 19845},
        {[](RepairParameters& p) { p.delta_tool = " De-Hum "; }, 19845},
        {[](RepairParameters& p) { p.de_warble_amt = 0.1, p.de_hum_amt = 0.5; }, 55125},
        {[](RepairParameters& p) { p.delta_tool = "DE-WARBLE"; }, 55125},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        RepairParameters p;
        cases[k].set(p);
        EXPECT_EQ(repair_margin_frames(p, RATE), cases[k].frames) << k;
    }
}

TEST(RepairRegion, CrossfadesAreFiveMsOrHalfTheRegion) {
    EXPECT_EQ(repair_crossfade_frames(48000.0, 192), 96u);  // exactly half: no fade is applied
    EXPECT_EQ(repair_crossfade_frames(48000.0, 960), 240u);
    EXPECT_EQ(repair_crossfade_frames(44100.0, 1), 0u);
    EXPECT_EQ(normalized_tool_name("  Transient-Reconstruct \t"), "transient-reconstruct");
}

TEST(RepairRegion, NoToolAndEmptyRegions) {
    const AudioBuffer x = test::stereo(bed(at(1.0)), test::sine(at(1.0), RATE, 90.0, 0.3));
    RepairParameters none;
    EXPECT_EQ(repair_region(x, RATE, at(0.2), at(0.8), none).channels, x.channels);
    RepairParameters click;
    click.de_click_amt = 1.0;
    EXPECT_EQ(repair_region(x, RATE, at(0.6), at(0.4), click).channels, x.channels);
    EXPECT_EQ(repair_region(x, RATE, x.frames() + 10, x.frames() + 20, click).channels, x.channels);
    // An empty region removes nothing: its delta render is silence.
    click.delta_tool = "de-click";
    const AudioBuffer silent(2, x.frames());
    EXPECT_EQ(repair_region(x, RATE, at(0.6), at(0.4), click).channels, silent.channels);
}

// One tool on a defect it is made for: the defect shrinks inside the region, and nothing
// outside the region changes.
struct ToolCase {
    std::string name;
    double seconds;
    double start_sec;
    double end_sec;
    std::function<AudioBuffer()> defect;
    std::function<void(RepairParameters&)> set;
    // The defect's size inside [from, to) of a channel.
    std::function<double(const std::vector<double>&, std::size_t, std::size_t)> measure;
};

std::vector<double> with_clicks(std::vector<double> x) {
    for (std::size_t i = 2000; i < x.size(); i += 4410) x[i] += 0.7;
    return x;
}

std::vector<double> hum_on(std::vector<double> x) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / RATE;
        x[i] += 0.05 * std::sin(2.0 * M_PI * 60.0 * t) + 0.03 * std::sin(2.0 * M_PI * 120.0 * t + 0.3) +
                0.02 * std::sin(2.0 * M_PI * 180.0 * t + 0.7);
    }
    return x;
}

std::vector<double> clipped_tone(std::size_t n) {
    std::vector<double> x = test::sine(n, RATE, 200.0, 0.9);
    for (double& v : x) v = std::clamp(v, -0.7, 0.7);
    return x;
}

std::vector<double> wobbling(std::size_t n) {
    std::vector<double> x(n, 0.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int h = 1; h <= 8; ++h) x[i] += 0.3 / h * std::sin(h * phase);
        const double f = 220.0 * std::exp2(30.0 * std::sin(2.0 * M_PI * 3.0 * static_cast<double>(i) / RATE) / 1200.0);
        phase += 2.0 * M_PI * f / RATE;
    }
    return x;
}

std::vector<double> sibilant(std::size_t n) {
    std::vector<double> x = test::sine(n, RATE, 300.0, 0.3);
    const auto noise = test::gaussian(n, 0.2, 5);
    // First differences twice: noise tilted toward the top octave.
    for (std::size_t b = at(0.25); b + at(0.06) < n; b += at(0.5)) {
        for (std::size_t i = 2; i < at(0.06); ++i) {
            const std::size_t k = b + i;
            x[k] += 0.5 * (noise[k] - 2.0 * noise[k - 1] + noise[k - 2]) * std::sin(M_PI * static_cast<double>(i) / at(0.06));
        }
    }
    return x;
}

// Largest deviation from the clean version of the same signal.
std::function<double(const std::vector<double>&, std::size_t, std::size_t)> deviation_from(std::vector<double> clean) {
    return [clean](const std::vector<double>& y, std::size_t from, std::size_t to) {
        double m = 0.0;
        for (std::size_t i = from; i < to; ++i) m = std::max(m, std::abs(y[i] - clean[i]));
        return m;
    };
}

// Energy of the signal's second difference in the sibilant bursts (a top-band level).
double top_band_rms(const std::vector<double>& y, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from + 2; i < to; ++i) {
        const double d = y[i] - 2.0 * y[i - 1] + y[i - 2];
        s += d * d;
    }
    return std::sqrt(s / static_cast<double>(to - from));
}

double wobble_sidebands(const std::vector<double>& y, std::size_t from, std::size_t to) {
    // Whole seconds only, so the lock-in measurements are orthogonal.
    to = from + (to - from) / static_cast<std::size_t>(RATE) * static_cast<std::size_t>(RATE);
    const double carrier = test::tone_amplitude(y, RATE, 440.0, from, to);
    return 0.5 * (test::tone_amplitude(y, RATE, 443.0, from, to) + test::tone_amplitude(y, RATE, 437.0, from, to)) / carrier;
}

std::vector<ToolCase> tool_cases() {
    std::vector<ToolCase> cases;
    cases.push_back({"clicks", 3.0, 1.0, 2.0, [] { const auto x = with_clicks(bed(at(3.0))); return test::stereo(x, x); },
                     [](RepairParameters& p) { p.de_click_amt = 1.0; }, deviation_from(bed(at(3.0)))});
    cases.push_back({"hum", 3.0, 1.0, 2.5, [] { const auto x = hum_on(bed(at(3.0))); return test::stereo(x, x); },
                     [](RepairParameters& p) { p.de_hum_amt = 1.0; },
                     [](const std::vector<double>& y, std::size_t from, std::size_t to) {
                         return test::tone_amplitude(y, RATE, 60.0, from, to);
                     }});
    cases.push_back({"clipped peaks", 2.0, 0.5, 1.5,
                     [] { const auto x = clipped_tone(at(2.0)); return test::stereo(x, x); },
                     [](RepairParameters& p) { p.de_clip_amt = 1.0, p.de_clip_threshold_db = -3.2; },
                     deviation_from(test::sine(at(2.0), RATE, 200.0, 0.9))});
    cases.push_back({"sibilant bursts", 3.0, 1.0, 2.0, [] { const auto x = sibilant(at(3.0)); return test::stereo(x, x); },
                     [](RepairParameters& p) { p.de_ess_amt = 1.0; }, top_band_rms});
    cases.push_back({"pitch wobble", 9.0, 2.0, 7.0, [] { const auto x = wobbling(at(9.0)); return test::stereo(x, x); },
                     [](RepairParameters& p) { p.de_warble_amt = 1.0; }, wobble_sidebands});
    return cases;
}

TEST(RepairRegion, EachToolReducesItsDefectInsideTheRegionOnly) {
    for (const ToolCase& tc : tool_cases()) {
        SCOPED_TRACE(tc.name);
        const AudioBuffer x = tc.defect();
        RepairParameters p;
        tc.set(p);
        const std::size_t start = at(tc.start_sec), end = at(tc.end_sec);
        const AudioBuffer y = repair_region(x, RATE, start, end, p);
        expect_untouched_outside(x, y, start, end);
        // Inside, away from the crossfades.
        const std::size_t from = start + at(0.01), to = end - at(0.01);
        const double before = tc.measure(x[0], from, to);
        const double after = tc.measure(y[0], from, to);
        EXPECT_LT(after, 0.7 * before) << before << " -> " << after;
        // Both ends of the region still equal the input.
        EXPECT_EQ(y[0][start], x[0][start]);
        EXPECT_EQ(y[0][end - 1], x[0][end - 1]);
    }
}

// Clicks on the bed and two blunted hits (a hard-clipped 2 kHz tone that starts at once).
std::vector<double> clicks_and_hits(std::size_t n) {
    std::vector<double> x = with_clicks(bed(n));
    for (const double hit_sec : {0.7, 1.2}) {
        for (std::size_t i = 0; i < at(0.1); ++i) {
            x[at(hit_sec) + i] += 0.4 * std::clamp(3.0 * std::sin(2.0 * M_PI * 2000.0 * static_cast<double>(i) / RATE), -1.0, 1.0);
        }
    }
    return x;
}

TEST(RepairRegion, DeltaIsTheResidualWithTheToolsSign) {
    const auto x0 = clicks_and_hits(at(2.0));
    const AudioBuffer x = test::stereo(x0, x0);
    const std::size_t start = at(0.5), end = at(1.5);
    for (const std::string tool : {"de-click", " Transient-Reconstruct "}) {
        SCOPED_TRACE(tool);
        RepairParameters p;
        p.de_click_amt = 1.0;
        p.transient_reconstruct_amt = 1.0;
        p.transient_max_lift_db = 8.0;
        const bool added = tool != "de-click";
        RepairParameters only = p;
        (added ? only.de_click_amt : only.transient_reconstruct_amt) = 0.0;
        const AudioBuffer repaired = repair_region(x, RATE, start, end, only);
        p.delta_tool = tool;
        const AudioBuffer delta = repair_region(x, RATE, start, end, p);
        double largest = 0.0;
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < x.frames(); ++i) {
                if (i < start || i >= end) {
                    ASSERT_EQ(delta[c][i], 0.0) << i;
                    continue;
                }
                const double change = repaired[c][i] - x[c][i];
                ASSERT_NEAR(delta[c][i], added ? change : -change, 1e-12) << i;
                largest = std::max(largest, std::abs(delta[c][i]));
            }
        }
        EXPECT_GT(largest, 1e-3);
    }
}

TEST(RepairRegion, DeltaOfAnIdleOrUnknownToolIsSilence) {
    const auto x0 = hum_on(bed(at(2.0)));
    const AudioBuffer x = test::stereo(x0, x0);
    const AudioBuffer silent(2, x.frames());
    for (const std::string tool : {"de-hum", "no-such-tool", ""}) {
        RepairParameters p;
        p.de_click_amt = 1.0;
        p.delta_tool = tool;
        EXPECT_EQ(repair_region(x, RATE, at(0.5), at(1.5), p).channels, silent.channels) << tool;
    }
}

TEST(RepairRegion, ARegionAtFrameZeroStartsOnTheInput) {
    const auto x0 = with_clicks(bed(at(1.0)));
    const AudioBuffer x = test::stereo(x0, x0);
    RepairParameters p;
    p.de_click_amt = 1.0;
    const AudioBuffer y = repair_region(x, RATE, 0, at(0.5), p);
    EXPECT_EQ(y[0][0], x[0][0]);
    expect_untouched_outside(x, y, 0, at(0.5));
    EXPECT_NE(y.channels, x.channels);
}

TEST(RepairRegion, ReportsWhatChangedInsideTheRegion) {
    const auto x0 = clicks_and_hits(at(2.0));
    const AudioBuffer x = test::stereo(x0, test::sine(at(2.0), RATE, 90.0, 0.2));
    const std::size_t start = at(0.5), end = at(1.5);
    for (const bool delta : {false, true}) {
        RepairParameters p;
        p.de_click_amt = 1.0;
        if (delta) p.delta_tool = "de-click";
        AudioBuffer y = x;
        const RegionChange change = repair_region_in_place(y, RATE, start, end, p);
        double expected = 0.0;
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = start; i < end; ++i) {
                const double d = delta ? y[c][i] : x[c][i] - y[c][i];
                expected += d * d;
            }
        }
        EXPECT_EQ(change.samples, 2 * (end - start));
        EXPECT_GT(expected, 0.1);
        EXPECT_NEAR(change.sum_of_squares, expected, 1e-12 * expected) << delta;
        EXPECT_EQ(y.channels, repair_region(x, RATE, start, end, p).channels);
    }
    AudioBuffer y = x;
    EXPECT_EQ(repair_region_in_place(y, RATE, end, start, RepairParameters{}).samples, 0u);
}

TEST(RepairRegion, AWholeBufferRegionIsRepairedInPlaceOfACopy) {
    const auto x0 = with_clicks(bed(at(1.0)));
    const AudioBuffer x = test::stereo(x0, x0);
    RepairParameters p;
    p.de_click_amt = 1.0;
    AudioBuffer y = x;
    repair_region_in_place(y, RATE, 0, x.frames(), p);
    const AudioBuffer direct = de_click(x, RATE, 1.0);
    const std::size_t xf = repair_crossfade_frames(RATE, x.frames());
    for (std::size_t i = xf; i + xf < x.frames(); ++i) ASSERT_EQ(y[0][i], direct[0][i]) << i;
    EXPECT_EQ(y[0][0], x[0][0]);
    EXPECT_NE(y.channels, x.channels);
}

TEST(RepairRegion, DeReverbFollowsTheRepairKind) {
    const auto noise = test::gaussian(at(0.5), 0.1, 3);
    const AudioBuffer seg = test::stereo(noise, test::added(noise, bed(at(0.5))));
    RepairParameters p;
    p.de_reverb_amt = 0.8;
    p.stem_reverb_max_db = 12.0;
    p.stem_reverb_preserve = 0.3;
    p.stem_reverb_linked = false;
    EXPECT_EQ(run_repair_tool("de-reverb", seg, RATE, p, 0, seg.frames()).channels, de_reverb(seg, RATE, 0.8).channels);
    p.main_repair = true;
    EXPECT_EQ(run_repair_tool("de-reverb", seg, RATE, p, 0, seg.frames()).channels, mix_dereverb(seg, RATE, 0.8).channels);
    // Stem settings win over the main-source defaults.
    p.stem_repair = true;
    const MixDereverbSettings stem{2048, 12.0, 0.3, false};
    EXPECT_EQ(run_repair_tool("de-reverb", seg, RATE, p, 0, seg.frames()).channels,
              mix_dereverb(seg, RATE, 0.8, stem).channels);
}

}  // namespace
}  // namespace velmar::restore
