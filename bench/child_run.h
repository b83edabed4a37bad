#pragma once
// Runs another program the way a user would, with its input and output discarded, and reads
// its wall time, processor time and peak resident memory from the kernel.
//
// The program is started through a small launcher (this bench program run as
// `velmar-bench --run-measured ...`) that forks it and reports its rusage. Started straight from
// the bench, its peak would never read below the bench's own: Linux carries the peak of the
// memory a process had before exec (here the bench's, song included) into the figure wait4
// reports.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace velmar::bench {

struct ChildRun {
    bool started = false;  // false: the program could not be run at all (not found)
    bool ok = false;       // exited with status 0
    double wall_sec = 0.0;
    double cpu_sec = 0.0;
    std::size_t peak_bytes = 0;
};

// The launcher: `--run-measured RESULT_FILE ERROR_FILE PROGRAM ARGS...` (ERROR_FILE empty:
// /dev/null). Runs PROGRAM (looked up in PATH) and writes "exit_code maxrss_kb cpu_sec" to
// RESULT_FILE; exit code 127 when it could not be started, -1 when a signal ended it.
inline int run_measured(char** argv) {
    const char* result_file = argv[0];
    const char* error_file = argv[1];
    char** program = argv + 2;
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        const int null_in = open("/dev/null", O_RDONLY);
        const int null_out = open("/dev/null", O_WRONLY);
        const int err = error_file[0] != '\0' ? open(error_file, O_WRONLY | O_CREAT | O_TRUNC, 0600) : null_out;
        if (null_in < 0 || null_out < 0 || err < 0) _exit(126);
        dup2(null_in, 0);
        dup2(null_out, 1);
        dup2(err, 2);
        execvp(program[0], program);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    FILE* out = std::fopen(result_file, "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "%d %ld %.6f\n", code, usage.ru_maxrss, cpu);
    return std::fclose(out) == 0 ? 0 : 1;
}

// args[0] is looked up in PATH when it holds no slash. `error_file`, when not empty, receives the
// program's standard error instead of /dev/null.
inline ChildRun run_program(const std::vector<std::string>& args, const std::string& error_file = {}) {
    ChildRun run;
    const char* folder = std::getenv("TMPDIR");
    std::string result_file = std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") +
                              "/velmar_bench_run_XXXXXX";
    const int result_fd = mkstemp(result_file.data());
    if (result_fd < 0) return run;
    close(result_fd);
    std::vector<std::string> launcher = {"/proc/self/exe", "--run-measured", result_file, error_file};
    launcher.insert(launcher.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const auto& a : launcher) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto a = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool waited = spawned == 0 && waitpid(pid, &status, 0) == pid;
    const auto b = std::chrono::steady_clock::now();
    int code = 127;
    long maxrss_kb = 0;
    double cpu = 0.0;
    FILE* in = std::fopen(result_file.c_str(), "r");
    const bool read = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0 && in != nullptr &&
                      std::fscanf(in, "%d %ld %lf", &code, &maxrss_kb, &cpu) == 3;
    if (in != nullptr) std::fclose(in);
    std::remove(result_file.c_str());
    if (!read) return run;
    run.started = code != 127;
    run.ok = code == 0;
    run.wall_sec = std::chrono::duration<double>(b - a).count();
    run.cpu_sec = cpu;
    run.peak_bytes = static_cast<std::size_t>(maxrss_kb) * 1024;
    return run;
}

}  // namespace velmar::bench
