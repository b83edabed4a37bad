#include "unit/exporting/export_test_support.h"

#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stdexcept>

#include "bridge/audio_decode.h"
#include "bridge/child_environment.h"
#include "bridge/child_process.h"

namespace velmar::exporting::test {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmar-export-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? path_ : folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

ScopedUmask::ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
ScopedUmask::~ScopedUmask() { ::umask(previous_); }

void writeWav24(const std::string& path, int sampleRate, int channels, long frames,
                const std::function<std::int32_t(long, int)>& sample) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<int> data(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (long i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // libsndfile keeps the top 24 bits of an int written to a 24-bit file.
            data[static_cast<std::size_t>(i * channels + c)] = static_cast<int>(sample(i, c) * 256);
        }
    }
    sf_writef_int(file, data.data(), frames);
    sf_close(file);
}

void writeRender(const std::string& path) {
    constexpr int rate = 44100;
    writeWav24(path, rate, 2, rate * 2 / 5, [](long i, int) {
        const double value = 0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate);
        return static_cast<std::int32_t>(std::lround(value * 8388607.0));
    });
    ::chmod(path.c_str(), 0600);
}

std::vector<std::int16_t> readWav16(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    std::vector<short> data(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_short(file, data.data(), info.frames);
    sf_close(file);
    return {data.begin(), data.end()};
}

AudioFacts readFacts(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    sf_close(file);
    return {info.samplerate, info.channels, static_cast<long>(info.frames), info.format};
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void writeScript(const std::string& path, const std::string& body) {
    writeBytes(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

std::string ffmpegPath() {
    const std::optional<std::string> program = bridge::AudioDecode::decoderProgram();
    if (!program) throw std::runtime_error("ffmpeg is not installed");
    return *program;
}

std::map<std::string, std::string> probeTags(const std::string& path) {
    bridge::ChildProcessSpec spec;
    spec.program = std::filesystem::path(ffmpegPath()).parent_path() / "ffprobe";
    spec.arguments = {"-v", "error", "-show_entries", "format_tags", "-of", "json", "file:" + path};
    spec.environment = bridge::childEnvironment("");
    spec.standardOutput = bridge::ChildStream::pipe();
    const auto child = bridge::ChildProcess::start(spec);
    const std::string output = child->readStandardOutputToEnd();
    if (!child->wait().success()) throw std::runtime_error("ffprobe failed on " + path);
    std::map<std::string, std::string> tags;
    const nlohmann::json document = nlohmann::json::parse(output);
    if (document.contains("format") && document["format"].contains("tags")) {
        for (const auto& [key, value] : document["format"]["tags"].items()) tags[key] = value.get<std::string>();
    }
    return tags;
}

std::string enginePath() { return VELMAR_ENGINE_PATH; }

}  // namespace velmar::exporting::test
