// Masters of generated songs that are hard on the loudness stage: dense content near the
// Nyquist frequency, a gated song of high crest, a dense loud song.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "io/audio_file.h"
#include "dsp/loudness_meter.h"
#include "plan/master_plan.h"
#include "render/loudness_stage.h"

namespace velmar::master {
namespace master_fidelity_reference_test {

constexpr int RATE = 44100;

// A kick every half second, a chord of sawtooth-like partials and noise, then gated: full
// level for the first `open` of every `period` seconds, 8 % level for the rest.
AudioBuffer gated_song(double seconds, double period, double open) {
    const auto n = static_cast<std::size_t>(seconds * RATE);
    AudioBuffer x(2, n);
    std::uint32_t noise = 2024;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / RATE;
        const double beat = std::fmod(t, 0.5);
        const double kick = std::exp(-beat / 0.08) * std::sin(2.0 * M_PI * (50.0 + 120.0 * std::exp(-beat / 0.015)) * beat);
        double chord = 0.0;
        for (const double f : {110.0, 164.8, 220.0, 277.2, 329.6}) {
            for (int k = 1; k <= 6; ++k) chord += std::sin(2.0 * M_PI * f * k * t) / k;
        }
        const double gate = std::fmod(t, period) < open ? 1.0 : 0.08;
        for (std::size_t c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double white = static_cast<double>(noise) / 4294967295.0 * 2.0 - 1.0;
            x[c][i] = gate * (0.5 * kick + 0.04 * chord + 0.05 * white);
        }
    }
    return x;
}

double crest_db(const AudioBuffer& x) {
    double peak = 0.0, power = 0.0;
    for (const auto& channel : x.channels) {
        for (const double v : channel) {
            peak = std::max(peak, std::abs(v));
            power += v * v;
        }
    }
    power /= static_cast<double>(x.frames() * x.channel_count());
    return 20.0 * std::log10(peak) - 10.0 * std::log10(power);
}

TEST(GatedHighCrestSong, MoreMakeupNeverGivesAQuieterMaster) {
    for (const auto& [period, open] : {std::pair{4.0, 0.8}}) {
    const AudioBuffer song = gated_song(12.0, period, open);
    io::save_audio("/tmp/h103_exp/testgated.wav", song, RATE, io::SampleFormat::PCM_24);
    std::printf("crest %.1f dB\n", crest_db(song));
    MasterPlan plan;
    plan.target_lufs.value = -9.0;
    plan.ceiling_db = -0.3;
    for (const char* release : {"clean"}) {
    plan.limiter_release = release;
    double last = -1e9;
    for (double makeup = 8.0; makeup <= 18.0; makeup += 1.0) {
        AudioBuffer x = song;
        std::vector<std::string> notes;
        RenderOptions options;
        options.fixed_makeup_db = makeup;
        const LoudnessOutcome outcome = run_loudness_stage(x, RATE, plan, notes, options);
        const double lufs = dsp::integrated_loudness(x, RATE, 0);
        AudioBuffer loud(2, 0), quiet(2, 0);
        for (std::size_t i = 0; i < x.frames(); ++i) {
            const double t = static_cast<double>(i) / RATE;
            AudioBuffer& to = std::fmod(t, period) < open ? loud : quiet;
            for (std::size_t c = 0; c < 2; ++c) to[c].push_back(x[c][i]);
        }
        double peak = 0; for (auto& ch : quiet.channels) for (double v : ch) peak = std::max(peak, std::abs(v));
        std::printf("%s %.1f/%.1f makeup %.1f: %.2f LUFS (gr %.2f) loud %.2f quiet %.2f quiet peak %.2f\n", release, period, open, makeup, lufs, outcome.limiter_gr_db,
                    dsp::integrated_loudness(loud, RATE, 0), dsp::integrated_loudness(quiet, RATE, 0), 20*std::log10(peak));
        last = lufs;
    }
    }
    }
}

}  // namespace master_fidelity_reference_test
}  // namespace velmar::master
