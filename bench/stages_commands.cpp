// Whole commands as a user runs them, each `velmar-engine` run its own process on the song
// written as a 24-bit WAV, so its wall time, processor time and peak resident memory are the
// program's own: analyze first, then (after the master and serve stages) verify-export and
// repair, and ffmpeg's two-pass loudness normalisation and its ebur128 meter on the same file
// for scale. Each adds its line to the command table printed at the end of the run. The thread
// scaling table runs master and analyze pinned to 1, 2, 4 and 8 processors beside loudnorm.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <map>

#include "child_run.h"
#include "io/audio_file.h"
#include "io/temp_file.h"
#include "stage.h"
#include "text/json_text.h"

namespace velmar::bench {
namespace {

// The song as a 24-bit WAV, shared by every command stage. It is made (empty) by the parent when
// the stages are listed, so it is removed when the run ends; the first stage that needs it
// writes it, and later children find it written.
std::shared_ptr<io::TempFile> song_file;

const std::string& song_wav(const AudioBuffer& audio, int rate) {
    std::ifstream probe(song_file->path(), std::ios::binary | std::ios::ate);
    if (!probe || probe.tellg() <= 0) io::save_audio(song_file->path(), audio, rate);
    return song_file->path();
}

void make_song_file() {
    if (!song_file) song_file = std::make_shared<io::TempFile>(io::TempFile::in_temp_folder("velmar_bench_song_", ".wav"));
}

void add_row(const std::string& name, const ChildRun& run) {
    add_table_row(name, run.ok, run.wall_sec, run.cpu_sec, run.peak_bytes);
}

void analyze_stage(const AudioBuffer& audio, int rate) {
    const std::string& wav = song_wav(audio, rate);
    const ChildRun ffmpeg =
        run_program({"ffmpeg", "-nostdin", "-hide_banner", "-i", wav, "-af", "loudnorm=print_format=json", "-f", "null", "-"});
    const ChildRun engine = run_program({VELMAR_ENGINE_PATH, "analyze", wav});
    add_row("analyze", engine);
    if (!engine.ok) throw std::runtime_error("velmar-engine analyze failed");
    const double decoded_mb = static_cast<double>(audio.frames() * audio.channel_count() * sizeof(double)) / 1048576.0;
    std::printf("  decoded song %.0f MB; peak %.2f x song (goal <= 3.0 once the song is long enough for a second lane) + %.0f MB\n", decoded_mb,
                static_cast<double>(engine.peak_bytes) / 1048576.0 / decoded_mb,
                static_cast<double>(engine.peak_bytes) / 1048576.0 - decoded_mb);
    if (ffmpeg.ok) {
        std::printf("  ffmpeg loudnorm analysis pass %.3f s (%.2f cpu s), %.0f MB peak; analyze = %.2f x its wall time\n",
                    ffmpeg.wall_sec, ffmpeg.cpu_sec, static_cast<double>(ffmpeg.peak_bytes) / 1048576.0,
                    engine.wall_sec / ffmpeg.wall_sec);
    } else {
        std::printf("  ffmpeg loudnorm pass not available\n");
    }
    report_instead(engine.wall_sec, engine.cpu_sec, engine.peak_bytes);
}

// Runs an engine command on the song and reports it as the stage's figures.
void engine_stage(const std::string& table_name, std::vector<std::string> args) {
    const ChildRun engine = run_program(args);
    add_row(table_name, engine);
    if (!engine.ok) throw std::runtime_error("velmar-engine " + args[1] + " failed");
    report_instead(engine.wall_sec, engine.cpu_sec, engine.peak_bytes);
}

// The JSON block loudnorm prints at the end of its measuring pass.
text::Json loudnorm_measurement(const std::string& log_path) {
    std::ifstream in(log_path);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = log.rfind('{');
    const auto close = log.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    try {
        return text::parse_json(log.substr(open, close - open + 1));
    } catch (const std::exception&) {
        return {};
    }
}

// loudnorm's two passes (measure, then render linearly with the measured values) on `wav` to
// -14 LUFS / -1 dBTP as a 24-bit WAV: both runs' figures, the measuring pass alone beside.
struct LoudnormRuns {
    ChildRun measure;
    ChildRun two_pass;
};

LoudnormRuns loudnorm_two_pass(const std::string& wav, int rate) {
    const std::string log = wav + ".ffmpeg.log";
    const std::string rendered = wav + ".ffmpeg.wav";
    const std::string target = "I=-14:TP=-1:LRA=11";
    LoudnormRuns runs;
    runs.measure = run_program(
        {"ffmpeg", "-nostdin", "-hide_banner", "-i", wav, "-af", "loudnorm=" + target + ":print_format=json", "-f", "null", "-"},
        log);
    runs.two_pass = runs.measure;
    if (!runs.measure.started) {
        std::remove(log.c_str());
        return runs;
    }
    const text::Json measured = loudnorm_measurement(log);
    std::remove(log.c_str());
    std::string second;
    try {
        const auto value = [&measured](const char* key) { return measured.at(key).get<std::string>(); };
        second = "loudnorm=" + target + ":measured_I=" + value("input_i") + ":measured_TP=" + value("input_tp") +
                 ":measured_LRA=" + value("input_lra") + ":measured_thresh=" + value("input_thresh") +
                 ":offset=" + value("target_offset") + ":linear=true";
    } catch (const std::exception&) {
        second.clear();  // no usable measurement: the pair is reported as failed
    }
    if (runs.measure.ok && !second.empty()) {
        const ChildRun render = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-y", "-i", wav, "-af", second, "-ar",
                                             std::to_string(rate), "-c:a", "pcm_s24le", rendered});
        std::remove(rendered.c_str());
        runs.two_pass.ok = render.ok;
        runs.two_pass.wall_sec += render.wall_sec;
        runs.two_pass.cpu_sec += render.cpu_sec;
        runs.two_pass.peak_bytes = std::max(runs.two_pass.peak_bytes, render.peak_bytes);
    } else {
        runs.two_pass.ok = false;
    }
    return runs;
}

// ffmpeg on the same WAV: loudnorm's documented two-pass use (measure, then render linearly with
// the measured values) to -14 LUFS / -1 dBTP as a 24-bit WAV, and the ebur128 meter with true peak.
void ffmpeg_stage(const AudioBuffer& audio, int rate) {
    const std::string& wav = song_wav(audio, rate);
    const LoudnormRuns loudnorm = loudnorm_two_pass(wav, rate);
    if (!loudnorm.measure.started) {
        add_table_row("ffmpeg", false, 0.0, 0.0, 0, "not found on PATH: no loudnorm or ebur128 lines");
        std::printf("  ffmpeg not found on PATH\n");
        return;
    }
    const ChildRun& two_pass = loudnorm.two_pass;
    add_row("ffmpeg loudnorm, two passes (measure + render)", two_pass);
    add_row("ffmpeg ebur128 meter (peak=true)",
            run_program({"ffmpeg", "-nostdin", "-hide_banner", "-i", wav, "-af", "ebur128=peak=true", "-f", "null", "-"}));
    std::printf("  figures in the command table at the end; this row is the two-pass loudnorm\n");
    if (two_pass.ok) report_instead(two_pass.wall_sec, two_pass.cpu_sec, two_pass.peak_bytes);
}

// The machine's load averages as /proc/loadavg gives them (figures read under load are only
// comparable beside it).
std::string load_text() {
    std::ifstream in("/proc/loadavg");
    double one = 0.0, five = 0.0, fifteen = 0.0;
    if (!(in >> one >> five >> fifteen)) return "load unknown";
    char text[64];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", one, five, fifteen);
    return text;
}

double median_of(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Runs `args` with the calling thread (and so the program it starts) on `cpus` only.
ChildRun run_on(const std::vector<int>& cpus, const std::vector<std::string>& args) {
    cpu_set_t previous;
    CPU_ZERO(&previous);
    sched_getaffinity(0, sizeof previous, &previous);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    const ChildRun run = run_program(args);
    sched_setaffinity(0, sizeof previous, &previous);
    return run;
}

}  // namespace

int run_thread_scaling(const AudioBuffer& song, int rate, int rounds) {
    make_song_file();
    const std::string& wav = song_wav(song, rate);
    const std::string out = wav + ".master.wav";
    const double seconds = static_cast<double>(song.frames()) / rate;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    std::vector<std::size_t> counts;
    for (const std::size_t n : {1, 2, 4, 8})
        if (n <= cpus.size()) counts.push_back(n);

    std::printf("thread scaling: %.0f s song, %d rounds alternating, medians; %zu processors allowed; %s\n", seconds,
                rounds, cpus.size(), load_text().c_str());
    std::map<std::size_t, std::vector<double>> master_wall, master_cpu, analyze_wall, analyze_cpu;
    std::vector<double> two_pass_wall, pass_wall;
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        for (const std::size_t n : counts) {
            const std::vector<int> use(cpus.begin(), cpus.begin() + static_cast<std::ptrdiff_t>(n));
            const ChildRun master = run_on(use, {VELMAR_ENGINE_PATH, "master", wav, out});
            const ChildRun analyze = run_on(use, {VELMAR_ENGINE_PATH, "analyze", wav});
            failed = failed || !master.ok || !analyze.ok;
            master_wall[n].push_back(master.wall_sec);
            master_cpu[n].push_back(master.cpu_sec);
            analyze_wall[n].push_back(analyze.wall_sec);
            analyze_cpu[n].push_back(analyze.cpu_sec);
        }
        const LoudnormRuns loudnorm = loudnorm_two_pass(wav, rate);
        if (loudnorm.two_pass.ok) {
            two_pass_wall.push_back(loudnorm.two_pass.wall_sec);
            pass_wall.push_back(loudnorm.measure.wall_sec);
        }
    }
    std::remove(out.c_str());
    const bool have_ffmpeg = !two_pass_wall.empty();
    const double two_pass = median_of(two_pass_wall);
    const double pass = median_of(pass_wall);
    std::printf("%8s %12s %10s %9s %10s %12s %10s %9s %10s\n", "threads", "master wall", "master cpu", "speed-up",
                "/ 2-pass", "analyze wall", "analyze cpu", "speed-up", "/ 1 pass");
    const double master_one = median_of(master_wall[counts.front()]);
    const double analyze_one = median_of(analyze_wall[counts.front()]);
    for (const std::size_t n : counts) {
        const double mw = median_of(master_wall[n]);
        const double aw = median_of(analyze_wall[n]);
        char master_ratio[32] = "-";
        char analyze_ratio[32] = "-";
        if (have_ffmpeg) {
            std::snprintf(master_ratio, sizeof master_ratio, "%.3f", mw / two_pass);
            std::snprintf(analyze_ratio, sizeof analyze_ratio, "%.3f", aw / pass);
        }
        std::printf("%8zu %10.3f s %8.2f s %8.2fx %10s %10.3f s %8.2f s %8.2fx %10s\n", n, mw, median_of(master_cpu[n]),
                    master_one / mw, master_ratio, aw, median_of(analyze_cpu[n]), analyze_one / aw, analyze_ratio);
    }
    if (have_ffmpeg) {
        std::printf("ffmpeg loudnorm two passes %.3f s, its analysis pass %.3f s (all processors)\n", two_pass, pass);
    } else {
        std::printf("ffmpeg loudnorm not available: no ratios\n");
    }
    std::printf("%s\n", load_text().c_str());
    return failed ? 1 : 0;
}

void add_command_stages(std::vector<Stage>& stages) {
    make_song_file();
    stages.push_back({"analyze command (engine process, 24-bit WAV)", analyze_stage});
}

void add_late_command_stages(std::vector<Stage>& stages) {
    make_song_file();
    auto repaired = std::make_shared<io::TempFile>(io::TempFile::in_temp_folder("velmar_bench_repaired_", ".wav"));
    stages.push_back({"verify-export command (engine process)", [](const AudioBuffer& audio, int rate) {
                          engine_stage("verify-export", {VELMAR_ENGINE_PATH, "verify-export", song_wav(audio, rate),
                                                         "--ceiling-db", "-1"});
                      }});
    stages.push_back({"repair command --de-noise 0.8 (engine process)",
                      [repaired](const AudioBuffer& audio, int rate) {
                          engine_stage("repair --de-noise 0.8 (whole file)",
                                       {VELMAR_ENGINE_PATH, "repair", song_wav(audio, rate), repaired->path(),
                                        "--de-noise", "0.8"});
                      }});
    stages.push_back({"ffmpeg commands on the same WAV (table)", ffmpeg_stage});
}

}  // namespace velmar::bench
