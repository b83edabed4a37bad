// Restoration quality: every repair tool on generated damage over generated music whose clean
// form is known, at strengths 0.25, 0.5, 0.75 and 1, beside ffmpeg's nearest filter run on the
// same file in the same run. Figures, not pass/fail.
//
//   restore-bench [seconds] [--only TEXT] [--no-ffmpeg] [--digest]
//
// Each tool runs through the repair dispatcher over the whole signal, as `repair` without a
// region runs it ("plain"), or as a main-source repair ("main": the enhanced variants). Columns:
//   error dB   change of the squared error against the clean music, whole signal (negative: better);
//              on clean music, the level of the change against the music
//   damage     what is left of the defect (see the case's line)
//   changed    share of samples the tool changed by more than 1e-6
//   x rt       seconds of audio per wall-clock second (ffmpeg: the whole process, file I/O included)
//   digest     with --digest, a hash of the repaired samples' bits (compare two builds for
//              bit-identical repairs)
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "child_run.h"
#include "io/audio_file.h"
#include "io/temp_file.h"
#include "restore/repair_region.h"
#include "restore_material.h"

namespace velmar::bench {
namespace {

constexpr int RATE = 44100;
constexpr double STRENGTHS[] = {0.25, 0.5, 0.75, 1.0};

bool show_digest = false;

// FNV-1a over the bits of every sample, channel after channel.
std::uint64_t digest_of(const AudioBuffer& y) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const auto& channel : y.channels) {
        for (const double v : channel) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            for (int b = 0; b < 8; ++b) h = (h ^ ((bits >> (8 * b)) & 0xffU)) * 0x100000001b3ULL;
        }
    }
    return h;
}

struct Tool {
    std::string label;
    std::function<restore::RepairParameters(double strength)> parameters;
};

struct Case {
    std::string name;
    std::string damage_meaning;
    AudioBuffer clean;
    Damaged damage;
    std::function<std::string(const AudioBuffer& out)> damage_left;
    std::vector<Tool> tools;
    std::vector<std::pair<std::string, std::string>> peers;  // label, ffmpeg -af text
};

std::string fixed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void print_row(const std::string& tool, const std::string& strength, double error_db, const std::string& left,
               double changed, double speed, const AudioBuffer* out = nullptr) {
    std::printf("  %-32s %8s %9.2f %-22s %8.3f %% %9.1f", tool.c_str(), strength.c_str(), error_db, left.c_str(),
                100.0 * changed, speed);
    if (show_digest && out != nullptr) std::printf("  %016" PRIx64, digest_of(*out));
    std::printf("\n");
    std::fflush(stdout);
}

// Error change against the clean music; with nothing damaged, the error's level against the music.
double error_db(const Case& c, const AudioBuffer& y) {
    const std::size_t n = c.clean.frames();
    if (!c.damage.starts.empty()) return error_change_db(c.clean, c.damage.audio, y, 0, n);
    double music = 0.0, error = 0.0;
    for (std::size_t ch = 0; ch < c.clean.channel_count(); ++ch) {
        for (std::size_t t = 0; t < n; ++t) {
            music += c.clean[ch][t] * c.clean[ch][t];
            error += (y[ch][t] - c.clean[ch][t]) * (y[ch][t] - c.clean[ch][t]);
        }
    }
    return 10.0 * std::log10(std::max(error, 1e-30) / std::max(music, 1e-30));
}

// Frames by which `y` lags `x` (-4096..4096): the largest cross-correlation of their channel sums
// over one second from the middle.
std::ptrdiff_t delay_of(const AudioBuffer& x, const AudioBuffer& y) {
    constexpr std::ptrdiff_t REACH = 4096;
    const auto n = static_cast<std::ptrdiff_t>(std::min(x.frames(), y.frames()));
    const std::ptrdiff_t from = n / 2 - RATE / 2;
    if (from < REACH || from + RATE + REACH > n) return 0;
    std::vector<double> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
    for (std::size_t c = 0; c < x.channel_count() && c < y.channel_count(); ++c) {
        for (std::ptrdiff_t t = 0; t < n; ++t) {
            a[static_cast<std::size_t>(t)] += x[c][static_cast<std::size_t>(t)];
            b[static_cast<std::size_t>(t)] += y[c][static_cast<std::size_t>(t)];
        }
    }
    std::ptrdiff_t best = 0;
    double best_score = -1e300;
    for (std::ptrdiff_t lag = -REACH; lag <= REACH; ++lag) {
        double score = 0.0;
        for (std::ptrdiff_t t = from; t < from + RATE; ++t) score += a[static_cast<std::size_t>(t)] * b[static_cast<std::size_t>(t + lag)];
        if (score > best_score) {
            best_score = score;
            best = lag;
        }
    }
    return best;
}

// ffmpeg's filter on the damaged audio, written and read back as 32-bit float WAV.
void run_peer(const Case& c, const std::string& label, const std::string& filter) {
    const io::TempFile in = io::TempFile::in_temp_folder("velmar_restore_bench_in_", ".wav");
    const io::TempFile out = io::TempFile::in_temp_folder("velmar_restore_bench_out_", ".wav");
    io::save_audio(in.path(), c.damage.audio, RATE, io::SampleFormat::FLOAT);
    const ChildRun run = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-y", "-i", in.path(), "-af", filter, "-c:a",
                                      "pcm_f32le", out.path()});
    if (!run.started) {
        std::printf("  %-28s not found on PATH\n", label.c_str());
        return;
    }
    if (!run.ok) {
        std::printf("  %-28s failed (%s)\n", label.c_str(), filter.c_str());
        return;
    }
    AudioBuffer y = io::load_audio(out.path()).audio;
    const std::size_t n = c.clean.frames();
    // Some filters delay their output (afftdn by a block): measure against the input's timing.
    const std::ptrdiff_t lag = delay_of(c.damage.audio, y);
    for (auto& channel : y.channels) {
        if (lag > 0) channel.erase(channel.begin(), channel.begin() + std::min<std::ptrdiff_t>(lag, static_cast<std::ptrdiff_t>(channel.size())));
        if (lag < 0) channel.insert(channel.begin(), static_cast<std::size_t>(-lag), 0.0);
        channel.resize(n, 0.0);
    }
    print_row(label + (lag != 0 ? " (" + std::to_string(lag) + " fr late)" : ""), "default", error_db(c, y), c.damage_left(y),
              changed_share(c.damage.audio, y, 0, n), static_cast<double>(n) / RATE / run.wall_sec);
}

void run_case(const Case& c, bool with_ffmpeg) {
    const std::size_t n = c.clean.frames();
    std::printf("\n%s: damage = %s; input %s\n", c.name.c_str(), c.damage_meaning.c_str(), c.damage_left(c.damage.audio).c_str());
    std::printf("  %-32s %8s %9s %-22s %10s %9s%s\n", "tool", "strength", "error dB", "damage left", "changed", "x rt",
                show_digest ? "  digest" : "");
    for (const Tool& tool : c.tools) {
        for (const double strength : STRENGTHS) {
            const restore::RepairParameters p = tool.parameters(strength);
            const auto a = std::chrono::steady_clock::now();
            const AudioBuffer y = restore::repair_region(c.damage.audio, RATE, 0, n, p);
            const auto b = std::chrono::steady_clock::now();
            const double wall = std::chrono::duration<double>(b - a).count();
            print_row(tool.label, fixed("%.2f", strength), error_db(c, y), c.damage_left(y),
                      changed_share(c.damage.audio, y, 0, n), static_cast<double>(n) / RATE / wall, &y);
        }
    }
    if (with_ffmpeg) {
        for (const auto& [label, filter] : c.peers) run_peer(c, label, filter);
    }
}

restore::RepairParameters with(double restore::RepairParameters::*amount, double strength, bool main_repair = false) {
    restore::RepairParameters p;
    p.*amount = strength;
    p.main_repair = main_repair;
    return p;
}

Tool plain_and(const std::string& label, double restore::RepairParameters::*amount, bool main_repair,
               std::function<void(restore::RepairParameters&)> extra = {}) {
    return {label, [amount, main_repair, extra](double s) {
                restore::RepairParameters p = with(amount, s, main_repair);
                if (extra) extra(p);
                return p;
            }};
}

// Energy of repaired - clean over the events, against that of damaged - clean, in dB.
std::string event_energy_left(const AudioBuffer& clean, const Damaged& d, const AudioBuffer& out) {
    double before = 0.0, after = 0.0;
    for (std::size_t e = 0; e < d.starts.size(); ++e) {
        for (std::size_t c = 0; c < clean.channel_count(); ++c) {
            for (std::size_t t = d.starts[e]; t < d.starts[e] + d.lengths[e]; ++t) {
                before += (d.audio[c][t] - clean[c][t]) * (d.audio[c][t] - clean[c][t]);
                after += (out[c][t] - clean[c][t]) * (out[c][t] - clean[c][t]);
            }
        }
    }
    return fixed("%.1f dB left", 10.0 * std::log10(std::max(after, 1e-30) / std::max(before, 1e-30)));
}

std::vector<Case> make_cases(double seconds) {
    const AudioBuffer music = make_restore_music({seconds, RATE, 1, -6.0, true});
    const AudioBuffer orchestral = make_restore_music({seconds, RATE, 1, -6.0, false});
    const AudioBuffer quiet = make_restore_music({seconds, RATE, 1, -30.0, true});
    const std::size_t n = music.frames();
    std::vector<Case> cases;
    using P = restore::RepairParameters;

    {
        // Nothing to remove: what each tool changes here it changes in the music.
        Case c{"clean music", "none (any change is the tool's own)", music, {music, {}, {}}, {}, {},
               {{"ffmpeg adeclick", "adeclick"}, {"ffmpeg adeclip", "adeclip"}, {"ffmpeg afftdn", "afftdn"}}};
        c.damage_left = [](const AudioBuffer&) { return std::string("-"); };
        c.tools = {plain_and("de-click (plain)", &P::de_click_amt, false), plain_and("de-click (main)", &P::de_click_amt, true),
                   plain_and("de-crackle (plain)", &P::de_crackle_amt, false),
                   plain_and("de-crackle (main)", &P::de_crackle_amt, true),
                   plain_and("de-clip (main, iterative)", &P::de_clip_amt, true, [](P& p) { p.clip_iterative = true; }),
                   plain_and("de-hum (plain)", &P::de_hum_amt, false), plain_and("de-hum (main)", &P::de_hum_amt, true),
                   plain_and("de-noise (plain)", &P::de_noise_amt, false), plain_and("de-noise (main)", &P::de_noise_amt, true),
                   plain_and("dropout", &P::dropout_amt, false), plain_and("de-ess", &P::de_ess_amt, false),
                   plain_and("de-plosive", &P::de_plosive_amt, false), plain_and("de-warble", &P::de_warble_amt, false)};
        cases.push_back(std::move(c));
    }
    for (const bool drums : {false, true}) {
        // As a user found it: clicks in orchestral music (no drum kit); then over drums, where
        // some clicks sit in the noise of a snare.
        const AudioBuffer& base = drums ? music : orchestral;
        Case c{drums ? "clicks over drums" : "clicks", "40 three-sample clicks of 0.2 to 0.6 (clicks left: residual peak above 0.1)",
               base, add_clicks(base, RATE, 40, 0.1 * seconds, 0.9 * seconds, 11), {}, {}, {{"ffmpeg adeclick", "adeclick"}}};
        c.damage_left = [clean = c.clean, d = c.damage](const AudioBuffer& y) {
            return std::to_string(events_left(clean, y, d, 0.1)) + " of " + std::to_string(d.starts.size()) + " left";
        };
        c.tools = {plain_and("de-click (plain)", &P::de_click_amt, false), plain_and("de-click (main)", &P::de_click_amt, true)};
        cases.push_back(std::move(c));
    }
    {
        Case c{"crackle", "300 ticks a second of 0.01 to 0.06 (ticks left: residual above 0.01)", music,
               add_crackle(music, RATE, 300.0, 12), {}, {}, {{"ffmpeg adeclick", "adeclick"}}};
        c.damage_left = [clean = c.clean, d = c.damage](const AudioBuffer& y) {
            return fixed("%.1f %% left", 100.0 * static_cast<double>(events_left(clean, y, d, 0.01)) /
                                             static_cast<double>(d.starts.size()));
        };
        c.tools = {plain_and("de-crackle (plain)", &P::de_crackle_amt, false),
                   plain_and("de-crackle (main)", &P::de_crackle_amt, true),
                   plain_and("de-click (plain)", &P::de_click_amt, false)};
        cases.push_back(std::move(c));
    }
    for (const double over : {2.0, 5.0, 9.0}) {
        AudioBuffer scaled;
        Damaged d = add_clipping(music, over, 0.9, scaled);
        std::size_t clipped = 0;
        for (const std::size_t l : d.lengths) clipped += l;
        Case c{fixed("clipping +%.0f dB into 0.9", over),
               fixed("%.0f clipped frames (damage: clipping error left over them)", static_cast<double>(clipped)), scaled,
               std::move(d), {}, {}, {{"ffmpeg adeclip", "adeclip"}}};
        c.damage_left = [clean = c.clean, d = c.damage](const AudioBuffer& y) { return event_energy_left(clean, d, y); };
        const double threshold_db = 20.0 * std::log10(0.9);
        const auto at = [threshold_db](P& p) { p.de_clip_threshold_db = threshold_db; };
        c.tools = {plain_and("de-clip (plain)", &P::de_clip_amt, false, at), plain_and("de-clip (main)", &P::de_clip_amt, true, at),
                   plain_and("de-clip (main, iterative)", &P::de_clip_amt, true, [at](P& p) {
                       at(p);
                       p.clip_iterative = true;
                   })};
        cases.push_back(std::move(c));
    }
    for (const double base : {50.0, 60.0}) {
        Case c{fixed("hum %.0f Hz", base), "harmonics 1-6 from -30 dBFS, 4 dB less each (hum left: level at them, dBFS)",
               music, add_hum(music, RATE, base, 6, -30.0), {}, {}, {}};
        c.damage_left = [clean = c.clean, base](const AudioBuffer& y) {
            return fixed("%.1f dBFS", hum_level_db(clean, y, RATE, base, 6));
        };
        std::string comb;
        for (int h = 1; h * base < 600.0; ++h) {
            comb += (comb.empty() ? "" : ",") + fixed("bandreject=f=%.0f:width_type=q:width=28", h * base);
        }
        c.peers = {{"ffmpeg bandreject comb", comb}};
        c.tools = {plain_and("de-hum (plain)", &P::de_hum_amt, false), plain_and("de-hum (main)", &P::de_hum_amt, true),
                   plain_and("de-hum (main, dynamic)", &P::de_hum_amt, true, [](P& p) { p.hum_dynamic = true; })};
        cases.push_back(std::move(c));
    }
    for (const double snr : {30.0, 20.0, 10.0}) {
        // afftdn twice: with its defaults, and told the noise level (its floor option, in dBFS).
        double power = 0.0;
        for (const auto& channel : music.channels) {
            for (const double v : channel) power += v * v;
        }
        const double noise_dbfs = 10.0 * std::log10(power / static_cast<double>(2 * music.frames())) - snr;
        Case c{fixed("noise at %.0f dB SNR", snr), "white noise (damage: SNR after, dB)", music, add_noise(music, snr, 13), {}, {},
               {{"ffmpeg afftdn", "afftdn"},
                {"ffmpeg afftdn nf=noise", fixed("afftdn=nf=%.0f", std::clamp(noise_dbfs, -80.0, -20.0))},
                {"ffmpeg anlmdn", "anlmdn"}}};
        c.damage_left = [clean = c.clean](const AudioBuffer& y) {
            double signal = 0.0, error = 0.0;
            for (std::size_t ch = 0; ch < clean.channel_count(); ++ch) {
                for (std::size_t t = 0; t < clean.frames(); ++t) {
                    signal += clean[ch][t] * clean[ch][t];
                    error += (y[ch][t] - clean[ch][t]) * (y[ch][t] - clean[ch][t]);
                }
            }
            return fixed("SNR %.1f dB", 10.0 * std::log10(signal / std::max(error, 1e-30)));
        };
        c.tools = {plain_and("de-noise (plain)", &P::de_noise_amt, false), plain_and("de-noise (main)", &P::de_noise_amt, true),
                   plain_and("de-noise (adaptive, multires)", &P::de_noise_amt, false, [](P& p) {
                       p.noise_adaptive = true;
                       p.noise_multires = true;
                   })};
        cases.push_back(std::move(c));
    }
    {
        Case c{"dropouts", "12 gaps of 2 to 20 ms (gaps left: still silent)", music, add_dropouts(music, RATE, 12, 14), {}, {}, {}};
        c.damage_left = [d = c.damage](const AudioBuffer& y) {
            std::size_t left = 0;
            for (std::size_t e = 0; e < d.starts.size(); ++e) {
                bool silent = true;
                for (std::size_t t = d.starts[e]; t < d.starts[e] + d.lengths[e] && silent; ++t) silent = std::abs(y[0][t]) < 1e-9;
                left += silent ? 1 : 0;
            }
            return std::to_string(left) + " of " + std::to_string(d.starts.size()) + " left";
        };
        c.tools = {plain_and("dropout", &P::dropout_amt, false)};
        cases.push_back(std::move(c));
    }
    {
        Case c{"sibilance", "esses: noise above 4.5 kHz peaking near 0.3 (damage: energy left over them)", music,
               add_sibilance(music, RATE, static_cast<std::size_t>(seconds * 1.2), 0.3, 15), {}, {},
               {{"ffmpeg deesser", "deesser"}}};
        c.damage_left = [clean = c.clean, d = c.damage](const AudioBuffer& y) { return event_energy_left(clean, d, y); };
        c.tools = {plain_and("de-ess", &P::de_ess_amt, false)};
        cases.push_back(std::move(c));
    }
    {
        // A pop is recognised by a low band far above the mids: quiet music under loud pops.
        Case c{"plosives", "50 to 80 Hz pops of 0.3 over the music 24 dB down (damage: energy left over them)", quiet,
               add_plosives(quiet, RATE, static_cast<std::size_t>(seconds * 0.8), 0.3, 16), {}, {}, {}};
        c.damage_left = [clean = c.clean, d = c.damage](const AudioBuffer& y) { return event_energy_left(clean, d, y); };
        c.tools = {plain_and("de-plosive", &P::de_plosive_amt, false)};
        cases.push_back(std::move(c));
    }
    {
        Case c{"warble", "wow 8 cents at 1.3 Hz + flutter 12 cents at 5.5 Hz (damage: pitch deviation, cents RMS)", music,
               add_warble(music, RATE, 8.0, 12.0), {}, {}, {}};
        c.damage_left = [clean = c.clean](const AudioBuffer& y) { return fixed("%.2f cents RMS", warble_cents_rms(clean, y, RATE)); };
        c.tools = {plain_and("de-warble", &P::de_warble_amt, false)};
        cases.push_back(std::move(c));
    }
    (void)n;
    return cases;
}

}  // namespace
}  // namespace velmar::bench

int main(int argc, char** argv) {
    using namespace velmar::bench;
    if (argc >= 5 && std::string(argv[1]) == "--run-measured") return run_measured(argv + 2);
    double seconds = 10.0;
    std::string only;
    bool with_ffmpeg = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--no-ffmpeg") {
            with_ffmpeg = false;
        } else if (arg == "--digest") {
            show_digest = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: restore-bench [SECONDS] [--only TEXT] [--no-ffmpeg] [--digest]\n"
                        "  SECONDS      length of the generated music (default 10)\n"
                        "  --only TEXT  run only the cases whose name contains TEXT\n"
                        "  --no-ffmpeg  leave out ffmpeg's filters\n"
                        "  --digest     add a hash of each repair's samples (compare two builds)\n");
            return 0;
        } else {
            char* end = nullptr;
            seconds = std::strtod(arg.c_str(), &end);
            if (arg.empty() || *end != '\0' || !(seconds >= 3.0 && seconds <= 600.0)) {
                std::fprintf(stderr, "restore-bench: '%s' is not a length in seconds (3 to 600); see --help\n", arg.c_str());
                return 2;
            }
        }
    }
    std::printf("restoration quality on %.0f s of generated music at %d Hz, peak -6 dBFS\n", seconds, RATE);
    for (const Case& c : make_cases(seconds)) {
        if (!only.empty() && c.name.find(only) == std::string::npos) continue;
        run_case(c, with_ffmpeg);
    }
    return 0;
}
