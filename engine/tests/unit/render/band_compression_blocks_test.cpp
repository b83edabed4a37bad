// The compression and impact stage worked through in blocks gives, sample for sample, what
// the stage's steps give run over the whole song one after another; so do the block forms of
// those steps (band split, reference level, compressor, transient shaper, moving average).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/band_split.h"
#include "dsp/running_filters.h"
#include "processors/compressor.h"
#include "processors/transient_shaper.h"
#include "render/render_segments.h"
#include "unit/render/render_test_support.h"

namespace velmar::master {
namespace band_compression_blocks_test {

using text::Json;

bool bit_equal(const AudioBuffer& a, const AudioBuffer& b) {
    if (a.channel_count() != b.channel_count() || a.frames() != b.frames()) return false;
    for (std::size_t c = 0; c < a.channel_count(); ++c) {
        if (std::memcmp(a[c].data(), b[c].data(), a.frames() * sizeof(double)) != 0) return false;
    }
    return true;
}

// Noise under a stepped, bursting level (quiet stretches, loud hits, long holds), so the
// compressors' release and the shaper's envelopes all move; channels differ.
AudioBuffer bursts(std::size_t channels, double seconds, int rate, unsigned seed) {
    const std::size_t n = static_cast<std::size_t>(seconds * rate);
    AudioBuffer x(channels, n);
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hit = std::exp(-40.0 * std::fmod(t, 0.23));
        const double level = (static_cast<int>(t * 3.0) % 3 == 1 ? 0.05 : 0.4) + 0.55 * hit;
        for (std::size_t c = 0; c < channels; ++c) {
            x[c][i] = level * (0.7 * uniform(engine) + 0.3 * std::sin(0.03 * static_cast<double>(i) * (1.0 + c)));
        }
    }
    return x;
}

// The stage as each step over the whole song in turn: split, the first stage's reference
// from the input, three band compressions, the second stage's reference from the band sum,
// three more, the shaper on each band, the sum. Mode settings as the stage defines them.
struct ModeSettings {
    double ratio;
    std::array<dsp::CompressorSettings, 3> bands;
};

ModeSettings mode_settings(const std::string& mode, double amount, int revision) {
    const bool punchy = mode == "punchy";
    const double attack[2][3] = {{34.0, 30.0, 24.0}, {12.0, 9.0, 6.0}};
    const double release[2][3] = {{420.0, 380.0, 320.0}, {115.0, 105.0, 90.0}};
    ModeSettings m;
    m.ratio = punchy ? 1.0 + 1.05 * amount : 1.0 + 0.75 * amount;
    for (std::size_t b = 0; b < 3; ++b) {
        m.bands[b] = {.attack_ms = attack[punchy][b],
                      .release_ms = release[punchy][b],
                      .knee_db = punchy ? 3.0 : 9.0,
                      .makeup_db = 0.0,
                      .detector = punchy ? dsp::CompressorDetector::peak : dsp::CompressorDetector::rms,
                      .lookahead_ms = punchy ? 0.0 : 3.0,
                      .sidechain_hpf_hz = punchy ? 0.0 : 80.0,
                      .processing_revision = revision};
    }
    return m;
}

void whole_stage(std::array<AudioBuffer, 3>& bands, double fs, const std::vector<double>& reference,
                 const ModeSettings& m, double amount, std::optional<double> mix) {
    for (std::size_t b = 0; b < 3; ++b) {
        std::vector<double> gain;
        dsp::compressor_gain(
            bands[b], fs, [&](std::size_t i) { return compression_threshold_db(reference[i], b, amount); }, m.ratio,
            m.bands[b], gain);
        for (auto& channel : bands[b].channels) {
            for (std::size_t i = 0; i < channel.size(); ++i) {
                const double dry = channel[i];
                channel[i] = mix ? dry + (dry * gain[i] - dry) * *mix : dry * gain[i];
            }
        }
    }
}

AudioBuffer whole_song(const AudioBuffer& x, int rate, const Json& plan) {
    const double fs = rate;
    const double amount = plan.value("comp_amount", 0.0);
    const double mix = plan.value("comp_mix", 1.0);
    const double amount_2 = plan.value("comp_amount_2", 0.0);
    const int revision = plan.value("processing_revision", 1);
    const double initial = plan.value("source_rms_db", -20.0) + plan.value("input_gain_db", 0.0);
    const bool stage_1 = amount > 0.01 && mix > 0.001;
    const bool stage_2 = amount_2 > 0.01;

    std::vector<double> reference = dsp::compressor_reference_db(x, fs, initial);
    dsp::ThreeBands split = dsp::split_bands(x, fs, COMP_SPLIT_LOW_HZ, COMP_SPLIT_HIGH_HZ);
    std::array<AudioBuffer, 3> bands = {split.low, split.mid, split.high};
    if (stage_1) {
        whole_stage(bands, fs, reference, mode_settings(plan.value("comp_mode", "glue"), amount, revision), amount,
                    mix);
    }
    if (stage_2) {
        const std::array<const AudioBuffer*, 3> parts = {&bands[0], &bands[1], &bands[2]};
        reference = dsp::compressor_reference_db(parts, fs, initial);
        whole_stage(bands, fs, reference, mode_settings(plan.value("comp_mode_2", "punchy"), amount_2, revision),
                    amount_2, std::nullopt);
    }
    const char* names[3] = {"low", "mid", "high"};
    for (std::size_t b = 0; b < 3; ++b) {
        const double attack = plan.value(std::string("impact_") + names[b] + "_attack", 0.0);
        const double sustain = plan.value(std::string("impact_") + names[b] + "_sustain", 0.0);
        bands[b] = dsp::transient_shape(bands[b], fs, {.attack_amt = attack, .sustain_amt = sustain});
    }
    AudioBuffer out = bands[0];
    for (std::size_t c = 0; c < out.channel_count(); ++c) {
        for (std::size_t i = 0; i < out.frames(); ++i) out[c][i] = out[c][i] + bands[1][c][i] + bands[2][c][i];
    }
    return out;
}

struct PlanCase {
    const char* name;
    Json plan;
};

std::vector<PlanCase> plan_cases() {
    const auto plan = [](std::initializer_list<std::pair<const char*, Json>> values) {
        Json p = test::neutral_plan();
        p["source_rms_db"] = -17.0;
        for (const auto& [key, value] : values) p[key] = value;
        return p;
    };
    return {
        {"glue stage 1", plan({{"comp_amount", 0.6}})},
        {"glue stage 1 with mix, revision 2",
         plan({{"comp_amount", 0.8}, {"comp_mix", 0.55}, {"processing_revision", 2}})},
        {"punchy then glue, impact, revision 2",
         plan({{"comp_amount", 0.7},
               {"comp_mode", "punchy"},
               {"comp_amount_2", 0.5},
               {"comp_mode_2", "glue"},
               {"processing_revision", 2},
               {"impact_low_attack", 0.6},
               {"impact_high_sustain", -0.4}})},
        {"stage 2 only, revision 3", plan({{"comp_amount_2", 0.9}, {"processing_revision", 3}})},
        {"impact only, one band untouched",
         plan({{"impact_low_attack", -0.7}, {"impact_mid_sustain", 0.8}, {"impact_mid_attack", 0.3}})},
        {"glue both stages, mix, impact on every band",
         plan({{"comp_amount", 0.5},
               {"comp_mix", 0.8},
               {"comp_amount_2", 0.4},
               {"comp_mode_2", "glue"},
               {"input_gain_db", 2.0},
               {"impact_low_attack", 0.2},
               {"impact_low_sustain", 0.3},
               {"impact_mid_attack", -0.5},
               {"impact_mid_sustain", -0.2},
               {"impact_high_attack", 1.0},
               {"impact_high_sustain", 0.9}})},
    };
}

TEST(BandCompressionBlocks, EveryBlockLengthGivesTheWholeSongResult) {
    // At 8 kHz the 3 ms lookahead is 24 frames, the shaper's average 24 frames (so its sliding
    // sum and its exact recomputation every 1024 frames are both crossed). 2,200 frames cross
    // that recomputation twice and give blocks of 1025 a first, a middle and a short last block.
    constexpr int RATE = 8000;
    const std::size_t blocks[] = {23, 24, 1025, 1 << 15};
    for (const std::size_t channels : {2u, 1u}) {
        const AudioBuffer x = bursts(channels, 0.275, RATE, 11 + static_cast<unsigned>(channels));
        ASSERT_EQ(x.frames(), 2200u);
        for (const PlanCase& c : plan_cases()) {
            const AudioBuffer expected = whole_song(x, RATE, c.plan);
            ASSERT_FALSE(bit_equal(expected, x)) << c.name;
            for (const std::size_t block : blocks) {
                EXPECT_TRUE(bit_equal(compress_and_shape(x, RATE, read_master_plan(c.plan), block), expected))
                    << c.name << ", " << channels << " channel(s), block " << block;
            }
        }
    }
}

TEST(BandCompressionBlocks, OneFrameBlocks) {
    // A block of one frame is a round of the stage per frame, so each plan gets the audio its
    // steps need crossed and no more: with the shaper, 1,100 frames at 8 kHz still cross the
    // average's recomputation at frame 1024; the compressors alone carry no state with a period,
    // and 300 frames cross their lookahead (24 frames a stage) and the moves of the bands' window
    // (a few frames past it) many times over.
    constexpr int RATE = 8000;
    const AudioBuffer shaped = bursts(2, 0.1375, RATE, 9);
    AudioBuffer compressed_only = shaped;
    for (auto& channel : compressed_only.channels) channel.resize(300);
    for (const PlanCase& c : plan_cases()) {
        bool shaping = false;
        for (const auto& [key, value] : c.plan.items()) shaping = shaping || key.starts_with("impact_");
        const AudioBuffer& x = shaping ? shaped : compressed_only;
        const AudioBuffer expected = whole_song(x, RATE, c.plan);
        ASSERT_FALSE(bit_equal(expected, x)) << c.name;  // the plan does change the audio
        EXPECT_TRUE(bit_equal(compress_and_shape(x, RATE, read_master_plan(c.plan), 1), expected)) << c.name;
    }
}

TEST(BandCompressionBlocks, SongRateWithTheDefaultBlock) {
    // 44.1 kHz: 132 frames of lookahead and of average; blocks of the default length and a
    // length that cuts through both.
    constexpr int RATE = 44100;
    const AudioBuffer x = bursts(2, 0.8, RATE, 5);
    for (const PlanCase& c : plan_cases()) {
        const AudioBuffer expected = whole_song(x, RATE, c.plan);
        EXPECT_TRUE(bit_equal(compress_and_shape(x, RATE, read_master_plan(c.plan)), expected)) << c.name;
        EXPECT_TRUE(bit_equal(compress_and_shape(x, RATE, read_master_plan(c.plan), 131), expected)) << c.name;
    }
}

TEST(BandCompressionBlocks, SongsShorterThanTheLookahead) {
    // A song no longer than the lookahead is compressed without one; a single frame still splits.
    constexpr int RATE = 8000;
    const std::vector<PlanCase> cases = plan_cases();
    for (const std::size_t frames : {1u, 2u, 24u, 25u, 30u}) {
        AudioBuffer x = bursts(2, 1.0, RATE, 3);
        for (auto& channel : x.channels) channel.resize(frames);
        for (const std::size_t block : {1u, 7u, 64u}) {
            EXPECT_TRUE(bit_equal(compress_and_shape(x, RATE, read_master_plan(cases[5].plan), block), whole_song(x, RATE, cases[5].plan)))
                << frames << " frames, block " << block;
        }
    }
    const AudioBuffer none(2, 0);
    EXPECT_EQ(compress_and_shape(none, RATE, read_master_plan(cases[0].plan), 5).frames(), 0u);
}

// Pieces of irregular lengths covering n frames, cycling through `lengths`.
std::vector<std::size_t> pieces(std::size_t n, std::initializer_list<std::size_t> lengths) {
    std::vector<std::size_t> out;
    for (std::size_t done = 0, k = 0; done < n; ++k) {
        const std::size_t len = std::min(n - done, *(lengths.begin() + k % lengths.size()));
        out.push_back(len);
        done += len;
    }
    return out;
}

TEST(StreamForms, BandSplitAndReferenceCarryTheirStateAcrossRuns) {
    const double fs = 44100.0;
    const AudioBuffer x = bursts(2, 0.5, 44100, 21);
    const std::size_t n = x.frames();
    const dsp::ThreeBands whole = dsp::split_bands(x, fs, 180.0, 3500.0);
    const std::vector<double> reference = dsp::compressor_reference_db(x, fs, -14.0);

    dsp::ThreeBands split{AudioBuffer(2, n), AudioBuffer(2, n), AudioBuffer(2, n)};
    dsp::BandSplitStream splitter(2, fs, 180.0, 3500.0);
    dsp::CompressorReferenceStream level(2, fs, -14.0);
    std::vector<double> got(n);
    std::size_t at = 0;
    for (const std::size_t len : pieces(n, {1, 4097, 13, 900})) {
        splitter.run(x, at, len, split, at);
        level.run(x, at, len, got.data() + at);
        at += len;
    }
    EXPECT_TRUE(bit_equal(split.low, whole.low));
    EXPECT_TRUE(bit_equal(split.mid, whole.mid));
    EXPECT_TRUE(bit_equal(split.high, whole.high));
    EXPECT_EQ(got, reference);
}

TEST(StreamForms, CompressorGainsAcrossPushesEqualTheWholeSignal) {
    const double fs = 44100.0;
    const AudioBuffer x = bursts(2, 0.5, 44100, 22);
    const std::size_t n = x.frames();
    const auto threshold = [](std::size_t i) { return -20.0 + 6.0 * std::sin(0.0005 * static_cast<double>(i)); };
    const dsp::CompressorSettings settings{.attack_ms = 5.0,
                                           .release_ms = 80.0,
                                           .knee_db = 6.0,
                                           .makeup_db = 1.5,
                                           .detector = dsp::CompressorDetector::rms,
                                           .lookahead_ms = 3.0,
                                           .sidechain_hpf_hz = 80.0,
                                           .processing_revision = 2};
    std::vector<double> whole;
    dsp::compressor_gain(x, fs, threshold, 3.0, settings, whole);

    dsp::CompressorStream stream(2, n, fs, 3.0, settings);
    ASSERT_EQ(stream.lookahead(), 132u);
    std::vector<double> got;
    for (const std::size_t len : pieces(n, {1, 131, 132, 133, 5000})) {
        stream.push(x, 0, len, threshold, [&](std::size_t begin, std::span<const double> gain) {
            ASSERT_EQ(begin, got.size());
            got.insert(got.end(), gain.begin(), gain.end());
        });
        // Every gain whose lookahead has been read is given at once.
        const std::size_t read = stream.read();
        EXPECT_EQ(stream.finished(), read == n ? n : (read > 132 ? read - 132 : 0));
    }
    EXPECT_EQ(got, whole);
    EXPECT_THROW(stream.push(x, 0, 1, threshold, [](std::size_t, std::span<const double>) {}), std::length_error);
}

TEST(StreamForms, TransientShaperAcrossPushesEqualsTheWholeSignal) {
    // Longer than two of the shaper's 65,536-frame working chunks, pushed in pieces that cut
    // those chunks elsewhere than a whole-signal pass does.
    const double fs = 44100.0;
    const AudioBuffer x = bursts(2, 3.2, 44100, 23);
    const std::size_t n = x.frames();
    const dsp::TransientShapeSettings settings{.attack_amt = 0.7, .sustain_amt = -0.5};
    const AudioBuffer whole = dsp::transient_shape(x, fs, settings);
    ASSERT_FALSE(bit_equal(whole, x));

    AudioBuffer y = x;
    dsp::TransientShaperStream stream(n, fs, settings);
    for (const std::size_t len : pieces(n, {1, 70000, 131, 65536})) stream.push(y, 0, len);
    EXPECT_EQ(stream.finished(), n);
    EXPECT_TRUE(bit_equal(y, whole));
    EXPECT_THROW(stream.push(y, 0, 1), std::length_error);
}

TEST(StreamForms, RunningMeanAcrossPiecesEqualsTheWholeSignal) {
    std::mt19937 engine(4);
    std::uniform_real_distribution<double> uniform(-3.0, 3.0);
    for (const std::size_t length : {1u, 2u, 40u, 3000u}) {
        std::vector<double> in(length);
        for (double& v : in) v = uniform(engine);
        for (const std::size_t window : {1u, 4u, 16u, 17u, 132u}) {
            const std::vector<double> whole = dsp::running_mean(in, window);
            dsp::RunningMeanStream stream(window, length);
            std::vector<double> got, out;
            std::size_t at = 0;
            for (const std::size_t len : pieces(length, {1, 7, 1023, 64})) {
                stream.push(std::span<const double>(in).subspan(at, len));
                at += len;
                EXPECT_EQ(stream.pull(out), got.size());
                got.insert(got.end(), out.begin(), out.end());
            }
            EXPECT_EQ(got, whole) << length << " values, window " << window;
        }
    }
}

}  // namespace band_compression_blocks_test
}  // namespace velmar::master
