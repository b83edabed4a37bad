#pragma once
// Shared helpers of the export tests: scratch folders, small generated audio files, fake tool
// programs, file facts and the tags ffprobe reads back.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmar::exporting::test {

// A fresh empty folder, removed with everything in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries of `folder` (default: this one), sorted.
    std::vector<std::string> entries(const std::string& folder = "") const;

private:
    std::string path_;
};

// Sets the process's umask for the object's lifetime.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// A 24-bit PCM WAV whose sample i of channel c is the 24-bit integer sample(i, c).
void writeWav24(const std::string& path, int sampleRate, int channels, long frames,
                const std::function<std::int32_t(long, int)>& sample);
// A short stereo 24-bit render: 0.4 s of a 440 Hz sine at -12 dBFS, 44.1 kHz; mode 0600 like a
// render in the private temporary folder.
void writeRender(const std::string& path);

// The 16-bit samples of a 16-bit PCM WAV, interleaved.
std::vector<std::int16_t> readWav16(const std::string& path);

struct AudioFacts {
    int sampleRate = 0;
    int channels = 0;
    long frames = 0;
    int format = 0;
};
AudioFacts readFacts(const std::string& path);

std::string readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& bytes);
// A shell script with mode 0755.
void writeScript(const std::string& path, const std::string& body);
// The permission bits of a path (lstat).
mode_t modeOf(const std::string& path);

// The container tags of an audio file as ffprobe reports them (format_tags).
std::map<std::string, std::string> probeTags(const std::string& path);

// The installed ffmpeg (the tests need it), and the engine built in this tree.
std::string ffmpegPath();
std::string enginePath();

}  // namespace velmar::exporting::test
