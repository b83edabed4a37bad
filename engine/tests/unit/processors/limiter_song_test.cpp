// The song limiter (envelope made a block at a time and applied in the song's own buffer)
// against the limiter written out over the whole signal from its public pieces.
#include "processors/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/loudness_meter.h"
#include "dsp/true_peak.h"

namespace velmar::dsp {
namespace limiter_song_test {

constexpr double FS = 8000.0;

// Loud noise, a click, then a passage ruled by sub-bass (for the recovery control).
AudioBuffer fixture(std::size_t frames, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.5);
    AudioBuffer x(2, frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / FS;
        const double bass = i > frames / 2 ? 1.4 * std::sin(2.0 * std::numbers::pi * 45.0 * t) : 0.0;
        x[0][i] = noise(rng) + bass;
        x[1][i] = 0.7 * noise(rng) - bass;
    }
    x[0][frames / 3] = 3.0;
    x[1][frames / 3 + 1] = -2.5;
    return x;
}

struct Limited {
    AudioBuffer audio;
    double average_reduction_db = 0.0;
    bool trimmed = false;
    // The sum and count of the reduction terms of the envelope before the trim, and the trim
    // (1 when it did not act).
    double sum_before_trim = 0.0;
    std::size_t count_before_trim = 0;
    double trim = 1.0;
};

// The limiter over the whole signal: the demand of every frame from the channels' detector
// peaks, the lookahead envelope of that demand (with the sub-bass recovery control from
// revision 2), the gain applied, the sample-peak trim when a sample still passes the ceiling,
// and the mean reduction of the frames below 0.999, added in frame order.
Limited whole_signal(const AudioBuffer& x, const LimiterSettings& s) {
    const std::size_t n = x.frames();
    const double ceiling = std::pow(10.0, s.ceiling_db / 20.0);
    const int factor = std::max(1, s.oversample);
    std::vector<double> largest(n, 0.0), peak(n);
    for (const auto& ch : x.channels) {
        if (factor == 1) {
            for (std::size_t i = 0; i < n; ++i) {
                peak[i] = std::abs(s.fast_precision ? static_cast<double>(static_cast<float>(ch[i])) : ch[i]);
            }
        } else {
            interpolated_frame_peaks(ch, 0, n, factor, DENSE_PEAK_KAISER_BETA, s.fast_precision, peak);
        }
        for (std::size_t i = 0; i < n; ++i) largest[i] = std::max(largest[i], peak[i]);
    }
    std::vector<double> demand(n);
    for (std::size_t i = 0; i < n; ++i) demand[i] = std::min(1.0, ceiling / (largest[i] + 1e-12));
    const auto lookahead = static_cast<std::size_t>(std::nearbyint(s.lookahead_ms * 0.001 * FS));
    const std::vector<double> mix = limiter_recovery_mix(x, FS);
    std::vector<double> gain =
        lookahead_limiter_gain(demand, FS, s.release_ms, lookahead, s.processing_revision,
                               s.processing_revision >= 2 ? std::optional<std::span<const double>>(mix) : std::nullopt);
    Limited out{x, 0.0, false};
    for (double g : gain) {
        if (g < 0.999) {
            out.sum_before_trim += -20.0 * std::log10(g);
            ++out.count_before_trim;
        }
    }
    double top = 0.0;
    for (auto& ch : out.audio.channels) {
        for (std::size_t i = 0; i < n; ++i) {
            ch[i] *= gain[i];
            top = std::max(top, std::abs(ch[i]));
        }
    }
    if (top > ceiling) {
        out.trimmed = true;
        const double trim = limiter_ceiling_trim(top, ceiling);
        out.trim = trim;
        for (auto& ch : out.audio.channels) {
            for (double& v : ch) v *= trim;
        }
        for (double& g : gain) g *= trim;
    }
    double sum = 0.0;
    std::size_t count = 0;
    for (double g : gain) {
        if (g < 0.999) {
            sum += -20.0 * std::log10(g);
            ++count;
        }
    }
    out.average_reduction_db = count ? sum / static_cast<double>(count) : 0.0;
    return out;
}

void expect_same_audio(const AudioBuffer& got, const AudioBuffer& want, const std::string& where) {
    ASSERT_EQ(got.channel_count(), want.channel_count()) << where;
    for (std::size_t c = 0; c < want.channel_count(); ++c) {
        ASSERT_EQ(got[c].size(), want[c].size()) << where;
        for (std::size_t i = 0; i < want[c].size(); ++i) {
            ASSERT_EQ(got[c][i], want[c][i]) << where << " channel " << c << " frame " << i;
        }
    }
}

// 1,500 stereo frames of Gaussian noise of deviation 0.6 from `seed`: loud enough that the
// sample-peak trim acts on some seeds.
AudioBuffer loud_noise(unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, 0.6);
    AudioBuffer x(2, 1500);
    for (auto& ch : x.channels) {
        for (double& v : ch) v = d(rng);
    }
    return x;
}

TEST(LimitSongInPlace, EveryBlockSizeGivesTheWholeSignalLimiterBitForBit) {
    struct Case {
        LimiterSettings settings;
        std::size_t frames;
    };
    const std::vector<Case> cases = {
        {{.ceiling_db = -1.0, .lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 8, .processing_revision = 2}, 1601},
        {{.ceiling_db = -0.1, .lookahead_ms = 2.5, .release_ms = 65.0, .oversample = 8, .processing_revision = 1}, 1250},
        {{.ceiling_db = -1.0, .lookahead_ms = 5.0, .release_ms = 150.0, .oversample = 4, .processing_revision = 2}, 1377},
        {{.ceiling_db = -2.0, .lookahead_ms = 0.0, .release_ms = 60.0, .oversample = 8, .processing_revision = 2}, 999},
        {{.ceiling_db = -0.3, .lookahead_ms = 1.5, .release_ms = 90.0, .oversample = 1, .processing_revision = 2}, 1601},
        {{.ceiling_db = -1.0, .lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 1, .fast_precision = true,
          .processing_revision = 1},
         1024},
        // Shorter than the lookahead and the holds.
        {{.ceiling_db = -1.0, .lookahead_ms = 10.0, .release_ms = 90.0, .oversample = 8, .processing_revision = 2}, 60},
    };
    std::size_t exact_averages = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const AudioBuffer x = fixture(c.frames, static_cast<unsigned>(k + 1));
        const Limited want = whole_signal(x, c.settings);
        const auto L = static_cast<std::size_t>(std::nearbyint(c.settings.lookahead_ms * 0.001 * FS));
        // 1, the lookahead, sizes that do not divide the length, the length itself and more.
        std::vector<std::size_t> sizes = {1, 7, 100, 1000, 4099, c.frames - 1, c.frames, LIMITER_BLOCK_FRAMES};
        if (L > 0) sizes.insert(sizes.end(), {L, L + 1});
        for (std::size_t block : sizes) {
            if (block == 1 && k < 3) continue;  // frame-sized blocks are slow with long holds
            const std::string where = "case " + std::to_string(k) + " block " + std::to_string(block);
            AudioBuffer y = x;
            const double average = limit_song_in_place(y, FS, c.settings, block);
            expect_same_audio(y, want.audio, where);
            if (!want.trimmed) {
                EXPECT_EQ(average, want.average_reduction_db) << where;
                ++exact_averages;
            } else {
                EXPECT_NEAR(average, want.average_reduction_db, 1e-9) << where;
            }
        }
        // The whole-buffer forms give the same, the average exact even after a trim.
        const LimitResult whole = limit(x, FS, c.settings);
        expect_same_audio(whole.audio, want.audio, "limit, case " + std::to_string(k));
        EXPECT_EQ(whole.average_reduction_db, want.average_reduction_db) << k;
    }
    EXPECT_GT(exact_averages, 30u);
}

TEST(LimitSongInPlace, TheTrimActsOnTheSongAsOnTheWholeSignal) {
    // Sample-peak detection on single-precision samples leaves some gained samples a hair
    // above the ceiling: the trim must act, on the same samples.
    std::size_t trimmed = 0;
    for (unsigned seed = 0; seed < 12; ++seed) {
        const AudioBuffer x = loud_noise(seed);
        const LimiterSettings s{.ceiling_db = -0.1, .oversample = 1, .fast_precision = true};
        const Limited want = whole_signal(x, s);
        AudioBuffer y = x;
        const double average = limit_song_in_place(y, FS, s, 333);
        expect_same_audio(y, want.audio, "seed " + std::to_string(seed));
        EXPECT_NEAR(average, want.average_reduction_db, 1e-9) << seed;
        if (want.trimmed) ++trimmed;
    }
    EXPECT_GT(trimmed, 0u);
}

TEST(LimitSongInPlace, EmptyAndQuietSongsAreLeftAlone) {
    AudioBuffer empty;
    EXPECT_EQ(limit_song_in_place(empty, FS), 0.0);
    EXPECT_TRUE(empty.empty());

    AudioBuffer quiet = fixture(2000, 9);
    for (auto& ch : quiet.channels) {
        for (double& v : ch) v *= 0.01;
    }
    AudioBuffer y = quiet;
    EXPECT_EQ(limit_song_in_place(y, FS, {}, 77), 0.0);
    expect_same_audio(y, quiet, "quiet");
}

// The kept record turns the limited song back into its input (times a gain): exact where the
// envelope stayed at unity, within the single-precision rounding of the gain elsewhere, with
// and without the sample-peak trim; and the limited audio itself is the same as without it.
TEST(LimitSongInPlace, TheUndoRecordGivesTheInputBack) {
    struct Case {
        LimiterSettings settings;
        double level;  // of the fixture
        double gain;
    };
    const Case cases[] = {
        // Only the click and the bass are limited.
        {{.ceiling_db = -1.0, .lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 4}, 0.35, 1.0},
        {{.ceiling_db = -0.1, .oversample = 1, .fast_precision = true}, 1.0, 1.5},  // the trim acts
        {{.ceiling_db = -3.0, .oversample = 8, .processing_revision = 2}, 1.0, 0.5},
    };
    for (const Case& c : cases) {
        AudioBuffer x = fixture(3000, 21);
        for (auto& ch : x.channels) {
            for (double& v : ch) v *= c.level;
        }
        AudioBuffer plain = x, y = x;
        limit_song_in_place(plain, FS, c.settings, 333);
        LimiterUndo undo;
        limit_song_in_place(y, FS, c.settings, 333, &undo);
        expect_same_audio(y, plain, "with the record");
        ASSERT_EQ(undo.gain.size(), x.frames());
        undo_limit_in_place(y, undo, c.gain);
        std::size_t untouched = 0;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::size_t i = 0; i < x.frames(); ++i) {
                const double want = x[ch][i] * c.gain;
                if (undo.gain[i] == 1.0f && undo.trim == 1.0 && c.gain == 1.0) {
                    ++untouched;
                    EXPECT_EQ(y[ch][i], want) << i;
                } else {
                    EXPECT_NEAR(y[ch][i], want, 4e-7 * std::abs(want) + 1e-300) << i;
                }
            }
        }
        if (c.gain == 1.0) {
            EXPECT_GT(untouched, 0u);
        }
    }
    AudioBuffer other = fixture(100, 1);
    LimiterUndo mismatched;
    mismatched.gain.assign(99, 1.0f);
    EXPECT_THROW(undo_limit_in_place(other, mismatched), EngineError);
}

// The undo is each sample times the gain over the trim, divided by its frame's kept gain rounded
// to single precision, and 0 where that rounded gain is not above 0: bit for bit, for every
// kind of kept gain (rounding up to 1, to a subnormal, to 0; 0, negative, NaN) at every place of
// songs of lengths around the widths the samples are taken at a time (2 and 8) and their tails.
TEST(LimitSongInPlace, TheUndoDividesEachSampleByItsGainInSinglePrecision) {
    const double kept[] = {1.0,     0.5,     0.1,   0.999999999, 1e-40, 1e-50, 0.0,
                           -0.25,   std::numeric_limits<double>::quiet_NaN(), 0.3333333333333333, 2e-38,
                           0.70710678118654757};
    const std::size_t kinds = std::size(kept);
    for (std::size_t n : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 40u}) {
        for (std::size_t shift = 0; shift < kinds; shift += 5) {
            AudioBuffer x(2, n);
            LimiterUndo undo;
            undo.gain.resize(n);
            undo.trim = 0.97;
            for (std::size_t i = 0; i < n; ++i) {
                undo.gain[i] = kept[(i + shift) % kinds];
                x[0][i] = 0.25 * static_cast<double>(i + 1) - 1.7;
                x[1][i] = i % 3 == 0 ? 0.0 : -1.1e-3 * static_cast<double>(i * i + 1);
            }
            AudioBuffer y = x;
            undo_limit_in_place(y, undo, 1.3);
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::size_t i = 0; i < n; ++i) {
                    const double g = static_cast<double>(static_cast<float>(undo.gain[i]));
                    const double want = g > 0.0 ? x[c][i] * (1.3 / 0.97) / g : 0.0;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(y[c][i]), std::bit_cast<std::uint64_t>(want))
                        << "n " << n << " shift " << shift << " channel " << c << " frame " << i << " gain "
                        << undo.gain[i];
                }
            }
        }
    }
}

// The readings taken while the song is written are those of the finished song, however the
// blocks fall against the reach of the true-peak interpolation (blocks shorter than it make
// the reading wait several blocks) and wherever the loudness starts; a song shorter than one
// gating block has no loudness, and a run whose sample-peak trim acted takes no readings.
TEST(LimitSongInPlace, TheReadingsTakenWhileWritingAreThoseOfTheLimitedSong) {
    const LimiterSettings s{.ceiling_db = -1.0, .lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 8,
                            .processing_revision = 2};
    struct Case {
        std::size_t frames, block, loudness_start;
    };
    const Case cases[] = {
        {9000, 7, 0},     {9000, 100, 0},    {9000, 1000, 2000}, {9000, 4099, 5000},
        {9000, 9000, 0},  {9000, LIMITER_BLOCK_FRAMES, 0},       {9000, 333, 9500},  // starts past the end
        {2500, 300, 0},  // shorter than a gating block (3,200 frames at 8 kHz)
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.frames) + " frames, block " + std::to_string(c.block) +
                                  ", loudness from " + std::to_string(c.loudness_start);
        AudioBuffer y = fixture(c.frames, 5);
        LimiterOutputReadings readings;
        readings.loudness_start = c.loudness_start;
        limit_song_in_place(y, FS, s, c.block, nullptr, &readings);
        ASSERT_TRUE(readings.taken) << where;
        const TruePeakReadings want = true_peak_readings(y, FS, 8);
        EXPECT_EQ(readings.peaks.export_dbtp, want.export_dbtp) << where;
        EXPECT_EQ(readings.peaks.reconstruction_dbtp, want.reconstruction_dbtp) << where;
        if (c.frames >= c.loudness_start + 3200) {
            const GatedLoudness loudness = gated_integrated_loudness(y, FS, c.loudness_start);
            ASSERT_TRUE(readings.loudness.has_value()) << where;
            EXPECT_EQ(readings.loudness->lufs, loudness.lufs) << where;
            EXPECT_EQ(readings.loudness->gated_blocks, loudness.gated_blocks) << where;
        } else {
            EXPECT_THROW(gated_integrated_loudness(y, FS, c.loudness_start), EngineError) << where;
            EXPECT_FALSE(readings.loudness.has_value()) << where;
        }
    }

    // Sample-peak detection on single-precision samples: the trim acts on some seeds.
    std::size_t trimmed = 0;
    for (unsigned seed = 0; seed < 12; ++seed) {
        AudioBuffer x = loud_noise(seed);
        const LimiterSettings fast{.ceiling_db = -0.1, .oversample = 1, .fast_precision = true};
        const bool trims = whole_signal(x, fast).trimmed;
        LimiterOutputReadings readings;
        limit_song_in_place(x, FS, fast, 333, nullptr, &readings);
        EXPECT_EQ(readings.taken, !trims) << seed;
        if (readings.taken) {
            EXPECT_EQ(readings.peaks.export_dbtp, true_peak_readings(x, FS, 8).export_dbtp) << seed;
        }
        if (trims) ++trimmed;
    }
    EXPECT_GT(trimmed, 0u);
}

// A run that leaves its reduction to the record writes the same song and record, and the
// record gives the reduction the run returns otherwise: that of the envelope before the trim
// (its terms added in frame order) plus the trim's, with and without limiting, with a trim
// after limiting, and with a trim where no frame was limited (a reduction of zero).
TEST(LimitSongInPlace, AReductionLeftToTheRecordIsTheOneTheRunReturns) {
    struct Case {
        std::string name;
        AudioBuffer x;
        LimiterSettings settings;
    };
    std::vector<Case> cases;
    const auto scaled = [](AudioBuffer x, double level) {
        for (auto& ch : x.channels) {
            for (double& v : ch) v *= level;
        }
        return x;
    };
    cases.push_back({"quiet", scaled(fixture(2000, 9), 0.01), {}});
    cases.push_back({"click and bass", scaled(fixture(3000, 21), 0.35),
                     {.ceiling_db = -1.0, .lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 8}});
    cases.push_back({"loud, revision 2", fixture(3000, 4), {.ceiling_db = -3.0, .oversample = 8, .processing_revision = 2}});
    for (unsigned seed = 0; seed < 12; ++seed) {
        cases.push_back({"noise " + std::to_string(seed), loud_noise(seed),
                         {.ceiling_db = -0.1, .oversample = 1, .fast_precision = true}});
    }
    {
        // One sample a hair above the ceiling whose single-precision copy reads below it: the
        // detector asks for (almost) nothing, the trim brings the sample under the ceiling.
        const float below = 0.9f;
        const LimiterSettings s{.ceiling_db = 20.0 * std::log10(static_cast<double>(below)), .oversample = 1,
                                .fast_precision = true};
        AudioBuffer x(2, 400);
        x[0][200] = std::pow(10.0, s.ceiling_db / 20.0) + 1e-9;
        cases.push_back({"hair above", std::move(x), s});
    }
    std::size_t trimmed_limited = 0, trimmed_unlimited = 0, untrimmed_limited = 0, unlimited = 0;
    for (const Case& c : cases) {
        const Limited want = whole_signal(c.x, c.settings);
        AudioBuffer plain = c.x, later = c.x;
        LimiterUndo plain_undo, later_undo;
        later_undo.reduction_later = true;
        const double returned = limit_song_in_place(plain, FS, c.settings, 333, &plain_undo);
        EXPECT_EQ(limit_song_in_place(later, FS, c.settings, 333, &later_undo), 0.0) << c.name;
        expect_same_audio(later, plain, c.name);
        ASSERT_EQ(later_undo.gain.size(), plain_undo.gain.size()) << c.name;
        for (std::size_t i = 0; i < plain_undo.gain.size(); ++i) {
            ASSERT_EQ(later_undo.gain[i], plain_undo.gain[i]) << c.name << " frame " << i;
        }
        EXPECT_EQ(later_undo.trim, plain_undo.trim) << c.name;
        EXPECT_EQ(later_undo.trim, want.trim) << c.name;
        EXPECT_EQ(later_undo.limited_frames, want.count_before_trim) << c.name;

        double expected = want.count_before_trim ? want.sum_before_trim / static_cast<double>(want.count_before_trim) : 0.0;
        if (want.trimmed) {
            expected = want.count_before_trim == 0 && want.trim >= 0.999 ? 0.0 : expected - 20.0 * std::log10(want.trim);
        }
        EXPECT_EQ(returned, expected) << c.name;
        EXPECT_EQ(recorded_reduction_db(later_undo), returned) << c.name;
        EXPECT_EQ(recorded_reduction_above_zero(later_undo), returned > 0.0) << c.name;
        if (want.trimmed) {
            ++(want.count_before_trim ? trimmed_limited : trimmed_unlimited);
        } else {
            ++(want.count_before_trim ? untrimmed_limited : unlimited);
        }
    }
    // Every side of the rules is met.
    EXPECT_GT(trimmed_limited, 0u);
    EXPECT_EQ(trimmed_unlimited, 1u);
    EXPECT_GT(untrimmed_limited, 0u);
    EXPECT_EQ(unlimited, 1u);
}

// The limiter's steps run as tasks on the piece pool in whatever order their inputs allow. On
// one thread (called from a piece task, where the pool runs everything on the caller) and from
// several callers at once (their tasks queued on one pool) the song, the undo record and the
// readings are those of the whole-signal limiter and the direct readings, bit for bit: blocks
// shorter than the reading's reach, blocks not dividing the song, one block for the song.
TEST(LimitSongInPlace, OneThreadAndCallersSideBySideGiveTheSameSong) {
    const LimiterSettings s{.ceiling_db = -1.0, .lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 8,
                            .processing_revision = 2};
    struct Case {
        std::size_t frames, block;
    };
    const Case cases[] = {{6000, 50}, {6000, 777}, {6000, 6000}, {20000, 4096}};
    struct Run {
        AudioBuffer audio;
        LimiterUndo undo;
        LimiterOutputReadings readings;
    };
    const auto run = [&s](const AudioBuffer& x, std::size_t block) {
        Run r{x, {}, {}};
        r.readings.loudness_start = 100;
        limit_song_in_place(r.audio, FS, s, block, &r.undo, &r.readings);
        return r;
    };
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.frames) + " frames, block " + std::to_string(c.block);
        const AudioBuffer x = fixture(c.frames, 17);
        const Limited want = whole_signal(x, s);
        ASSERT_FALSE(want.trimmed) << where;
        const TruePeakReadings want_peaks = true_peak_readings(want.audio, FS, 8);
        const GatedLoudness want_loudness = gated_integrated_loudness(want.audio, FS, 100);

        std::vector<Run> runs;
        runs.push_back(run(x, c.block));
        Run inline_run;
        const std::function<void()> on_a_piece[] = {[&] { inline_run = run(x, c.block); }};
        piece_pool().run_all(on_a_piece);
        runs.push_back(std::move(inline_run));
        std::vector<Run> side_by_side(3);
        std::vector<std::thread> callers;
        for (Run& r : side_by_side) callers.emplace_back([&r, &run, &x, &c] { r = run(x, c.block); });
        for (std::thread& t : callers) t.join();
        for (Run& r : side_by_side) runs.push_back(std::move(r));

        for (std::size_t k = 0; k < runs.size(); ++k) {
            const Run& r = runs[k];
            const std::string which = where + ", run " + std::to_string(k);
            expect_same_audio(r.audio, want.audio, which);
            ASSERT_TRUE(r.readings.taken) << which;
            EXPECT_EQ(r.readings.peaks.export_dbtp, want_peaks.export_dbtp) << which;
            EXPECT_EQ(r.readings.peaks.reconstruction_dbtp, want_peaks.reconstruction_dbtp) << which;
            ASSERT_TRUE(r.readings.loudness.has_value()) << which;
            EXPECT_EQ(r.readings.loudness->lufs, want_loudness.lufs) << which;
            EXPECT_EQ(r.readings.loudness->gated_blocks, want_loudness.gated_blocks) << which;
            EXPECT_EQ(r.undo.limited_frames, want.count_before_trim) << which;
            EXPECT_EQ(r.undo.trim, 1.0) << which;
            ASSERT_EQ(r.undo.gain.size(), runs[0].undo.gain.size()) << which;
            for (std::size_t i = 0; i < r.undo.gain.size(); ++i) {
                ASSERT_EQ(r.undo.gain[i], runs[0].undo.gain[i]) << which << " frame " << i;
            }
        }
        EXPECT_GT(want.count_before_trim, 0u) << where;
    }
}

// A run asked to undo the run before it first gives bit for bit what undo_limit_in_place and
// then the run give: the song, the record, the trim, the readings and the reduction, with and
// without a correction gain, after a run whose sample-peak trim acted and one whose trim did
// not, for blocks shorter than the detection's reach, blocks not dividing the song and one
// block. Without a record to undo, or with one of another length, it refuses.
TEST(LimitSongInPlace, AnUndoTakenFirstGivesTheUndoThenTheRun) {
    struct Case {
        std::string name;
        AudioBuffer x;
        LimiterSettings settings;
        bool trims;  // the first run's sample-peak trim acts
    };
    std::vector<Case> cases;
    cases.push_back({"true peaks", fixture(6000, 3),
                     {.ceiling_db = -1.0, .lookahead_ms = 2.5, .release_ms = 90.0, .oversample = 8,
                      .processing_revision = 2},
                     false});
    // Sample-peak detection on single-precision samples: the first seed whose trim acts.
    const LimiterSettings fast{.ceiling_db = -0.1, .oversample = 1, .fast_precision = true};
    for (unsigned seed = 0; seed < 12 && cases.size() == 1; ++seed) {
        AudioBuffer x = loud_noise(seed);
        if (whole_signal(x, fast).trimmed) cases.push_back({"noise " + std::to_string(seed), std::move(x), fast, true});
    }
    ASSERT_EQ(cases.size(), 2u);
    for (const Case& c : cases) {
        LimiterSettings lower = c.settings;
        lower.ceiling_db -= 0.3;
        for (const double gain : {1.0, 1.4}) {
            for (const std::size_t block : {std::size_t{50}, std::size_t{777}, c.x.frames()}) {
                const std::string where = c.name + ", gain " + std::to_string(gain) + ", block " + std::to_string(block);
                AudioBuffer want = c.x, got = c.x;
                LimiterUndo want_undo, got_undo;
                LimiterOutputReadings want_readings, got_readings;
                limit_song_in_place(want, FS, c.settings, block, &want_undo);
                limit_song_in_place(got, FS, c.settings, block, &got_undo);
                ASSERT_EQ(want_undo.trim != 1.0, c.trims) << where;
                undo_limit_in_place(want, want_undo, gain);
                const double want_reduction = limit_song_in_place(want, FS, lower, block, &want_undo, &want_readings);
                const double got_reduction =
                    limit_song_in_place(got, FS, lower, block, &got_undo, &got_readings, gain);
                expect_same_audio(got, want, where);
                EXPECT_EQ(got_reduction, want_reduction) << where;
                EXPECT_EQ(got_undo.trim, want_undo.trim) << where;
                EXPECT_EQ(got_undo.limited_frames, want_undo.limited_frames) << where;
                ASSERT_EQ(got_undo.gain.size(), want_undo.gain.size()) << where;
                for (std::size_t i = 0; i < want_undo.gain.size(); ++i) {
                    ASSERT_EQ(got_undo.gain[i], want_undo.gain[i]) << where << " frame " << i;
                }
                EXPECT_EQ(got_readings.taken, want_readings.taken) << where;
                if (want_readings.taken) {
                    EXPECT_EQ(got_readings.peaks.export_dbtp, want_readings.peaks.export_dbtp) << where;
                    EXPECT_EQ(got_readings.peaks.reconstruction_dbtp, want_readings.peaks.reconstruction_dbtp) << where;
                }
            }
        }
    }
    AudioBuffer song = fixture(1000, 2);
    EXPECT_THROW(limit_song_in_place(song, FS, fast, 100, nullptr, nullptr, 1.0), EngineError);
    LimiterUndo other;
    AudioBuffer longer = fixture(1200, 2);
    limit_song_in_place(longer, FS, fast, 100, &other);
    EXPECT_THROW(limit_song_in_place(song, FS, fast, 100, &other, nullptr, 1.0), EngineError);
}

}  // namespace limiter_song_test
}  // namespace velmar::dsp
