// Each repair tool on generated damage over generated music whose clean form is known (the
// material restore-bench measures): more strength removes at least as much of the damage as
// less, and music without the defect changes by less than a stated bound. The tools run through
// the repair dispatcher over the whole signal, as `repair` runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "restore/repair_region.h"
#include "restore_material.h"

namespace velmar::restore {
namespace restore_quality_test {

constexpr int RATE = 44100;
constexpr double STRENGTHS[] = {0.25, 0.5, 0.75, 1.0};

AudioBuffer repaired(const AudioBuffer& audio, const RepairParameters& p) {
    return repair_region(audio, RATE, 0, audio.frames(), p);
}

RepairParameters de_click_at(double strength, bool main_repair) {
    RepairParameters p;
    p.de_click_amt = strength;
    p.main_repair = main_repair;
    return p;
}

// Orchestral music as a user met the fault: no drum kit, the strings' bow grain under it.
const AudioBuffer& orchestra() {
    static const AudioBuffer music = bench::make_restore_music({4.0, RATE, 1, -6.0, false, true});
    return music;
}

// Level of the change a tool made, against the music, in dB.
double change_level_db(const AudioBuffer& music, const AudioBuffer& out) {
    double signal = 0.0, change = 0.0;
    for (std::size_t c = 0; c < music.channel_count(); ++c) {
        for (std::size_t t = 0; t < music.frames(); ++t) {
            signal += music[c][t] * music[c][t];
            change += (out[c][t] - music[c][t]) * (out[c][t] - music[c][t]);
        }
    }
    return 10.0 * std::log10(std::max(change, 1e-300) / signal);
}

// Sixteen three-sample clicks of 0.15 to 0.6 between 0.5 and 3.5 s, as in the report that found the
// full strength worse than 0.3 (0.3 left a few clicks; full strength left more and rebuilt long
// stretches of the music around the bow grain).
TEST(DeClickQuality, FullStrengthBeatsAWeakOneOnClicksInOrchestralMusic) {
    const bench::Damaged clicks = bench::add_clicks(orchestra(), RATE, 16, 0.5, 3.5, 11, 0.15, 0.6);
    const std::size_t n = orchestra().frames();
    for (const bool main_repair : {false, true}) {
        SCOPED_TRACE(main_repair ? "main repair" : "plain repair");
        const AudioBuffer weak = repaired(clicks.audio, de_click_at(0.3, main_repair));
        const AudioBuffer full = repaired(clicks.audio, de_click_at(1.0, main_repair));
        EXPECT_GT(bench::events_left(orchestra(), weak, clicks, 0.1), 0u) << "0.3 leaves some clicks, as reported";
        EXPECT_LT(bench::error_change_db(orchestra(), clicks.audio, full, 0, n),
                  bench::error_change_db(orchestra(), clicks.audio, weak, 0, n));
        for (const double left : bench::event_residual_peaks(orchestra(), full, clicks)) EXPECT_LE(left, 0.1);
        EXPECT_LT(bench::changed_share(clicks.audio, full, 0, n), 0.01);
    }
}

TEST(DeClickQuality, MoreStrengthNeverLeavesMoreClicks) {
    for (const bool drums : {false, true}) {
        SCOPED_TRACE(drums ? "over drums" : "orchestral");
        const AudioBuffer music = drums ? bench::make_restore_music({4.0, RATE, 2, -6.0, true, true}) : orchestra();
        const bench::Damaged clicks = bench::add_clicks(music, RATE, 16, 0.5, 3.5, 12);
        std::size_t previous = clicks.starts.size() + 1;
        for (const double strength : STRENGTHS) {
            const std::size_t left = bench::events_left(music, repaired(clicks.audio, de_click_at(strength, false)), clicks, 0.1);
            EXPECT_LE(left, previous) << strength;
            previous = left;
        }
    }
}

// On music without clicks only a click's neighbourhood may change: at full strength, under
// 0.1 % of the samples, with or without drums.
TEST(DeClickQuality, MusicWithoutClicksIsAlmostUntouchedAtFullStrength) {
    for (const bool drums : {false, true}) {
        const AudioBuffer music = drums ? bench::make_restore_music({4.0, RATE, 3, -6.0, true, true}) : orchestra();
        for (const bool main_repair : {false, true}) {
            const AudioBuffer out = repaired(music, de_click_at(1.0, main_repair));
            EXPECT_LT(bench::changed_share(music, out, 0, music.frames()), 0.001) << drums << main_repair;
        }
    }
}

// One tool on one defect: how much of it is left (smaller is better) at a strength, and how much
// the tool changes the same music without the defect.
struct ToolCase {
    std::string name;
    std::function<RepairParameters(double strength)> parameters;
    std::function<double(const AudioBuffer& out)> damage_left;
    const AudioBuffer* music;  // without the defect
    const bench::Damaged* damaged;
    double clean_change_limit_db;  // the change on clean music at full strength stays below this
};

RepairParameters amount(double RepairParameters::*field, double strength, bool main_repair = false) {
    RepairParameters p;
    p.*field = strength;
    p.main_repair = main_repair;
    return p;
}

TEST(RestoreQuality, MoreStrengthRemovesAtLeastAsMuchAndCleanMusicStaysWithinItsBound) {
    const AudioBuffer& music = orchestra();
    const std::size_t n = music.frames();
    // Quiet music for the plosives: a pop is recognised by a low band far above the mids.
    AudioBuffer quiet = music;
    for (auto& channel : quiet.channels) {
        for (double& v : channel) v *= 0.06;
    }
    // A pause in the music, where what de-noise leaves of the noise can be read directly.
    AudioBuffer paused = music;
    for (auto& channel : paused.channels) std::fill(channel.begin() + 2 * RATE, channel.begin() + 3 * RATE, 0.0);

    const bench::Damaged crackle = bench::add_crackle(music, RATE, 300.0, 12);
    AudioBuffer hot;
    const bench::Damaged clipped = bench::add_clipping(music, 5.0, 0.9, hot);
    const bench::Damaged hum = bench::add_hum(music, RATE, 60.0, 6, -30.0);
    const bench::Damaged noise = bench::add_noise(paused, 20.0, 13);
    const bench::Damaged dropouts = bench::add_dropouts(music, RATE, 8, 14);
    const bench::Damaged esses = bench::add_sibilance(music, RATE, 6, 0.3, 15);
    const bench::Damaged pops = bench::add_plosives(quiet, RATE, 4, 0.3, 16);

    const auto energy_left = [](const AudioBuffer& clean, const bench::Damaged& d) {
        return [&clean, &d](const AudioBuffer& out) {
            double left = 0.0;
            for (std::size_t e = 0; e < d.starts.size(); ++e) {
                for (std::size_t c = 0; c < clean.channel_count(); ++c) {
                    for (std::size_t t = d.starts[e]; t < d.starts[e] + d.lengths[e]; ++t) {
                        left += (out[c][t] - clean[c][t]) * (out[c][t] - clean[c][t]);
                    }
                }
            }
            return left;
        };
    };
    const double clip_level = 0.9;
    const std::vector<ToolCase> cases = {
        {"de-crackle (main)", [](double s) { return amount(&RepairParameters::de_crackle_amt, s, true); },
         [&](const AudioBuffer& out) { return static_cast<double>(bench::events_left(music, out, crackle, 0.01)); }, &music,
         &crackle, -20.0},
        {"de-clip (main, iterative)",
         [&](double s) {
             RepairParameters p = amount(&RepairParameters::de_clip_amt, s, true);
             p.clip_iterative = true;
             p.de_clip_threshold_db = 20.0 * std::log10(clip_level);
             return p;
         },
         // Samples still flat at the clip level.
         [&](const AudioBuffer& out) {
             double flat = 0.0;
             for (const auto& channel : out.channels) {
                 for (const double v : channel) flat += std::abs(std::abs(v) - clip_level) < 1e-12 ? 1.0 : 0.0;
             }
             return flat;
         },
         &music, &clipped, -200.0},
        {"de-hum (main)", [](double s) { return amount(&RepairParameters::de_hum_amt, s, true); },
         [&](const AudioBuffer& out) { return bench::hum_level_db(music, out, RATE, 60.0, 6); }, &music, &hum, -200.0},
        {"de-noise (main)", [](double s) { return amount(&RepairParameters::de_noise_amt, s, true); },
         // The noise left in the pause.
         [&](const AudioBuffer& out) {
             double left = 0.0;
             for (const auto& channel : out.channels) {
                 for (std::size_t t = 2 * RATE + 4096; t < 3 * RATE - 4096; ++t) left += channel[t] * channel[t];
             }
             return left;
         },
         &music, &noise, -12.0},
        {"dropout", [](double s) { return amount(&RepairParameters::dropout_amt, s); },
         // Gaps still silent.
         [&](const AudioBuffer& out) {
             double silent = 0.0;
             for (std::size_t e = 0; e < dropouts.starts.size(); ++e) {
                 bool quiet = true;
                 for (std::size_t t = dropouts.starts[e]; t < dropouts.starts[e] + dropouts.lengths[e] && quiet; ++t) {
                     quiet = std::abs(out[0][t]) < 1e-9 && std::abs(out[1][t]) < 1e-9;
                 }
                 silent += quiet ? 1.0 : 0.0;
             }
             return silent;
         },
         &music, &dropouts, -200.0},
        {"de-ess", [](double s) { return amount(&RepairParameters::de_ess_amt, s); }, energy_left(music, esses), &music, &esses,
         -20.0},
        {"de-plosive", [](double s) { return amount(&RepairParameters::de_plosive_amt, s); }, energy_left(quiet, pops), &quiet,
         &pops, -200.0},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double untreated = c.damage_left(c.damaged->audio);
        double previous = untreated;
        for (const double strength : STRENGTHS) {
            const double left = c.damage_left(repaired(c.damaged->audio, c.parameters(strength)));
            EXPECT_LE(left, previous + 1e-9 * std::abs(previous)) << strength;
            previous = left;
        }
        EXPECT_LT(previous, untreated) << "full strength removes some of the defect";
        EXPECT_LT(change_level_db(*c.music, repaired(*c.music, c.parameters(1.0))), c.clean_change_limit_db);
    }
    (void)n;
}

// Squared error against the clean audio over the samples a defect touched.
double error_over_events(const AudioBuffer& clean, const bench::Damaged& d, const AudioBuffer& out) {
    double sum = 0.0;
    for (std::size_t e = 0; e < d.starts.size(); ++e) {
        for (std::size_t c = 0; c < clean.channel_count(); ++c) {
            for (std::size_t t = d.starts[e]; t < d.starts[e] + d.lengths[e]; ++t) {
                sum += (out[c][t] - clean[c][t]) * (out[c][t] - clean[c][t]);
            }
        }
    }
    return sum;
}

// Music with drums driven 5 and 9 dB into a 0.9 ceiling. In a main repair the rebuilt tops may
// rise to twice the ceiling; across long runs whose edges carry a snare's or hi-hat's steep
// slope, the cubic used to overshoot the truth by more than the clipping cut, so that strength
// 1 left more error than 0.5. Each strength must now leave less error over the clipped samples
// than the one below it, and music that never reaches the ceiling is not touched at all.
TEST(DeClipQuality, MoreStrengthLeavesLessClippingErrorInAMainRepair) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 1, -6.0, true, true});
    const double ceiling = 0.9;
    const std::pair<double, bool> cases[] = {{5.0, false}, {5.0, true}, {9.0, false}};
    for (const auto& [over_db, iterative] : cases) {
        AudioBuffer hot;
        const bench::Damaged clipped = bench::add_clipping(music, over_db, ceiling, hot);
        {
            SCOPED_TRACE(testing::Message() << "+" << over_db << " dB, iterative " << iterative);
            double previous = error_over_events(hot, clipped, clipped.audio);
            const double untreated = previous;
            for (const double strength : STRENGTHS) {
                RepairParameters p = amount(&RepairParameters::de_clip_amt, strength, true);
                p.de_clip_threshold_db = 20.0 * std::log10(ceiling);
                p.clip_iterative = iterative;
                const double left = error_over_events(hot, clipped, repaired(clipped.audio, p));
                EXPECT_LT(left, previous) << strength;
                previous = left;
            }
            EXPECT_LT(previous, 0.8 * untreated) << "full strength removes at least a fifth of the error";
        }
    }
    RepairParameters full = amount(&RepairParameters::de_clip_amt, 1.0, true);
    full.de_clip_threshold_db = 20.0 * std::log10(ceiling);
    EXPECT_EQ(bench::changed_share(music, repaired(music, full), 0, music.frames()), 0.0)
        << "music peaking at 0.5 has nothing clipped";
}

// Clipping 2 dB over a 0.9 ceiling leaves short runs whose edges barely slope. A main repair's
// bound from the edge slopes then sat under the ceiling, so the rebuild kept the flat top: the
// main repair rebuilt fewer runs than a plain one and ended further from the clean music at every
// strength. It now rebuilds every run the plain repair does, and below full strength ends within
// 0.1 dB of it or closer (at full strength a few rebuilt tops still rise past the truth here).
TEST(DeClipQuality, AMainRepairDoesAtLeastWhatAPlainOneDoesOnLightClipping) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 1, -6.0, true, true});
    AudioBuffer hot;
    const bench::Damaged clipped = bench::add_clipping(music, 2.0, 0.9, hot);
    ASSERT_FALSE(clipped.starts.empty());
    for (const double strength : STRENGTHS) {
        SCOPED_TRACE(strength);
        AudioBuffer outs[2];
        for (const bool main_repair : {false, true}) {
            RepairParameters p = amount(&RepairParameters::de_clip_amt, strength, main_repair);
            p.de_clip_threshold_db = 20.0 * std::log10(0.9);
            outs[main_repair ? 1 : 0] = repaired(clipped.audio, p);
        }
        const std::size_t n = hot.frames();
        EXPECT_GE(bench::changed_share(clipped.audio, outs[1], 0, n), bench::changed_share(clipped.audio, outs[0], 0, n));
        if (strength < 1.0) {
            EXPECT_LE(error_over_events(hot, clipped, outs[1]), 1.0233 * error_over_events(hot, clipped, outs[0]));
        }
    }
}

// Wow (8 cents at 1.3 Hz) and flutter (12 cents at 5.5 Hz). The pitch moves by a cent or two
// from one analysis frame to the next, under one 5-cent step of the shift search; read in whole
// steps, the trajectory wandered so far that strength 1 left three times the warble it was
// given. Each strength must now leave no more warble than the one below it, full strength at
// most 60 % of it, and music played steadily (its own vibrato is left in the clean reference)
// gains less than 4 cents RMS of pitch deviation.
TEST(DeWarbleQuality, MoreStrengthLeavesLessWarbleAndSteadyMusicKeepsItsPitch) {
    const AudioBuffer& music = orchestra();
    const bench::Damaged warbled = bench::add_warble(music, RATE, 8.0, 12.0);
    const double untreated = bench::warble_cents_rms(music, warbled.audio, RATE);
    double previous = untreated;
    for (const double strength : STRENGTHS) {
        const double left =
            bench::warble_cents_rms(music, repaired(warbled.audio, amount(&RepairParameters::de_warble_amt, strength)), RATE);
        EXPECT_LE(left, previous) << strength;
        previous = left;
    }
    EXPECT_LT(previous, 0.6 * untreated);
    const double steady = bench::warble_cents_rms(music, repaired(music, amount(&RepairParameters::de_warble_amt, 1.0)), RATE);
    EXPECT_LT(steady, 4.0);
}

// 60 Hz hum with harmonics 1 to 6 (from -30 dBFS, 4 dB less each) under music with drums: the
// kick drum's energy around 50 to 60 Hz hides the fundamental's line, while harmonics 2 to 6
// stand out plainly. A main repair used to find no family and notch nothing at any strength.
// More strength must now leave no more hum than less, full strength at least 6 dB less than
// the input held, and the same music without hum passes untouched.
TEST(DeHumQuality, AMainRepairFindsSixtyHertzHumUnderADrumKit) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 1, -6.0, true, true});
    const bench::Damaged hum = bench::add_hum(music, RATE, 60.0, 6, -30.0);
    const double untreated = bench::hum_level_db(music, hum.audio, RATE, 60.0, 6);
    double previous = untreated;
    for (const double strength : STRENGTHS) {
        const double left =
            bench::hum_level_db(music, repaired(hum.audio, amount(&RepairParameters::de_hum_amt, strength, true)), RATE, 60.0, 6);
        EXPECT_LE(left, previous) << strength;
        previous = left;
    }
    EXPECT_LT(previous, untreated - 6.0);
    const AudioBuffer out = repaired(music, amount(&RepairParameters::de_hum_amt, 1.0, true));
    EXPECT_EQ(bench::changed_share(music, out, 0, music.frames()), 0.0);
}

// 50 Hz hum with harmonics 1 to 6 under music with drums: the kick drum's tail falls to 45 Hz,
// inside the band of the 50 Hz notch, and the notches of the upper harmonics take the notes
// beside them. Blended in fully, the notches took more music out than hum, and full strength
// ended further from the clean music than half (-1.6 against -3.6 dB over 10 s). Every strength
// must now end closer to the clean music than the input, full strength at least 1 dB closer
// than half, and full strength must still take at least 6 dB of the hum out. The kick on every
// beat also holds a line of its own at 50 Hz, and an even average over a second took it out
// with the hum, so that full strength ended further from the clean music than three quarters
// (-5.7 against -6.4 dB here): no strength may now end further from it than the one below.
TEST(DeHumQuality, FullStrengthTakesLessMusicThanHalfWithFiftyHertzHumUnderDrums) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 1, -6.0, true, true});
    const bench::Damaged hum = bench::add_hum(music, RATE, 50.0, 6, -30.0);
    const std::size_t n = music.frames();
    double half = 0.0;
    double full = 0.0;
    AudioBuffer out;
    for (const double strength : STRENGTHS) {
        out = repaired(hum.audio, amount(&RepairParameters::de_hum_amt, strength, true));
        const double change = bench::error_change_db(music, hum.audio, out, 0, n);
        EXPECT_LT(change, -1.0) << strength;
        EXPECT_LE(change, full + 0.01) << strength;
        if (strength == 0.5) half = change;
        full = change;
    }
    EXPECT_LT(full, half - 1.0);
    EXPECT_LT(bench::hum_level_db(music, out, RATE, 50.0, 6), bench::hum_level_db(music, hum.audio, RATE, 50.0, 6) - 6.0);
}

// Hum at 50 and 60 Hz (harmonics 1 to 6 from -30 dBFS, 4 dB less each) under music with drums.
// A plain repair blends each notch in by the strength, and a notch blended in by d into a band
// holding hum H and music M leaves (1 - d)^2 H + d^2 M: past d = H / (H + M) it takes more music
// than hum. The kick drum's tail and the notes beside the harmonics hold that much, so full
// strength ended further from the clean music than half (50 Hz: -1.3 against -3.4 dB, 60 Hz:
// -2.6 against -3.0 at 0.75). No strength may now end further from it than the one below, and
// full strength still takes at least 3 dB of the hum out (the notches now stop where they would
// take more music than hum, so less hum goes than the full notches took).
TEST(DeHumQuality, APlainRepairNeverEndsFurtherFromTheCleanMusicAtMoreStrength) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 1, -6.0, true, true});
    const std::size_t n = music.frames();
    for (const double base : {50.0, 60.0}) {
        SCOPED_TRACE(base);
        const bench::Damaged hum = bench::add_hum(music, RATE, base, 6, -30.0);
        double previous = 0.0;
        AudioBuffer out;
        for (const double strength : STRENGTHS) {
            out = repaired(hum.audio, amount(&RepairParameters::de_hum_amt, strength));
            const double change = bench::error_change_db(music, hum.audio, out, 0, n);
            EXPECT_LE(change, previous + 0.01) << strength;
            previous = change;
        }
        EXPECT_LT(bench::hum_level_db(music, out, RATE, base, 6), bench::hum_level_db(music, hum.audio, RATE, base, 6) - 3.0);
    }
}

// De-noise over white noise 30 and 20 dB under the music: every strength ends closer to the
// clean music than the noisy input, more strength no further than less, and music without
// added noise changes by less than -30 dB.
void expect_de_noise_leaves_music_near_the_clean(bool main_repair) {
    const AudioBuffer& music = orchestra();
    const std::size_t n = music.frames();
    for (const double snr_db : {30.0, 20.0}) {
        SCOPED_TRACE(snr_db);
        const bench::Damaged noisy = bench::add_noise(music, snr_db, 13);
        double previous = 0.0;
        for (const double strength : STRENGTHS) {
            const AudioBuffer out = repaired(noisy.audio, amount(&RepairParameters::de_noise_amt, strength, main_repair));
            const double change = bench::error_change_db(music, noisy.audio, out, 0, n);
            EXPECT_LT(change, main_repair ? -0.5 : -0.3) << strength;
            EXPECT_LE(change, previous + 0.1) << strength;
            previous = change;
        }
    }
    EXPECT_LT(change_level_db(music, repaired(music, amount(&RepairParameters::de_noise_amt, 1.0, main_repair))), -30.0);
}

// Estimated from the audio itself, the noise floor of a bin the music never leaves was the
// music's own quietest level, tens of dB above the noise, and a main repair's de-noise took the
// music out with it: every strength ended further from the clean music than the noisy input was.
TEST(DeNoiseQuality, AMainRepairLeavesMusicNearTheCleanAtHighSignalToNoise) {
    expect_de_noise_leaves_music_near_the_clean(true);
}

// A plain repair's de-noise averaged each bin's gain with its neighbours', so a partial between
// noise-only bins lost up to 4 dB: at 30 dB SNR it ended 1.6 to 5 dB further from the clean
// music than the noisy input, the more so the stronger.
TEST(DeNoiseQuality, APlainRepairLeavesMusicNearTheCleanAtHighSignalToNoise) {
    expect_de_noise_leaves_music_near_the_clean(false);
}

// The adaptive and multi-resolution reduction averaged each bin's gain with its neighbours' as the
// plain one did, so a partial between noise-only bins lost its level, and its tracked floor crept
// up into music that never left a bin (any frame under four times the floor pulled it higher):
// at 30 dB SNR over 10 s it ended up to 0.9 dB further from the clean music than the noisy
// input, and even over 3 s more strength ended further from the clean than less. A nearly clean
// signal must never be made worse: every strength now ends at least 1 dB closer to the clean
// music, and more strength no further from it than less.
TEST(DeNoiseQuality, AdaptiveMultiResolutionRepairNeverMakesNearlyCleanMusicWorse) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 1, -6.0, true, true});
    const std::size_t n = music.frames();
    for (const double snr_db : {30.0, 20.0}) {
        const bench::Damaged noisy = bench::add_noise(music, snr_db, 13);
        double previous = 0.0;
        for (const double strength : STRENGTHS) {
            RepairParameters p = amount(&RepairParameters::de_noise_amt, strength);
            p.noise_adaptive = true;
            p.noise_multires = true;
            const double change = bench::error_change_db(music, noisy.audio, repaired(noisy.audio, p), 0, n);
            EXPECT_LT(change, -1.0) << snr_db << " dB SNR, strength " << strength;
            EXPECT_LE(change, previous + 0.02) << snr_db << " dB SNR, strength " << strength;
            previous = change;
        }
    }
}

// Surface crackle (300 ticks a second of 0.01 to 0.06) over music with drums. The detection
// threshold used to fall with strength below the top band's own mean level, so that cymbals and
// bow noise counted as crackle: 43 % to 97 % of the samples of clean music changed, and a main
// repair's rebuild of "spikes" took the music's grain apart, ending further from the clean music
// the stronger it was. Now clean music changes in under 1 % of its samples at full strength,
// and in a main repair more strength leaves no more ticks than less and never ends further from
// the clean music than the crackled input.
TEST(DeCrackleQuality, CleanMusicKeepsItsTopBandAndMoreStrengthLeavesFewerTicks) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 4, -6.0, true, true});
    const std::size_t n = music.frames();
    for (const bool main_repair : {false, true}) {
        const AudioBuffer out = repaired(music, amount(&RepairParameters::de_crackle_amt, 1.0, main_repair));
        EXPECT_LT(bench::changed_share(music, out, 0, n), 0.01) << main_repair;
    }
    const bench::Damaged crackle = bench::add_crackle(music, RATE, 300.0, 12);
    std::size_t previous = crackle.starts.size();
    for (const double strength : STRENGTHS) {
        const AudioBuffer out = repaired(crackle.audio, amount(&RepairParameters::de_crackle_amt, strength, true));
        const std::size_t left = bench::events_left(music, out, crackle, 0.01);
        EXPECT_LE(left, previous) << strength;
        EXPECT_LT(bench::error_change_db(music, crackle.audio, out, 0, n), 0.0) << strength;
        previous = left;
    }
    EXPECT_LT(previous, crackle.starts.size());
}

// Dense surface crackle (300 ticks a second of 0.01 to 0.06) over music with drums, as the bench
// measures it. A main repair rebuilt only the ticks the top band also showed standing four
// times above its own 2 ms mean, and the crackle lifts that mean itself: a fifth of the ticks
// passed, full strength left 87 % of them and ended only 0.5 dB closer to the clean music here,
// and it ended further from it than half strength (-0.9 dB), rebuilding a snare's attack and a
// bright tone's corners as ticks. The ticks that stand alone among the sample residuals around
// them are rebuilt now: full strength leaves under 80 % of them and ends at least 1.5 dB closer
// to the clean music, and no strength ends further from it than the one below.
TEST(DeCrackleQuality, AMainRepairRebuildsTheTicksOfDenseCrackle) {
    const AudioBuffer music = bench::make_restore_music({3.0, RATE, 1, -6.0, true, true});
    const bench::Damaged crackle = bench::add_crackle(music, RATE, 300.0, 12);
    const std::size_t n = music.frames();
    double previous = 0.0;
    AudioBuffer out;
    for (const double strength : STRENGTHS) {
        out = repaired(crackle.audio, amount(&RepairParameters::de_crackle_amt, strength, true));
        const double change = bench::error_change_db(music, crackle.audio, out, 0, n);
        EXPECT_LE(change, previous + 0.02) << strength;
        previous = change;
    }
    EXPECT_LT(bench::events_left(music, out, crackle, 0.01), (crackle.starts.size() * 4) / 5);
    EXPECT_LT(previous, -1.5);
}

}  // namespace restore_quality_test
}  // namespace velmar::restore
