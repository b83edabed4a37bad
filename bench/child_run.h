#pragma once
// Runs another program the way a user would, with its input and output discarded, and reads
// its wall time, processor time and peak resident memory from the kernel.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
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

// args[0] is looked up in PATH when it holds no slash. `error_file`, when not empty, receives the
// program's standard error instead of /dev/null.
inline ChildRun run_program(const std::vector<std::string>& args, const std::string& error_file = {}) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, error_file.empty() ? "/dev/null" : error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ChildRun run;
    pid_t pid = 0;
    const auto a = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    const auto b = std::chrono::steady_clock::now();
    // posix_spawnp reports a missing program as the child's exit status 127.
    run.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.wall_sec = std::chrono::duration<double>(b - a).count();
    run.cpu_sec = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    run.peak_bytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
    return run;
}

}  // namespace velmar::bench
