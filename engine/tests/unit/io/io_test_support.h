#pragma once
// Fixtures for the file tests: a fresh folder per test, environment overrides that undo
// themselves, and audio files written with libsndfile directly (independent of save_audio).
#include <grp.h>
#include <pwd.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "support/scoped_env.h"

namespace velmar::io::test {

// A new empty folder under /tmp, removed with its contents on destruction.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = "/tmp/velmar_io_test_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

using test_support::ScopedEnv;

// Writes interleaved samples with libsndfile; `format` e.g. SF_FORMAT_WAV | SF_FORMAT_FLOAT.
inline void write_sndfile(const std::string& path, const std::vector<double>& interleaved, int channels, int rate,
                          int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    ASSERT_EQ(sf_writef_double(file, interleaved.data(), frames), frames);
    ASSERT_EQ(sf_close(file), 0);
}

struct SndfileContents {
    SF_INFO info{};
    std::vector<double> interleaved;
};

inline SndfileContents read_sndfile(const std::string& path) {
    SndfileContents contents;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &contents.info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file == nullptr) return contents;
    contents.interleaved.resize(static_cast<std::size_t>(contents.info.frames * contents.info.channels));
    sf_readf_double(file, contents.interleaved.data(), contents.info.frames);
    sf_close(file);
    return contents;
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell line for fixture making (never used by the code under test); true on exit 0.
inline bool shell(const std::string& line) { return std::system(line.c_str()) == 0; }

// Writes an executable shell script.
inline void write_script(const std::string& path, const std::string& body) {
    write_text(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A canonical WAV built byte by byte, independent of libsndfile (which refuses to write some of
// the headers the tests need): the header states `rate_hz`, `channels`, `bits` and
// `format_tag` (1 integer PCM, 3 IEEE float); the data chunk holds `data` as given.
inline std::string wav_bytes(std::uint32_t rate_hz, std::uint16_t channels, std::uint16_t bits,
                             std::uint16_t format_tag, const std::string& data) {
    const auto put = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const std::uint32_t block_align = channels * (bits / 8u);
    std::string out = "RIFF";
    put(out, 36 + data.size(), 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, format_tag, 2);
    put(out, channels, 2);
    put(out, rate_hz, 4);
    put(out, static_cast<std::uint64_t>(rate_hz) * block_align, 4);
    put(out, block_align, 2);
    put(out, bits, 2);
    out += "data";
    put(out, data.size(), 4);
    out.append(data);
    return out;
}

// Runs `actions` one after the other in a forked child that, when the test runs as root, first
// becomes the unprivileged user "nobody" (the superuser passes every permission check, so a
// permission test must drop it to fail a write at all). Returns, per action, the EngineError it
// raised, or one of kind "" when it raised none.
inline std::vector<EngineError> failures_without_privileges(const std::vector<std::function<void()>>& actions) {
    uid_t uid = 65534;
    gid_t gid = 65534;
    if (const passwd* nobody = ::getpwnam("nobody")) {
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(ends[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(2);
        if (::geteuid() == 0) ::_exit(3);
        std::string report;
        for (const auto& action : actions) {
            std::string kind;
            std::string message;
            try {
                action();
            } catch (const EngineError& error) {
                kind = error.kind();
                message = error.message();
            } catch (...) {
                kind.push_back('?');  // not an EngineError
            }
            report.append(kind).append(1, '\t').append(message).append(1, '\n');
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(ends[1], report.data() + done, report.size() - done);
            if (n <= 0) ::_exit(4);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged child failed, status " << status;
    std::vector<EngineError> errors;
    for (std::size_t start = 0; start < report.size();) {
        const std::size_t end = report.find('\n', start);
        const std::string line = report.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        errors.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    return errors;
}

}  // namespace velmar::io::test
