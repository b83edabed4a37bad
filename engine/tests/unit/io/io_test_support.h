#pragma once
// Fixtures for the file tests: a fresh folder per test, environment overrides that undo
// themselves, and audio files written with libsndfile directly (independent of save_audio).
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace velmar::io::test
