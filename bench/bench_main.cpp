// Times each heavy stage on a generated stereo song (4 minutes unless given) and prints
// x real time (audio seconds processed per wall-clock second), the processor time of all its
// threads and the stage's peak memory. Figures, not pass/fail.
//
//   velmar-bench [seconds] [--digest] [--only TEXT] [--in-process]
//   velmar-bench [seconds] --threads [ROUNDS]   (master and analyze at 1, 2, 4, 8 processors)
//
// Every stage runs in a child process forked from a parent that holds only the song, so its
// peak resident memory (song included) and its speed do not depend on the stages before it.
// It runs twice there: the first figures include mapping every page it uses for the first
// time; the second ("again") reuse the memory the first run freed, as in a longer chain.
// --digest adds a hash of what each stage produced (compare two builds for bit-identical
// results); --only runs the stages whose name contains TEXT; --in-process runs every stage in
// this process (no peak column). A run that includes the whole-command stages (`--only command`
// runs just those) ends with one table of them beside ffmpeg on the same file.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_run.h"
#include "core/memory_policy.h"
#include "demo_song.h"
#include "stage.h"

namespace velmar::bench {
namespace {

bool digest_enabled = false;
std::uint64_t digest = 0xcbf29ce484222325ULL;
std::size_t noted = 0;
double wall_override = -1.0;
double cpu_override = -1.0;
std::size_t peak_override = 0;

void fold_bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        digest = (digest ^ word) * 0x100000001b3ULL;
        digest ^= digest >> 29;
    }
    for (; i < size; ++i) digest = (digest ^ bytes[i]) * 0x100000001b3ULL;
    ++noted;
}

}  // namespace

void note(std::span<const double> values) {
    if (!digest_enabled) return;
    const std::uint64_t size = values.size();
    fold_bytes(&size, sizeof size);
    fold_bytes(values.data(), values.size_bytes());
}

void note(const std::vector<double>& values) { note(std::span<const double>(values)); }

void note(const AudioBuffer& audio) {
    if (!digest_enabled) return;
    for (const auto& channel : audio.channels) note(std::span<const double>(channel));
}

void note(double value) {
    if (!digest_enabled) return;
    fold_bytes(&value, sizeof value);
}

void note(const text::Json& document) {
    if (!digest_enabled) return;
    const std::string text = text::dump_json(document, text::NonFinitePolicy::Write);
    fold_bytes(text.data(), text.size());
}

void report_instead(double wall_sec, double cpu_sec, std::size_t peak_bytes) {
    wall_override = wall_sec;
    cpu_override = cpu_sec;
    peak_override = peak_bytes;
}

namespace {

struct TableRow {
    char name[64];
    char missing[96];
    bool ok;
    double wall_sec;
    double cpu_sec;
    std::size_t peak_bytes;
};

// Shared with every stage's child process (stages run one at a time, so no locking).
struct Table {
    int count;
    TableRow rows[32];
};

Table* table = nullptr;

void make_table() {
    void* memory = mmap(nullptr, sizeof(Table), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    table = static_cast<Table*>(memory);
    table->count = 0;
}

void print_table(double audio_sec) {
    if (table == nullptr || table->count == 0) return;
    std::printf("\ncommands on the same %.0f s song (x real time = song seconds per wall second)\n", audio_sec);
    std::printf("%-46s %9s %12s %12s %9s\n", "command", "wall s", "x real time", "processor s", "peak MB");
    for (int i = 0; i < table->count; ++i) {
        const TableRow& row = table->rows[i];
        if (row.missing[0] != '\0') {
            std::printf("%-46s %s\n", row.name, row.missing);
        } else if (!row.ok) {
            std::printf("%-46s failed\n", row.name);
        } else {
            std::printf("%-46s %9.3f %12.1f %12.2f %9.0f\n", row.name, row.wall_sec, audio_sec / row.wall_sec,
                        row.cpu_sec, static_cast<double>(row.peak_bytes) / 1048576.0);
        }
    }
    std::fflush(stdout);
}

}  // namespace

void add_table_row(const std::string& name, bool ok, double wall_sec, double cpu_sec, std::size_t peak_bytes,
                   const std::string& missing_reason) {
    if (table == nullptr) return;
    // A stage run again replaces its line.
    int index = 0;
    while (index < table->count && name.compare(0, sizeof table->rows[index].name - 1, table->rows[index].name) != 0) ++index;
    if (index == static_cast<int>(std::size(table->rows))) return;
    TableRow& row = table->rows[index];
    std::snprintf(row.name, sizeof row.name, "%s", name.c_str());
    std::snprintf(row.missing, sizeof row.missing, "%s", missing_reason.c_str());
    row.ok = ok;
    row.wall_sec = wall_sec;
    row.cpu_sec = cpu_sec;
    row.peak_bytes = peak_bytes;
    if (index == table->count) ++table->count;
}

namespace {

// Peak resident memory of this process in bytes (0 where /proc is missing).
std::size_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Starts the peak over from the current resident size.
void reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Processor time of this process so far (all threads), seconds.
double cpu_seconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Timing {
    double wall_sec = 0.0;
    double cpu_sec = -1.0;  // negative: not known
};

void print_row(const std::string& name, double audio_sec, const Timing& first, const Timing* again,
               std::size_t peak_bytes, bool show_digest) {
    std::printf("%-46s %8.3f s %8.1f x", name.c_str(), first.wall_sec, audio_sec / first.wall_sec);
    if (first.cpu_sec >= 0.0) std::printf(" %6.2f cpu s", first.cpu_sec);
    if (again != nullptr) {
        std::printf(" | again %7.3f s %8.1f x", again->wall_sec, audio_sec / again->wall_sec);
        if (again->cpu_sec >= 0.0) std::printf(" %6.2f cpu s", again->cpu_sec);
    }
    if (peak_bytes > 0) std::printf(" | %5.0f MB peak", static_cast<double>(peak_bytes) / 1048576.0);
    if (show_digest) {
        if (noted > 0) {
            std::printf("  %016" PRIx64, digest);
        } else {
            std::printf("  (no output noted)");
        }
    }
    std::printf("\n");
    std::fflush(stdout);
}

// Runs the stage once; false when it threw (reported).
bool timed_run(const Stage& stage, const AudioBuffer& song, int rate, Timing& timing) {
    wall_override = -1.0;
    cpu_override = -1.0;
    const double cpu_before = cpu_seconds();
    const auto a = std::chrono::steady_clock::now();
    try {
        stage.run(song, rate);
    } catch (const std::exception& e) {
        std::printf("%-46s failed: %s\n", stage.name.c_str(), e.what());
        std::fflush(stdout);
        return false;
    }
    const auto b = std::chrono::steady_clock::now();
    timing.wall_sec = wall_override >= 0.0 ? wall_override : std::chrono::duration<double>(b - a).count();
    timing.cpu_sec = wall_override >= 0.0 ? cpu_override : cpu_seconds() - cpu_before;
    return true;
}

// Runs one stage here and prints its row; returns false when it threw. In a fresh child
// (`fresh_process`) the stage runs twice: first with every page it uses new to the process
// (its peak memory is measured then), then again in the memory the first run left behind,
// as a stage later in a chain runs.
bool run_stage(const Stage& stage, const AudioBuffer& song, int rate, double audio_sec, bool fresh_process) {
    digest = 0xcbf29ce484222325ULL;
    noted = 0;
    peak_override = 0;
    if (fresh_process) reset_peak_resident();
    Timing first, again;
    if (!timed_run(stage, song, rate, first)) return false;
    const std::size_t peak = peak_override > 0 ? peak_override : (fresh_process ? peak_resident_bytes() : 0);
    // A stage that reports another program's figures is not repeated.
    const bool repeat = fresh_process && peak_override == 0;
    if (repeat) {
        const bool digesting = digest_enabled;
        digest_enabled = false;
        const bool ok = timed_run(stage, song, rate, again);
        digest_enabled = digesting;
        if (!ok) return false;
    }
    print_row(stage.name, audio_sec, first, repeat ? &again : nullptr, peak, digest_enabled);
    return true;
}

}  // namespace
}  // namespace velmar::bench

int main(int argc, char** argv) {
    using namespace velmar::bench;
    // The launcher of a measured program (child_run.h): nothing else of the bench runs.
    if (argc >= 5 && std::strcmp(argv[1], "--run-measured") == 0) return run_measured(argv + 2);
    velmar::restart_with_huge_page_heap(argv);
    velmar::keep_freed_memory_for_reuse();
    double duration_sec = 240.0;
    bool in_process = false;
    std::string only;
    int scaling_rounds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--digest") {
            digest_enabled = true;
        } else if (arg == "--in-process") {
            in_process = true;
        } else if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--threads") {
            scaling_rounds = 3;
            if (i + 1 < argc && std::strspn(argv[i + 1], "0123456789") == std::strlen(argv[i + 1])) {
                scaling_rounds = std::atoi(argv[++i]);
                if (scaling_rounds < 1 || scaling_rounds > 20) {
                    std::fprintf(stderr, "velmar-bench: --threads takes 1 to 20 rounds\n");
                    return 2;
                }
            }
        } else if (arg == "--help" || arg == "-h") {
            std::printf("usage: velmar-bench [SECONDS] [--digest] [--in-process] [--only TEXT]\n"
                        "       velmar-bench [SECONDS] --threads [ROUNDS]\n"
                        "  SECONDS       length of the generated song (default 240)\n"
                        "  --digest      print a hash of each stage's output\n"
                        "  --in-process  run every stage in this process instead of a fresh child each\n"
                        "  --only TEXT   run only the stages whose name contains TEXT\n"
                        "                ('command': the whole commands and their table beside ffmpeg)\n"
                        "  --threads     master and analyze at 1, 2, 4, 8 processors beside ffmpeg's\n"
                        "                two-pass loudnorm, ROUNDS rounds alternating (default 3)\n");
            return 0;
        } else {
            char* end = nullptr;
            duration_sec = std::strtod(arg.c_str(), &end);
            if (arg.empty() || *end != '\0' || !(duration_sec >= 1.0 && duration_sec <= 3600.0)) {
                std::fprintf(stderr, "velmar-bench: '%s' is not a song length in seconds (1 to 3600); see --help\n",
                             arg.c_str());
                return 2;
            }
        }
    }
    const int rate = 44100;
    const auto t0 = std::chrono::steady_clock::now();
    const auto song = velmar::demo::make_demo_song({duration_sec, rate, 1});
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("song: %.0f s stereo at %d Hz, %.0f MB as 64-bit samples\n", duration_sec, rate,
                static_cast<double>(song.frames() * song.channel_count() * sizeof(double)) / 1048576.0);
    std::printf("%-46s %8.3f s %8.1f x\n", "demo song synthesis", std::chrono::duration<double>(t1 - t0).count(),
                duration_sec / std::chrono::duration<double>(t1 - t0).count());
    std::fflush(stdout);
    if (scaling_rounds > 0) return run_thread_scaling(song, rate, scaling_rounds);

    make_table();
    std::vector<Stage> stages;
    add_io_stages(stages);
    add_dsp_stages(stages);
    add_export_review_stages(stages);
    add_analysis_stages(stages);
    add_command_stages(stages);
    add_cleanup_stages(stages);
    add_dyneq_stages(stages);
    add_restore_stages(stages);
    add_restore_scan_stages(stages);
    add_colour_stages(stages);
    add_stem_stages(stages);
    add_master_stages(stages);
    add_serve_stages(stages);
    add_late_command_stages(stages);
    add_repair_stages(stages);
    int failures = 0;
    for (const auto& stage : stages) {
        // Setup stages write the files later stages read: they always run.
        if (!only.empty() && stage.name.find(only) == std::string::npos && stage.name.rfind("(setup)", 0) != 0) {
            continue;
        }
        if (in_process) {
            if (!run_stage(stage, song, rate, duration_sec, false)) ++failures;
            continue;
        }
        // The parent never starts a worker pool, so each child starts its own from scratch.
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            const bool ok = run_stage(stage, song, rate, duration_sec, true);
            std::fflush(stdout);
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (WIFSIGNALED(status)) std::printf("%-46s died of signal %d\n", stage.name.c_str(), WTERMSIG(status));
            ++failures;
        }
    }
    print_table(duration_sec);
    return failures == 0 ? 0 : 1;
}
