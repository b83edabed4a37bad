#pragma once
// Small audio files written for the playback tests, in a folder removed with the fixture.
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace velmar::playback::testing {

class TempAudioFolder {
public:
    TempAudioFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmar-playback-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempAudioFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Writes interleaved float samples as a 32-bit float WAV; returns the path.
    std::string write(const std::string& name, const std::vector<float>& interleaved, int channels, int rate) const {
        const std::string file = (std::filesystem::path(path_) / name).string();
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        if (out == nullptr) std::abort();
        sf_command(out, SFC_SET_CLIPPING, nullptr, SF_FALSE);
        if (!interleaved.empty()) sf_writef_float(out, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
        sf_close(out);
        return file;
    }
    // A stereo constant-level song.
    std::string constant(const std::string& name, float left, float right, int frames, int rate) const {
        std::vector<float> samples(static_cast<size_t>(frames) * 2);
        for (int k = 0; k < frames; ++k) {
            samples[2 * k] = left;
            samples[2 * k + 1] = right;
        }
        return write(name, samples, 2, rate);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace velmar::playback::testing
