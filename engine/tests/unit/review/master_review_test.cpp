// Full-song review: window layout over blocks, margins and fades, the measures on synthetic
// damage, the findings policy, folding of surround sources, and every refusal.
#include "review/master_review.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "io/audio_file.h"
#include "unit/io/io_test_support.h"

namespace velmar::master {
namespace master_review_test {

using io::test::ScratchDir;

constexpr int RATE = 44100;

// A deterministic song: a pad at 440 Hz, a 60 Hz bass and a decaying noise hit every 0.5 s.
AudioBuffer song(double seconds, int rate = RATE) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    AudioBuffer out(2, frames);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double since_hit = std::fmod(t, 0.5);
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;
        const double hit = 0.8 * noise * std::exp(-since_hit * 30.0);
        const double pad = 0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * t);
        const double bass = 0.2 * std::sin(2.0 * std::numbers::pi * 60.0 * t);
        out[0][i] = pad + bass + hit;
        out[1][i] = 0.8 * pad + bass + hit;
    }
    return out;
}

AudioBuffer scaled(const AudioBuffer& x, double gain) {
    AudioBuffer out = x;
    for (auto& channel : out.channels)
        for (double& v : channel) v *= gain;
    return out;
}

AudioBuffer slice(const AudioBuffer& x, std::size_t begin, std::size_t end) {
    AudioBuffer out;
    for (const auto& channel : x.channels) out.channels.emplace_back(channel.begin() + begin, channel.begin() + end);
    return out;
}

class ReviewFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const AudioBuffer& audio, int rate = RATE) {
        const std::string path = dir_.file(name);
        io::save_audio(path, audio, rate, io::SampleFormat::FLOAT);
        return path;
    }

    text::Json review(const std::string& source, const std::string& render, double trim_start = 0.0,
                    double trim_end = 0.0, double fade_in = 0.0, double fade_out = 0.0) {
        return review_master(source, render, trim_start, trim_end, fade_in, fade_out, smart_temporal_damage);
    }

    std::string failure(const std::string& source, const std::string& render, double trim_start = 0.0,
                        double trim_end = 0.0, double fade_in = 0.0, double fade_out = 0.0) {
        try {
            review(source, render, trim_start, trim_end, fade_in, fade_out);
        } catch (const EngineError& error) {
            return error.kind() + ": " + error.message();
        }
        return "no failure";
    }

    ScratchDir dir_;
};

TEST_F(ReviewFiles, RenderAtHalfLevelReportsNoDamageInBlockWindows) {
    const AudioBuffer source = song(12.0);
    const text::Json doc = review(write("source.wav", source), write("render.wav", scaled(source, 0.5)));

    std::vector<std::string> keys;
    for (const auto& item : doc.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"duration_sec", "reviewed_frames", "sample_rate", "windows", "findings",
                                              "attack_loss_db", "pumping_db", "bass_movement_db"}));
    EXPECT_TRUE(doc["reviewed_frames"].is_number_integer());
    EXPECT_EQ(doc["reviewed_frames"], 12 * RATE);
    EXPECT_EQ(doc["sample_rate"], RATE);
    EXPECT_TRUE(doc["duration_sec"].is_number_float());
    EXPECT_EQ(doc["duration_sec"].get<double>(), 12.0);

    // Blocks of 4 s; every block after the first starts 0.15 s early; 0.25 s kept out at both ends.
    const std::vector<double> times = {0.25, 3.85, 7.85};
    const std::vector<double> durations = {3.75, 4.15, 3.9};
    ASSERT_EQ(doc["windows"].size(), times.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        const text::Json& row = doc["windows"][k];
        EXPECT_EQ(row["time_sec"].get<double>(), times[k]);
        EXPECT_EQ(row["duration_sec"].get<double>(), durations[k]);
        for (const char* key : {"attack_loss_db", "pumping_db", "bass_movement_db"}) {
            EXPECT_TRUE(row[key].is_number_float());
            EXPECT_EQ(row[key].get<double>(), 0.0) << key << " in window " << k;
        }
    }
    EXPECT_TRUE(doc["findings"].empty());
    for (const char* key : {"attack_loss_db", "pumping_db", "bass_movement_db"}) {
        EXPECT_TRUE(doc[key].is_number_float());
        EXPECT_EQ(doc[key].get<double>(), 0.0);
    }
}

TEST_F(ReviewFiles, FadesWidenTheMarginsAtBothEnds) {
    const AudioBuffer source = song(12.0);
    const text::Json doc = review(write("source.wav", source), write("render.wav", scaled(source, 0.5)), 0.0, 0.0,
                                2.0, 4.0);
    ASSERT_FALSE(doc["windows"].empty());
    EXPECT_EQ(doc["windows"][0]["time_sec"].get<double>(), 2.25);
    for (const text::Json& row : doc["windows"])
        EXPECT_LE(row["time_sec"].get<double>() + row["duration_sec"].get<double>(), 12.0 - 4.25 + 1e-4);
}

TEST_F(ReviewFiles, ASongUnderHalfASecondHasNoWindow) {
    const AudioBuffer source = song(0.5);
    const text::Json doc = review(write("source.wav", source), write("render.wav", source));
    EXPECT_EQ(doc["reviewed_frames"], RATE / 2);
    EXPECT_EQ(doc["duration_sec"].get<double>(), 0.5);
    EXPECT_TRUE(doc["windows"].empty());
    EXPECT_TRUE(doc["findings"].empty());
    EXPECT_EQ(doc["attack_loss_db"].get<double>(), 0.0);
}

TEST_F(ReviewFiles, LowBandGainMovementAndPumpingAreFoundAndTimed) {
    // A steady 60 Hz tone whose render level toggles by 4 dB every 100 ms.
    const std::size_t frames = 10 * RATE;
    AudioBuffer source(2, frames);
    AudioBuffer render(2, frames);
    const double low = std::pow(10.0, -4.0 / 20.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = 0.3 * std::sin(2.0 * std::numbers::pi * 60.0 * static_cast<double>(i) / RATE);
        const double gain = (i / (RATE / 10)) % 2 == 0 ? 1.0 : low;
        source[0][i] = source[1][i] = v;
        render[0][i] = render[1][i] = gain * v;
    }
    const text::Json doc = review(write("source.wav", source), write("render.wav", render));
    EXPECT_GT(doc["bass_movement_db"].get<double>(), 3.0);
    EXPECT_LT(doc["bass_movement_db"].get<double>(), 4.5);
    EXPECT_GT(doc["pumping_db"].get<double>(), 3.0);

    bool bass_found = false;
    for (const text::Json& finding : doc["findings"]) {
        if (finding["kind"] == "bass_movement_db") {
            bass_found = true;
            EXPECT_EQ(finding["title"], "Low-band gain movement");
        }
        std::vector<std::string> keys;
        for (const auto& item : finding.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"kind", "title", "time_sec", "duration_sec", "value_db"}));
        // Every finding carries its window's time, duration and value.
        bool matched = false;
        for (const text::Json& row : doc["windows"])
            matched = matched || (row["time_sec"] == finding["time_sec"] &&
                                  row["duration_sec"] == finding["duration_sec"] &&
                                  row[finding["kind"].get<std::string>()] == finding["value_db"]);
        EXPECT_TRUE(matched) << finding.dump();
    }
    EXPECT_TRUE(bass_found);
}

TEST_F(ReviewFiles, TheTemporalMeasureSeesEachMeasuredRangeInStereo) {
    const AudioBuffer source = song(12.0);
    std::vector<std::size_t> lengths;
    const TemporalMeasure fake = [&](const AudioBuffer& a, const AudioBuffer& b, int rate) {
        EXPECT_EQ(rate, RATE);
        EXPECT_EQ(a.channel_count(), 2u);
        EXPECT_EQ(b.channel_count(), 2u);
        EXPECT_EQ(a.frames(), b.frames());
        lengths.push_back(a.frames());
        return TemporalDamage{3.0, 0.5};
    };
    const text::Json doc = review_master(write("source.wav", source), write("render.wav", source), 0, 0, 0, 0, fake);
    ASSERT_EQ(lengths.size(), doc["windows"].size());
    for (std::size_t k = 0; k < lengths.size(); ++k)
        EXPECT_NEAR(static_cast<double>(lengths[k]) / RATE, doc["windows"][k]["duration_sec"].get<double>(), 1e-4);
    // Three windows over threshold within 8 s of each other: one finding, the earliest of equals.
    ASSERT_EQ(doc["findings"].size(), 1u);
    EXPECT_EQ(doc["findings"][0]["kind"], "attack_loss_db");
    EXPECT_EQ(doc["findings"][0]["title"], "Reduced attack contrast");
    EXPECT_EQ(doc["findings"][0]["time_sec"].get<double>(), 0.25);
    EXPECT_EQ(doc["findings"][0]["value_db"].get<double>(), 3.0);
    EXPECT_EQ(doc["attack_loss_db"].get<double>(), 3.0);
    EXPECT_EQ(doc["pumping_db"].get<double>(), 0.5);
}

TEST_F(ReviewFiles, TrimsSelectTheSourceSpanAndLengthsMayDifferByTwoMilliseconds) {
    const AudioBuffer source = song(6.0);
    const std::string source_path = write("source.wav", source);
    // 1 s off the start and 0.5 s off the end; the tolerance at 44.1 kHz is 88 frames.
    const std::size_t begin = RATE;
    const std::size_t end = source.frames() - RATE / 2;
    struct Case {
        long extra;
        bool accepted;
    };
    for (const Case c : {Case{0, true}, Case{44, true}, Case{88, true}, Case{-88, true}, Case{89, false},
                         Case{132, false}, Case{-132, false}}) {
        const std::size_t render_end = static_cast<std::size_t>(static_cast<long>(end) + c.extra);
        AudioBuffer render = scaled(slice(source, begin, std::min(render_end, source.frames())), 0.5);
        for (auto& channel : render.channels) channel.resize(render_end - begin, 0.0);
        const std::string render_path = write("render.wav", render);
        if (c.accepted) {
            const text::Json doc = review(source_path, render_path, 1.0, 0.5);
            EXPECT_EQ(doc["reviewed_frames"], std::min<long>(static_cast<long>(end - begin),
                                                             static_cast<long>(end - begin) + c.extra));
            // Aligned with the trimmed source: no damage anywhere it is measured.
            EXPECT_EQ(doc["attack_loss_db"].get<double>(), 0.0) << c.extra;
            EXPECT_EQ(doc["pumping_db"].get<double>(), 0.0) << c.extra;
        } else {
            EXPECT_EQ(failure(source_path, render_path, 1.0, 0.5),
                      "ValueError: Source and reviewed render lengths do not match")
                << c.extra;
        }
    }
}

TEST_F(ReviewFiles, RefusalsNameTheProblem) {
    const AudioBuffer source = song(1.0);
    const std::string good = write("source.wav", source);
    const std::string same = write("render.wav", source);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string invalid = "ValueError: Invalid review trim or fades";
    EXPECT_EQ(failure(good, same, -0.1), invalid);
    EXPECT_EQ(failure(good, same, 0, -1e-9), invalid);
    EXPECT_EQ(failure(good, same, 0, 0, -1), invalid);
    EXPECT_EQ(failure(good, same, 0, 0, 0, nan), invalid);
    EXPECT_EQ(failure(good, same, std::numeric_limits<double>::infinity()), invalid);

    const std::string rate = "ValueError: Review requires matching source-rate audio";
    EXPECT_EQ(failure(good, write("other_rate.wav", source, 48000)), rate);
    // Rates no file should have are refused as soon as the file is opened.
    EXPECT_EQ(failure(write("slow.wav", source, 4000), write("slow_render.wav", source, 4000)),
              "ValueError: The audio file '" + dir_.file("slow.wav") +
                  "' has a sample rate of 4000 Hz; rates from 8000 to 768000 Hz are supported.");

    AudioBuffer three = source;
    three.channels.push_back(source[0]);
    EXPECT_EQ(failure(good, write("three.wav", three)), "ValueError: Unsupported review channel layout");

    const std::string empty = dir_.file("empty.wav");
    io::test::write_sndfile(empty, {}, 2, RATE, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(failure(empty, same), "ValueError: Empty review source");

    std::vector<double> interleaved(2 * static_cast<std::size_t>(RATE), 0.1);
    interleaved[777] = std::numeric_limits<double>::quiet_NaN();
    const std::string broken = dir_.file("nan.wav");
    io::test::write_sndfile(broken, interleaved, 2, RATE, SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    EXPECT_EQ(failure(good, broken), "ValueError: Non-finite review audio");

    EXPECT_EQ(failure(good, dir_.file("missing.wav")).rfind("LibsndfileError: ", 0), 0u);
}

TEST_F(ReviewFiles, SixChannelSourceFoldsToItsStereoRender) {
    const AudioBuffer stereo = song(6.0);
    AudioBuffer six(6, stereo.frames());
    for (std::size_t i = 0; i < stereo.frames(); ++i)
        for (std::size_t c = 0; c < 6; ++c) six[c][i] = (0.4 - 0.05 * static_cast<double>(c)) * stereo[c % 2][i];
    AudioBuffer folded(2, stereo.frames());
    std::vector<double> interleaved(6 * stereo.frames());
    for (std::size_t i = 0; i < stereo.frames(); ++i)
        for (std::size_t c = 0; c < 6; ++c) interleaved[i * 6 + c] = six[c][i];
    fold_to_stereo(interleaved, 6, stereo.frames(), folded[0].data(), folded[1].data());
    const text::Json doc = review(write("six.wav", six), write("render.wav", scaled(folded, 0.5)));
    EXPECT_FALSE(doc["windows"].empty());
    EXPECT_EQ(doc["attack_loss_db"].get<double>(), 0.0);
    EXPECT_EQ(doc["pumping_db"].get<double>(), 0.0);
    EXPECT_EQ(doc["bass_movement_db"].get<double>(), 0.0);
}

TEST(ReviewFold, SurroundChannelsMeetAtTheirWeights) {
    // One frame per channel switched on in turn.
    const double r = 1.0 / std::sqrt(2.0);
    const std::vector<std::pair<double, double>> expected = {{1, 0}, {0, 1}, {r, r}, {0.5, 0.5}, {r, 0}, {0, r},
                                                             {r, 0}, {0, r}};
    for (std::size_t on = 0; on < expected.size(); ++on) {
        std::vector<double> frame(8, 0.0);
        frame[on] = 1.0;
        double left = 0.0;
        double right = 0.0;
        fold_to_stereo(frame, 8, 1, &left, &right);
        EXPECT_DOUBLE_EQ(left, expected[on].first) << on;
        EXPECT_DOUBLE_EQ(right, expected[on].second) << on;
    }
    const std::vector<double> mono = {0.25, -0.5};
    double left[2];
    double right[2];
    fold_to_stereo(mono, 1, 2, left, right);
    EXPECT_EQ(left[1], -0.5);
    EXPECT_EQ(right[1], -0.5);
}

TEST(ReviewBassMovement, SteadyValidWindowsGiveTheGainSpread) {
    const std::size_t n = 60;
    const std::vector<double> full(n, -10.0);
    const std::vector<char> active(n, 1);
    const std::vector<double> low(n, -12.0);
    std::vector<double> render(n);
    for (std::size_t i = 0; i < n; ++i) render[i] = (i / 10) % 2 == 0 ? -12.0 : -16.0;
    EXPECT_NEAR(bass_movement_db(full, active, low, render), 4.0, 1e-12);

    // A constant offset is no movement.
    const std::vector<double> offset(n, -18.0);
    EXPECT_EQ(bass_movement_db(full, active, low, offset), 0.0);

    // Invalid frames: a low band 25 dB or more under the full band, below -65 dB, or inactive.
    EXPECT_EQ(bass_movement_db(full, active, std::vector<double>(n, -35.0), render), 0.0);
    EXPECT_EQ(bass_movement_db(std::vector<double>(n, -60.0), active, std::vector<double>(n, -66.0), render), 0.0);
    EXPECT_EQ(bass_movement_db(full, std::vector<char>(n, 0), low, render), 0.0);

    // A low band that moves by 3 dB or more within a window is not steady.
    std::vector<double> moving = low;
    for (std::size_t i = 0; i < n; i += 2) moving[i] -= 3.0;
    EXPECT_EQ(bass_movement_db(full, active, moving, render), 0.0);
}

ReviewWindow window_at(double time_sec, double attack, double pumping = 0.0, double bass = 0.0) {
    return ReviewWindow{time_sec, 4.0, attack, pumping, bass};
}

TEST(ReviewFindings, CloseWindowsOfOneKindGiveTheStrongerFinding) {
    const std::vector<ReviewWindow> windows = {window_at(0.25, 3.0), window_at(4.25, 4.0)};
    const auto findings = select_review_findings(windows);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].time_sec, 4.25);
    EXPECT_EQ(findings[0].value_db, 4.0);
}

TEST(ReviewFindings, ThresholdsAreInclusiveAndKindsAreIndependent) {
    const std::vector<ReviewWindow> windows = {
        window_at(1.0, 2.5, 1.5, 2.0),                    // all three exactly at threshold
        window_at(20.0, 2.4999, 1.4999, 1.9999),          // none
    };
    const auto findings = select_review_findings(windows);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].kind, "attack_loss_db");
    EXPECT_EQ(findings[1].kind, "pumping_db");
    EXPECT_EQ(findings[1].title, "Introduced level movement");
    EXPECT_EQ(findings[2].kind, "bass_movement_db");
}

TEST(ReviewFindings, AtMostTwelveOfTheStrongestInTimeOrder) {
    std::vector<ReviewWindow> windows;
    for (int k = 0; k < 20; ++k) windows.push_back(window_at(10.0 * k, 2.5 + 0.1 * ((k * 7) % 20)));
    const auto findings = select_review_findings(windows);
    ASSERT_EQ(findings.size(), REVIEW_MAX_FINDINGS);
    for (std::size_t k = 1; k < findings.size(); ++k) EXPECT_LT(findings[k - 1].time_sec, findings[k].time_sec);
    for (const ReviewFinding& f : findings) EXPECT_GE(f.value_db, 2.5 + 0.1 * 8 - 1e-9);
}

TEST(ReviewFindings, RatioToThresholdRanksAcrossKinds) {
    // Twelve strong attack findings spaced apart, plus one bass window whose ratio (2.2 / 2.0 =
    // 1.1) beats the weakest attack ratio (2.6 / 2.5 = 1.04) and so displaces it.
    std::vector<ReviewWindow> windows;
    for (int k = 0; k < 11; ++k) windows.push_back(window_at(10.0 * k, 5.0));
    windows.push_back(window_at(200.0, 2.6));
    windows.push_back(window_at(300.0, 0.0, 0.0, 2.2));
    const auto findings = select_review_findings(windows);
    ASSERT_EQ(findings.size(), 12u);
    EXPECT_EQ(findings.back().kind, "bass_movement_db");
    for (const ReviewFinding& f : findings) EXPECT_NE(f.time_sec, 200.0);
}

}  // namespace
}  // namespace velmar::master
