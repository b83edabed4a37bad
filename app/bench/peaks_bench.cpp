// Times WaveformExtractor::peaks(900) of a generated song (default 10 minutes, 44.1 kHz stereo)
// as a 16-bit WAV, a 16-bit FLAC and, when the `lame` program is installed and libsndfile reads
// the result, an MP3. Each read runs on a worker thread, as the model runs it; prints the first
// and the best of three runs per format, and one reader alone beside them (the same peaks). Usage: velmar-peaks-bench [minutes]
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "bench_usage.h"
#include "playback/loading/waveform_peaks.h"

extern char** environ;

namespace {

using velmar::playback::WaveformExtractor;
using velmar::playback::WaveformPeaks;

constexpr int kRate = 44100;
constexpr int kBins = 900;

// Music-like material: a few slow-beating partials under a quiet noise floor and a level that
// swells over the song, so FLAC and MP3 compress it as they would a song.
bool writeSong(const std::string& path, int format, double minutes) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (out == nullptr) return false;
    const auto frames = static_cast<int64_t>(minutes * 60.0 * kRate);
    constexpr int64_t kBlock = 65536;
    std::vector<float> block(static_cast<size_t>(kBlock) * 2);
    uint32_t state = 1u;
    for (int64_t start = 0; start < frames; start += kBlock) {
        const int64_t count = std::min(kBlock, frames - start);
        for (int64_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(start + k) / kRate;
            const double swell = 0.35 + 0.25 * std::sin(2.0 * M_PI * t / 47.0);
            state = state * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.02;
            const double tone = std::sin(2.0 * M_PI * 110.0 * t) + 0.5 * std::sin(2.0 * M_PI * 220.7 * t) +
                                0.25 * std::sin(2.0 * M_PI * 661.0 * t);
            block[2 * k] = static_cast<float>(swell * tone * 0.5 + hiss);
            block[2 * k + 1] = static_cast<float>(swell * (tone * 0.45 + 0.1 * std::sin(2.0 * M_PI * 0.5 * t)) + hiss);
        }
        sf_writef_float(out, block.data(), count);
    }
    sf_close(out);
    return true;
}

bool encodeMP3(const std::string& wav, const std::string& mp3) {
    std::vector<std::string> args{"lame", "--quiet", "-b", "192", wav, mp3};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void timePeaks(const char* label, const std::string& path) {
    std::vector<double> seconds;
    WaveformPeaks result;
    for (int run = 0; run < 3; ++run) {
        const auto started = std::chrono::steady_clock::now();
        result = std::async(std::launch::async, [&] { return WaveformExtractor::peaks(path, kBins); }).get();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    if (result == WaveformPeaks::empty) {
        std::printf("%-5s  unreadable\n", label);
        return;
    }
    // One reader alone, for comparison; its result must be the same.
    const auto started = std::chrono::steady_clock::now();
    const WaveformPeaks single = std::async(std::launch::async, [&] {
        return WaveformExtractor::rawPeaks(path, kBins, 0.0, 1.0, {}, WaveformExtractor::READ_CHUNK_FRAMES, 1);
    }).get();
    const double singleSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    float top = 0.0f;
    for (size_t i = 0; i < single.left.size(); ++i) top = std::max({top, single.left[i], single.right[i]});
    bool same = top > 0.0f && single.left.size() == result.left.size();
    for (size_t i = 0; same && i < single.left.size(); ++i) {
        same = single.left[i] / top == result.left[i] && single.right[i] / top == result.right[i];
    }
    std::printf("%-5s  first %.3f s  best %.3f s  one reader %.3f s  %s  bins %zu  (%.0f MB)\n", label, seconds[0],
                *std::min_element(seconds.begin(), seconds.end()), singleSeconds,
                same ? "same peaks" : "PEAKS DIFFER", result.left.size(),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: velmar-peaks-bench [MINUTES]\n"
        "  MINUTES  length of the generated song (default 10)\n"
        "Times the waveform's 900 peaks of the song read as WAV, FLAC and (with lame) MP3.\n";
    if (velmar::bench::printUsageIfAsked(argc, argv, USAGE)) return 0;
    double minutes = 10.0;
    if (argc > 1 && !velmar::bench::numberArgument(argv[1], USAGE, minutes)) return 2;
    if (!(minutes > 0.0)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "velmar-peaks-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    const std::filesystem::path folder = pattern;
    const std::string wav = (folder / "song.wav").string();
    const std::string flac = (folder / "song.flac").string();
    const std::string mp3 = (folder / "song.mp3").string();
    std::printf("peaks(%d) of %.1f minutes at 44.1 kHz stereo\n", kBins, minutes);
    if (writeSong(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, minutes)) timePeaks("WAV", wav);
    if (writeSong(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, minutes)) timePeaks("FLAC", flac);
    if (encodeMP3(wav, mp3)) {
        timePeaks("MP3", mp3);
    } else {
        std::printf("MP3    not encoded (no lame program)\n");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
