// The external decoder as a child process: exact argument vector, no shell, silenced standard
// streams, exit statuses and signals as failures, and the temporary WAV's life time.
#include "io/decoder.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "io/audio_file.h"
#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace decoder_test {

using test::ScopedEnv;
using test::ScratchDir;

template <class Action>
EngineError failure_of(Action&& action) {
    try {
        action();
    } catch (const EngineError& error) {
        return error;
    }
    ADD_FAILURE() << "no EngineError was thrown";
    return EngineError("", "");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char ch : text) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(ch);
        }
    }
    return lines;
}

// A stand-in `ffmpeg` first on PATH that logs its arguments and standard streams, makes some
// noise on stdout and stderr, and ends the way FAKE_END says.
class FakeDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_script(bin_.file("ffmpeg"),
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_LOG\"; done\n"
                           "for fd in 0 1 2; do printf 'fd%s=%s\\n' $fd \"$(readlink /proc/$$/fd/$fd)\" >> \"$FAKE_LOG\"; done\n"
                           "echo noise on stdout; echo noise on stderr >&2\n"
                           "eval \"$FAKE_END\"\n");
        path_.emplace("PATH", bin_.path() + ":/usr/bin:/bin");
        tmpdir_.emplace("TMPDIR", temp_.path());
        log_.emplace("FAKE_LOG", work_.file("log.txt"));
    }

    std::vector<std::string> logged() const { return lines_of(test::read_text(work_.file("log.txt"))); }

    ScratchDir bin_, temp_, work_;
    std::optional<ScopedEnv> path_, tmpdir_, log_;
};

TEST_F(FakeDecoder, GetsTheExactArgumentsAndNoTerminal) {
    const ScopedEnv end("FAKE_END", "exit 0");
    const std::string input = work_.file("it's a \"song\" $(true).mp3");
    test::write_text(input, "compressed audio");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        const TempFile decoded = decode_to_temp_wav(input);
        EXPECT_EQ(decoded.path().rfind(temp_.path() + "/velmar_", 0), 0u) << decoded.path();
        EXPECT_EQ(decoded.path().substr(decoded.path().size() - 4), ".wav");
        EXPECT_TRUE(std::filesystem::exists(decoded.path()));
        EXPECT_EQ(logged(), (std::vector<std::string>{"-y", "-v", "error", "-protocol_whitelist", "file", "-i",
                                                      "file:" + input, "-acodec", "pcm_f32le", decoded.path(),
                                                      "fd0=/dev/null", "fd1=/dev/null", "fd2=/dev/null"}));
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(temp_.entries().empty());
}

TEST_F(FakeDecoder, ExitStatusAndSignalsAreFailures) {
    const std::string input = work_.file("in.m4a");
    test::write_text(input, "compressed audio");
    {
        const ScopedEnv end("FAKE_END", "exit 3");
        const EngineError error = failure_of([&] { decode_to_temp_wav(input); });
        EXPECT_EQ(error.kind(), "CalledProcessError");
        const std::vector<std::string> log = logged();
        ASSERT_GE(log.size(), 10u);
        EXPECT_EQ(error.message(), "Command '['ffmpeg', '-y', '-v', 'error', '-protocol_whitelist', 'file', '-i', "
                                   "'file:" + input + "', '-acodec', 'pcm_f32le', '" + log[9] +
                                       "']' returned non-zero exit status 3.");
        EXPECT_TRUE(temp_.entries().empty());
    }
    {
        const ScopedEnv end("FAKE_END", "kill -9 $$");
        const EngineError error = failure_of([&] { load_audio(input); });
        EXPECT_EQ(error.kind(), "CalledProcessError");
        const std::string tail = "' died with <Signals.SIGKILL: 9>.";
        EXPECT_EQ(error.message().substr(error.message().size() - tail.size()), tail) << error.message();
        EXPECT_TRUE(temp_.entries().empty());
    }
}

TEST_F(FakeDecoder, UnreadableOutputFailsInLibsndfileAndIsRemoved) {
    const ScopedEnv end("FAKE_END", "exit 0");  // leaves the empty temporary file as it is
    test::write_text(work_.file("in.mp3"), "compressed audio");
    const EngineError error = failure_of([&] { load_audio(work_.file("in.mp3")); });
    EXPECT_EQ(error.kind(), "LibsndfileError");
    EXPECT_TRUE(temp_.entries().empty());
}

TEST(Decoder, WritesAFloatWavOfTheWholeInput) {
    ScratchDir dir;
    ScratchDir temp;
    const ScopedEnv tmpdir("TMPDIR", temp.path());
    const std::string input = dir.file("in.flac");
    std::vector<double> samples;
    for (int i = 0; i < 3000; ++i) samples.insert(samples.end(), {i / 4096.0, -i / 8192.0, 0.25});
    test::write_sndfile(input, samples, 3, 32000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    std::string decoded_path;
    {
        const TempFile decoded = decode_to_temp_wav(input);
        decoded_path = decoded.path();
        const auto contents = test::read_sndfile(decoded.path());
        // Three channels come as WAVE_FORMAT_EXTENSIBLE.
        EXPECT_EQ(contents.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        EXPECT_TRUE((contents.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV ||
                    (contents.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX);
        EXPECT_EQ(contents.info.channels, 3);
        EXPECT_EQ(contents.info.samplerate, 32000);
        ASSERT_EQ(contents.info.frames, 3000);
        for (std::size_t i = 0; i < samples.size(); i += 101) EXPECT_NEAR(contents.interleaved[i], samples[i], 1e-6);
    }
    EXPECT_FALSE(std::filesystem::exists(decoded_path));
}

TEST(Decoder, MissingProgramIsFileNotFound) {
    ScratchDir empty;
    ScratchDir temp;
    const ScopedEnv path("PATH", empty.path());
    const ScopedEnv tmpdir("TMPDIR", temp.path());
    test::write_text(temp.file("in.mp3"), "compressed audio");
    const EngineError error = failure_of([&] { decode_to_temp_wav(temp.file("in.mp3")); });
    EXPECT_EQ(error.kind(), "FileNotFoundError");
    EXPECT_EQ(error.message(), "[Errno 2] No such file or directory: 'ffmpeg'");
    EXPECT_EQ(temp.entries(), std::vector<std::string>{"in.mp3"});
}

TEST_F(FakeDecoder, StartsWithDefaultSignalHandlingWhateverTheEngineBlocks) {
    // The engine blocks INT and TERM in every thread (its cleanup thread waits for them); the
    // decoder must still stop on them, and on a closed pipe.
    // Read with the shell's own builtins: while the shell waits for a child such as grep it blocks
    // every signal itself, and a child reading the shell's status could see that passing mask.
    const ScopedEnv end("FAKE_END",
                        "while IFS= read -r line; do case $line in SigBlk:*|SigIgn:*) "
                        "printf '%s\\n' \"$line\" >> \"$FAKE_LOG\";; esac; done < /proc/$$/status; exit 0");
    test::write_text(work_.file("in.mp3"), "compressed audio");
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    sigaction(SIGPIPE, &ignore, &old_pipe);
    { const TempFile decoded = decode_to_temp_wav(work_.file("in.mp3")); }
    sigaction(SIGPIPE, &old_pipe, nullptr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    const std::vector<std::string> log = logged();
    ASSERT_GE(log.size(), 2u);
    // Hexadecimal masks; bit n - 1 stands for signal n.
    const auto mask = [](const std::string& line) { return std::stoull(line.substr(line.find('\t') + 1), nullptr, 16); };
    const std::uint64_t interrupting = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGPIPE - 1));
    EXPECT_EQ(log[log.size() - 2].rfind("SigBlk:", 0), 0u);
    EXPECT_EQ(mask(log[log.size() - 2]), 0u);
    EXPECT_EQ(mask(log[log.size() - 1]) & interrupting, 0u);
}

TEST(LocalInputUrl, OnlyReadableLocalFilesBecomeFileUrls) {
    ScratchDir dir;
    const std::string song = dir.file("a?b#c%20:d.mp3");
    test::write_text(song, "compressed audio");
    EXPECT_EQ(local_input_url(song), "file:" + song);
    // A relative name is taken from the current folder.
    const std::string cwd = std::filesystem::current_path();
    const std::string relative = std::filesystem::relative(song, cwd);
    ASSERT_NE(relative.front(), '/');
    EXPECT_EQ(local_input_url(relative), "file:" + cwd + (cwd == "/" ? "" : "/") + relative);

    std::filesystem::create_directory(dir.file("folder.mp3"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.mp3").c_str(), 0666), 0);
    struct Case {
        std::string path;
        std::string kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {dir.file("missing.mp3"), "FileNotFoundError", "[Errno 2] No such file or directory: '" + dir.file("missing.mp3") + "'"},
        {"http://127.0.0.1:9/x.mp3", "FileNotFoundError", "[Errno 2] No such file or directory: 'http://127.0.0.1:9/x.mp3'"},
        {"concat:" + song + "|" + song, "FileNotFoundError",
         "[Errno 2] No such file or directory: 'concat:" + song + "|" + song + "'"},
        {dir.file("folder.mp3"), "IsADirectoryError", "[Errno 21] Is a directory: '" + dir.file("folder.mp3") + "'"},
        {dir.file("pipe.mp3"), "ValueError", "Cannot read audio from '" + dir.file("pipe.mp3") + "': it is a FIFO, not a regular file."},
        {"/dev/zero", "ValueError", "Cannot read audio from '/dev/zero': it is a character device, not a regular file."},
    };
    for (const Case& c : cases) {
        const EngineError error = failure_of([&] { local_input_url(c.path); });
        EXPECT_EQ(error.kind(), c.kind) << c.path;
        EXPECT_EQ(error.message(), c.message);
    }

    // An input this process may not read (as root: once it is "nobody").
    ::chmod(dir.path().c_str(), 0755);
    const std::string secret = dir.file("secret.mp3");
    test::write_text(secret, "compressed audio");
    ::chmod(secret.c_str(), 0600);
    const std::vector<EngineError> refused = test::failures_without_privileges({[&] { local_input_url(secret); }});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].kind(), "PermissionError");
    EXPECT_EQ(refused[0].message(), "[Errno 13] Permission denied: '" + secret + "'");
}

}  // namespace
}  // namespace velmar::io
