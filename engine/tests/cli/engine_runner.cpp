#include "cli/engine_runner.h"
#include "cli/tested_programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <stdexcept>

extern char** environ;

namespace velmar::test {
namespace {

// An unlinked temporary file that collects one output stream of the child.
struct CaptureFile {
    int fd = -1;
    CaptureFile() {
        char name[] = "/tmp/velmar-cli-test-XXXXXX";
        fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        unlink(name);
    }
    ~CaptureFile() {
        if (fd >= 0) close(fd);
    }
    std::string read_all() const {
        std::string text;
        char buffer[65536];
        lseek(fd, 0, SEEK_SET);
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
};

}  // namespace

std::string RunResult::last_err_line() const {
    std::string body = err;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    const auto newline = body.rfind('\n');
    return newline == std::string::npos ? body : body.substr(newline + 1);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& argv0,
                      const std::string& working_directory) {
    CaptureFile out;
    CaptureFile err;
    std::vector<std::string> words = {argv0.empty() ? program : argv0};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd, STDERR_FILENO);
    if (!working_directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = out.read_all();
    result.err = err.read_all();
    return result;
}

RunResult run_engine(const std::vector<std::string>& args, const std::string& working_directory) {
    return run_program(engine_program(), args, {}, working_directory);
}

TempDir::TempDir() {
    char name[] = "/tmp/velmar-cli-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace velmar::test
