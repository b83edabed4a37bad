#include "io/decoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

#include <cerrno>

#include "core/engine_error.h"
#include "io/os_error.h"

extern char** environ;

namespace velmar::io {

namespace {

constexpr const char* DECODER_PROGRAM = "ffmpeg";

// The command as a list literal, e.g. ['ffmpeg', '-y', ...], for failure messages.
std::string command_text(const std::vector<std::string>& command) {
    std::string text = "[";
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (i > 0) text += ", ";
        text += quoted(command[i]);
    }
    text += "]";
    return text;
}

// "died with <Signals.SIGKILL: 9>." for a known signal.
std::string died_text(int signal_number) {
    const char* abbreviation = ::sigabbrev_np(signal_number);
    if (abbreviation == nullptr) return "died with unknown signal " + std::to_string(signal_number) + ".";
    return "died with <Signals.SIG" + std::string(abbreviation) + ": " + std::to_string(signal_number) + ">.";
}

// posix_spawn attribute and file-action objects, destroyed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::vector<std::string> decoder_command(const std::string& input, const std::string& output) {
    return {DECODER_PROGRAM, "-y", "-v", "error", "-i", input, "-acodec", "pcm_f32le", output};
}

void run_decoder(const std::string& input, const std::string& output) {
    const std::vector<std::string> command = decoder_command(input, output);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup;
    ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    // The child starts with default signal handling whatever the engine changed.
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigaddset(&defaults, SIGINT);
    ::sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    sigset_t no_mask;
    ::sigemptyset(&no_mask);
    ::posix_spawnattr_setsigmask(&setup.attributes, &no_mask);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int spawn_error = ::posix_spawnp(&pid, DECODER_PROGRAM, &setup.actions, &setup.attributes, argv.data(), environ);
    if (spawn_error != 0) throw os_error(spawn_error, DECODER_PROGRAM);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw os_error(errno, DECODER_PROGRAM);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    const std::string prefix = "Command '" + command_text(command) + "' ";
    if (WIFSIGNALED(status)) throw EngineError("CalledProcessError", prefix + died_text(WTERMSIG(status)));
    throw EngineError("CalledProcessError",
                      prefix + "returned non-zero exit status " + std::to_string(WEXITSTATUS(status)) + ".");
}

TempFile decode_to_temp_wav(const std::string& input) {
    TempFile output = TempFile::in_temp_folder("velmar_", ".wav");
    output.close_fd();
    run_decoder(input, output.path());
    return output;
}

}  // namespace velmar::io
