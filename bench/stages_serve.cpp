// The render worker as the application uses it: one `velmar-engine serve` process, a cold
// render of the song, the same request again (answered from the finished render: goal at most
// 5 % of the cold render), then a render that changes only the loudness target (the decoded
// input and the checkpoint after segment 3 are reused: goal at most half a cold render of that
// request, in a fresh worker, and no more than the loudness stage's own time plus the write,
// both measured here in process). The worker's peak memory includes its caches. A second
// worker repeats the pair with the song's analysis in every request, as the application sends it.
// Each resumed render's file is compared byte for byte with the cold render of its request.
// A second stage takes the same measures for the loudest targets (from streaming) and for a
// change from a loud target to a quiet one.
//
// The target change and the in-process stage are each timed LOUDNESS_SAMPLES times, one after
// the other in turn (the target goes back to streaming, untimed, between the worker's samples),
// the cold cd render as many times, and the rows give the median of each: a single pair, taken
// seconds apart on a machine other work shares, swings by more than the margin the goal leaves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/source_analysis.h"
#include "cli/command_line.h"
#include "io/audio_file.h"
#include "plan/master_plan.h"
#include "render/render_cache.h"
#include "render/render_chain.h"
#include "stage.h"
#include "text/json_text.h"

extern char** environ;

namespace velmar::bench {
namespace {

class WorkerChild {
public:
    bool start() {
        int in_pipe[2];
        int out_pipe[2];
        if (::pipe2(in_pipe, O_CLOEXEC) != 0) return false;
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // VELMAR_BENCH_ENGINE names another engine program to time (a build before a change).
        const char* other = std::getenv("VELMAR_BENCH_ENGINE");
        std::string program = other != nullptr && *other != '\0' ? other : VELMAR_ENGINE_PATH;
        std::string command = "serve";
        char* argv[] = {program.data(), command.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        in_ = in_pipe[1];
        out_ = out_pipe[0];
        ::signal(SIGPIPE, SIG_IGN);
        return spawned == 0 && !line().empty();
    }

    // Sends one request and returns the seconds until its reply, negative when it failed.
    double timed(const text::Json& request) {
        const std::string text = text::dump_json(request, text::NonFinitePolicy::Write) + "\n";
        const double cpu_before = worker_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1.0;
        last_reply_ = line();
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        last_cpu_sec_ = worker_cpu_seconds() - cpu_before;
        if (last_reply_.empty() || last_reply_.find("\"error\"") != std::string::npos) return -1.0;
        return sec;
    }

    const std::string& last_reply() const { return last_reply_; }
    // Processor time the worker spent on the last request (all its threads), seconds.
    double last_cpu_sec() const { return last_cpu_sec_; }

    // Closes the input and returns the worker's peak memory in MiB. Read from the worker's own
    // high-water mark while it idles: the rusage figure would never read below this bench's
    // memory, which Linux carries into a program started from it.
    double finish() {
        double peak_mib = 0.0;
        std::ifstream status_file("/proc/" + std::to_string(pid_) + "/status");
        std::string entry;
        while (std::getline(status_file, entry)) {
            if (entry.rfind("VmHWM:", 0) == 0) peak_mib = static_cast<double>(std::stoull(entry.substr(6))) / 1024.0;
        }
        ::close(in_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(out_);
        return peak_mib;
    }

private:
    // User and system time of the worker so far, from /proc (0 where it cannot be read).
    double worker_cpu_seconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text;
        std::getline(stat, text);
        const auto name_end = text.rfind(')');
        if (name_end == std::string::npos) return 0.0;
        std::istringstream fields(text.substr(name_end + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // After the name: state is field 3, utime field 14, stime field 15.
        for (int index = 3; index <= 15 && (fields >> field); ++index) {
            if (index == 14) utime = std::stoull(field);
            if (index == 15) stime = std::stoull(field);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

    std::string line() {
        while (true) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string text = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return text;
            }
            char buffer[65536];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return {};
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
    std::string last_reply_;
    double last_cpu_sec_ = 0.0;
};

void print_row(const char* name, double audio_sec, double sec) {
    if (sec < 0.0) {
        std::printf("  %-42s failed\n", name);
        return;
    }
    std::printf("  %-42s %8.3f s  %10.1f x real time\n", name, sec, audio_sec / sec);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The loudness stage's own time on the song rendered to segment 3 with the plan of `target`,
// and the time to write its result as a 24-bit file into `dir` (both in this process).
struct LoudnessShare {
    double loudness_sec = -1.0;
    double write_sec = -1.0;
    double loudness_cpu_sec = -1.0;  // processor time of the stage (all threads of this process)
};

// Processor time of this process so far (all threads), seconds.
double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The song rendered to segment 3 with the plan of `target`, kept in a cache of this process, so
// that the stage can be timed on it again and again.
class InProcessStage {
public:
    InProcessStage(const AudioBuffer& song, int rate, const std::string& target)
        : rate_(rate), cache_(std::int64_t{1} << 40) {
        text::Json record = cli::option_defaults("master");
        record["target"] = target;
        plan_ = master::plan_master(master::analyze(song, rate), record);
        cache_.bind_input(text::Json("bench song"), song.frames());
        options_.reach_target = true;
        master::process(song, rate, plan_, &cache_, nullptr, options_);
        fingerprint_ = master::cumulative_fingerprints(plan_)[2];
    }

    // One timing of the stage on a copy of the checkpoint and of the write of its result.
    LoudnessShare sample(const std::filesystem::path& dir) {
        LoudnessShare share;
        std::optional<master::RenderCheckpoint> checkpoint = cache_.get(3, fingerprint_);
        if (!checkpoint) return share;
        std::vector<std::string> notes;
        const double cpu_before = process_cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        master::run_loudness_stage(checkpoint->audio, rate_, plan_, notes, options_);
        share.loudness_sec = seconds_since(start);
        share.loudness_cpu_sec = process_cpu_seconds() - cpu_before;
        start = std::chrono::steady_clock::now();
        io::save_audio((dir / "share.wav").string(), checkpoint->audio, rate_, io::SampleFormat::PCM_24);
        share.write_sec = seconds_since(start);
        return share;
    }

private:
    int rate_;
    master::MasterPlan plan_;
    master::RenderCache cache_;
    master::RenderOptions options_;
    std::string fingerprint_;
};

// Timings of the target change and of the in-process stage, each timed this many times in turn.
constexpr std::size_t LOUDNESS_SAMPLES = 3;

// The middle value (the lower of the two middle ones for an even count); -1 when any failed.
double median_timing(std::vector<double> values) {
    if (values.empty() || std::any_of(values.begin(), values.end(), [](double v) { return !(v > 0.0); })) return -1.0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

// Whether two files hold the same bytes (false when either cannot be read).
bool same_file_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second) return false;
    const std::string one((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    const std::string two((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
    return one == two;
}

void print_same(const char* name, bool ran, const std::filesystem::path& a, const std::filesystem::path& b) {
    if (ran) std::printf("  %-42s %8s\n", name, same_file_bytes(a, b) ? "yes" : "NO");
}

void print_ratio(const char* name, double part, double whole, const char* goal) {
    if (part > 0.0 && whole > 0.0) std::printf("  %-42s %8.3f  (goal %s)\n", name, part / whole, goal);
}

// A loudness-only change measured on a worker that holds a cold render of the song at
// `request`'s target: the change to `target` timed LOUDNESS_SAMPLES times in turn with the stage
// in this process (the worker goes back to the request's target, untimed, between samples), and
// the cold render of `target` as many times, each in a fresh worker.
struct TargetChange {
    double loudness_only = -1.0;
    double loudness_only_cpu = -1.0;
    double cold = -1.0;
    LoudnessShare share;
    std::vector<double> loudness_only_runs, stage_runs, cold_runs;
    bool same_bytes = false;
};

TargetChange measure_target_change(WorkerChild& worker, text::Json request, int& id, const AudioBuffer& song,
                                   int rate, const std::filesystem::path& dir, const std::string& target) {
    const std::string from = request.at("target").get<std::string>();
    TargetChange change;
    InProcessStage in_process(song, rate, target);
    std::vector<double> loudness_only_cpu_runs, stage_cpu_runs, write_runs;
    std::vector<std::filesystem::path> loudness_only_files;
    for (std::size_t i = 0; i < LOUDNESS_SAMPLES; ++i) {
        if (i > 0) {
            request["id"] = id++;
            request["output"] = (dir / (target + "-back" + std::to_string(i) + ".wav")).string();
            request["target"] = from;
            if (worker.timed(request) < 0.0) change.loudness_only_runs.push_back(-1.0);
        }
        request["id"] = id++;
        loudness_only_files.push_back(dir / (target + "-change" + std::to_string(i) + ".wav"));
        request["output"] = loudness_only_files.back().string();
        request["target"] = target;
        change.loudness_only_runs.push_back(worker.timed(request));
        loudness_only_cpu_runs.push_back(worker.last_cpu_sec());
        const LoudnessShare one = in_process.sample(dir);
        change.stage_runs.push_back(one.loudness_sec);
        stage_cpu_runs.push_back(one.loudness_cpu_sec);
        write_runs.push_back(one.write_sec);
    }
    change.loudness_only = median_timing(change.loudness_only_runs);
    change.loudness_only_cpu = median_timing(loudness_only_cpu_runs);
    change.share.loudness_sec = median_timing(change.stage_runs);
    change.share.loudness_cpu_sec = median_timing(stage_cpu_runs);
    change.share.write_sec = median_timing(write_runs);

    // The loudness-only request rendered cold, each time in a worker of its own, as many times as
    // the target change, so that the ratio of the two holds a median over a median.
    const std::filesystem::path cold_file = dir / (target + "-cold0.wav");
    for (std::size_t i = 0; i < LOUDNESS_SAMPLES; ++i) {
        WorkerChild fresh;
        if (!fresh.start()) {
            change.cold_runs.push_back(-1.0);
            continue;
        }
        const std::string output = (dir / (target + "-cold" + std::to_string(i) + ".wav")).string();
        change.cold_runs.push_back(fresh.timed({{"input", request.at("input")}, {"output", output}, {"id", 1}, {"target", target}}));
        fresh.finish();
    }
    change.cold = median_timing(change.cold_runs);
    // A resumed render is only worth having when it writes the cold render's bytes.
    if (change.loudness_only > 0.0 && change.cold > 0.0) {
        change.same_bytes = true;
        for (const std::filesystem::path& file : loudness_only_files)
            change.same_bytes = change.same_bytes && same_file_bytes(file, cold_file);
    }
    return change;
}

// The rows of one target change: its timings, both ratios against their goals, and whether its
// files hold the cold render's bytes.
void print_target_change(const TargetChange& change, double audio_sec, const std::string& from,
                         const std::string& target) {
    const std::string pair = from + " -> " + target;
    print_row(("serve, target " + pair).c_str(), audio_sec, change.loudness_only);
    if (change.loudness_only > 0.0) {
        std::printf("  %-42s %8.3f .. %.3f s  (median of %zu, in turn with the in-process stage)\n", "",
                    *std::min_element(change.loudness_only_runs.begin(), change.loudness_only_runs.end()),
                    *std::max_element(change.loudness_only_runs.begin(), change.loudness_only_runs.end()),
                    LOUDNESS_SAMPLES);
    }
    print_row(("serve, cold render (" + target + "), fresh worker").c_str(), audio_sec, change.cold);
    if (change.cold > 0.0) {
        std::printf("  %-42s %8.3f .. %.3f s  (median of %zu, a fresh worker each)\n", "",
                    *std::min_element(change.cold_runs.begin(), change.cold_runs.end()),
                    *std::max_element(change.cold_runs.begin(), change.cold_runs.end()), LOUDNESS_SAMPLES);
    }
    print_ratio((pair + " / cold " + target).c_str(), change.loudness_only, change.cold, "<= 0.50");
    const LoudnessShare& share = change.share;
    if (share.loudness_sec > 0.0 && share.write_sec > 0.0) {
        std::printf("  %-42s %8.3f s  (in process, %.2f processor-s; %.3f .. %.3f s)\n",
                    ("loudness stage (" + target + ") on segment 3").c_str(), share.loudness_sec,
                    share.loudness_cpu_sec, *std::min_element(change.stage_runs.begin(), change.stage_runs.end()),
                    *std::max_element(change.stage_runs.begin(), change.stage_runs.end()));
        if (change.cold > 0.0) {
            std::printf("  %-42s %8.3f  (of the cold %s render)\n", "loudness stage share",
                        share.loudness_sec / change.cold, target.c_str());
        }
        std::printf("  %-42s %8.3f s  (in process, 24-bit)\n", "write of the master", share.write_sec);
        print_ratio((pair + " / (loudness stage + write)").c_str(), change.loudness_only,
                    share.loudness_sec + share.write_sec, "<= 1.0");
    }
    if (change.loudness_only > 0.0 && change.cold > 0.0) {
        std::printf("  %-42s %8s\n", ("same bytes: " + pair + " and cold " + target).c_str(),
                    change.same_bytes ? "yes" : "NO");
    }
}

void serve_stage(const AudioBuffer& song, int rate) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar_bench_serve_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "song.wav").string();
    io::save_audio(input, song, rate);
    const double audio_sec = static_cast<double>(song.frames()) / rate;

    WorkerChild worker;
    if (!worker.start()) {
        std::printf("  %-42s failed to start\n", "serve");
        std::filesystem::remove_all(dir);
        return;
    }
    text::Json request = {{"input", input}, {"output", (dir / "a.wav").string()}, {"id", 1}, {"target", "streaming"}};
    const double cold = worker.timed(request);
    std::string analysis;
    if (cold > 0.0) analysis = text::dump_json(text::parse_json(worker.last_reply()).at("before"), text::NonFinitePolicy::Write);
    // The application names a new file for every render.
    request["id"] = 2;
    request["output"] = (dir / "b.wav").string();
    const double repeat = worker.timed(request);
    int id = 3;
    const TargetChange cd = measure_target_change(worker, request, id, song, rate, dir, "cd");
    request["id"] = id++;
    request["output"] = (dir / "d.wav").string();
    request["target"] = "cd";
    request["width_pct"] = 120.0;
    const double width = worker.timed(request);
    const double peak_mib = worker.finish();

    print_row("serve, cold render (streaming)", audio_sec, cold);
    print_row("serve, the same request again", audio_sec, repeat);
    print_target_change(cd, audio_sec, "streaming", "cd");
    print_row("serve, the width changed (from segment 2)", audio_sec, width);
    print_ratio("same request again / cold", repeat, cold, "<= 0.05");
    print_same("same bytes: the repeat and the cold render", repeat > 0.0 && cold > 0.0, dir / "b.wav",
               dir / "a.wav");
    std::printf("  %-42s %8.1f MiB\n", "serve worker peak memory", peak_mib);
    const auto peak_bytes = static_cast<std::size_t>(peak_mib * 1048576.0);
    add_table_row("serve, worker re-render (loudness target only)", cd.loudness_only > 0.0, cd.loudness_only,
                  cd.loudness_only_cpu, peak_bytes);

    // As the application renders: its own analysis of the song comes with every request.
    WorkerChild app_like;
    if (!analysis.empty() && app_like.start()) {
        text::Json with_analysis = {
            {"input", input}, {"output", (dir / "f.wav").string()}, {"id", 1}, {"analysis_json", analysis}};
        const double cold_given = app_like.timed(with_analysis);
        with_analysis["target"] = "cd";
        with_analysis["output"] = (dir / "g.wav").string();
        const double loudness_given = app_like.timed(with_analysis);
        app_like.finish();
        print_row("serve + analysis given, cold render", audio_sec, cold_given);
        print_row("serve + analysis given, streaming -> cd", audio_sec, loudness_given);
        print_same("same bytes: analysis given, cd and cold cd", loudness_given > 0.0 && cd.cold > 0.0,
                   dir / "g.wav", dir / "cd-cold0.wav");
    }
    std::filesystem::remove_all(dir);
    // The stage row shows the cold render with the worker's peak, and the stage is not repeated.
    if (cold > 0.0) report_instead(cold, -1.0, peak_bytes);
}

// The loudest targets cost the loudness stage the most corrections: each is reached from
// streaming and from the other, on one worker that rendered the song cold at streaming.
void serve_loud_targets_stage(const AudioBuffer& song, int rate) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmar_bench_serve_loud_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "song.wav").string();
    io::save_audio(input, song, rate);
    const double audio_sec = static_cast<double>(song.frames()) / rate;
    WorkerChild worker;
    text::Json request = {{"input", input}, {"output", (dir / "a.wav").string()}, {"id", 1}, {"target", "streaming"}};
    const double cold = worker.start() ? worker.timed(request) : -1.0;
    if (cold < 0.0) {
        std::printf("  %-42s failed\n", "serve, loud targets");
        std::filesystem::remove_all(dir);
        return;
    }
    int id = 2;
    const struct {
        const char* from;
        const char* to;
    } pairs[] = {{"streaming", "club"}, {"streaming", "ultra"}, {"club", "apple"}};
    for (const auto& pair : pairs) {
        request["target"] = pair.from;
        request["id"] = id++;
        request["output"] = (dir / (std::string(pair.from) + "-start.wav")).string();
        worker.timed(request);
        const TargetChange change = measure_target_change(worker, request, id, song, rate, dir, pair.to);
        print_target_change(change, audio_sec, pair.from, pair.to);
    }
    const double peak_mib = worker.finish();
    std::filesystem::remove_all(dir);
    // As for the stage above: its row shows the worker's cold render, and it is not repeated.
    report_instead(cold, -1.0, static_cast<std::size_t>(peak_mib * 1048576.0));
}

}  // namespace

void add_serve_stages(std::vector<Stage>& stages) {
    stages.push_back({"serve command (cold render; lines above)", serve_stage});
    stages.push_back({"serve, loud targets and back (lines above)", serve_loud_targets_stage});
}

}  // namespace velmar::bench
