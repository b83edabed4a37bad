// Whole commands as a user runs them, each `velmar-engine` run its own process on the song
// written as a 24-bit WAV, so its wall time, processor time and peak resident memory are the
// program's own: analyze first, then (after the master and serve stages) verify-export and
// repair, and ffmpeg's two-pass loudness normalisation and its ebur128 meter on the same file
// for scale. Each adds its line to the command table printed at the end of the run.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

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
    std::printf("  decoded song %.0f MB; peak %.2f x song + %.0f MB\n", decoded_mb,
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

// ffmpeg on the same WAV: loudnorm's documented two-pass use (measure, then render linearly with
// the measured values) to -14 LUFS / -1 dBTP as a 24-bit WAV, and the ebur128 meter with true peak.
void ffmpeg_stage(const AudioBuffer& audio, int rate) {
    const std::string& wav = song_wav(audio, rate);
    const std::string log = wav + ".ffmpeg.log";
    const std::string rendered = wav + ".ffmpeg.wav";
    const std::string target = "I=-14:TP=-1:LRA=11";
    const ChildRun measure = run_program(
        {"ffmpeg", "-nostdin", "-hide_banner", "-i", wav, "-af", "loudnorm=" + target + ":print_format=json", "-f", "null", "-"},
        log);
    if (!measure.started) {
        std::remove(log.c_str());
        add_table_row("ffmpeg", false, 0.0, 0.0, 0, "not found on PATH: no loudnorm or ebur128 lines");
        std::printf("  ffmpeg not found on PATH\n");
        return;
    }
    ChildRun two_pass = measure;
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
    if (measure.ok && !second.empty()) {
        const ChildRun render = run_program({"ffmpeg", "-nostdin", "-hide_banner", "-y", "-i", wav, "-af", second, "-ar",
                                             std::to_string(rate), "-c:a", "pcm_s24le", rendered});
        std::remove(rendered.c_str());
        two_pass.ok = render.ok;
        two_pass.wall_sec += render.wall_sec;
        two_pass.cpu_sec += render.cpu_sec;
        two_pass.peak_bytes = std::max(two_pass.peak_bytes, render.peak_bytes);
    } else {
        two_pass.ok = false;
    }
    add_row("ffmpeg loudnorm, two passes (measure + render)", two_pass);
    add_row("ffmpeg ebur128 meter (peak=true)",
            run_program({"ffmpeg", "-nostdin", "-hide_banner", "-i", wav, "-af", "ebur128=peak=true", "-f", "null", "-"}));
    std::printf("  figures in the command table at the end; this row is the two-pass loudnorm\n");
    if (two_pass.ok) report_instead(two_pass.wall_sec, two_pass.cpu_sec, two_pass.peak_bytes);
}

}  // namespace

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
