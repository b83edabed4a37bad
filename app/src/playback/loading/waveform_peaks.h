#pragma once
// Waveform peaks: every waveform the application draws is one peak magnitude per horizontal bin
// for the left and the right channel. WaveformExtractor reads them from an audio file (libsndfile),
// normalises them, and estimates the master's waveform from the source's peaks before any render
// exists. Reading blocks: callers run it off the main thread and cancel through the stop token.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace velmar::playback {

struct WaveformPeaks {
    std::vector<float> left;   // first channel of the file
    std::vector<float> right;  // second channel; a copy of the left values for a one-channel file

    // No waveform: both lists empty. Every failure gives this value.
    static const WaveformPeaks empty;

    // One list for single-lane drawing: the other list when one is empty, else the element-wise
    // larger value over the shorter length (the longer list's tail is dropped).
    std::vector<float> mono() const;

    bool operator==(const WaveformPeaks&) const = default;
};

inline const WaveformPeaks WaveformPeaks::empty{};

// The inputs of the master waveform estimate, as the model builds them from its analysis, target
// and settings.
struct MasteredWavePreviewParams {
    std::optional<double> sourceLUFS;        // the analysis' integrated loudness; none without one
    std::optional<double> sourceTruePeakDB;  // the analysis' true peak; none without one
    double targetLUFS = 0.0;
    double ceilingDBTP = 0.0;
    double compressionAmount = 0.0;  // 0 when compression is off
    double limiterPushDB = 0.0;
    double widthPct = 100.0;
    bool loudnessEnabled = false;
    bool compressionEnabled = false;
    bool stereoEnabled = false;

    bool operator==(const MasteredWavePreviewParams&) const = default;
};

struct WaveformExtractor {
    WaveformExtractor() = delete;

    // Frames read per chunk; one buffer of this many frames serves each reader of a call (fewer
    // frames a chunk for files of more than eight channels, so a buffer never passes eight
    // channels' worth).
    static constexpr int64_t READ_CHUNK_FRAMES = 262144;

    // Per-bin largest magnitude of channels 1 and 2 over the part of the file between two
    // fractions of its length (clamped to 0...1, not-a-number as 0), not normalised. Bin count
    // min(span, bins); bin i covers frames floor(i*F) up to ceil((i+1)*F) of the span, F =
    // span / bins. Empty when bins <= 0, the file cannot be opened, has no frames or channels,
    // the span is empty, the buffer cannot be had, or `stop` is requested before any chunk. A
    // read that ends early keeps what it read; the bins after it stay 0. Non-finite samples count
    // as 0. A long span of a seekable file (not MPEG) is read by up to four readers at once, each
    // with its own handle and buffer, on threads of their own besides the caller's; `readers` 0
    // chooses by length and cores. `chunkFrames` and `readers` exist for tests and benchmarks: the
    // result depends on neither.
    static WaveformPeaks rawPeaks(const std::string& path, int bins, double startFrac, double endFrac,
                                  std::stop_token stop = {}, int64_t chunkFrames = READ_CHUNK_FRAMES, int readers = 0);

    // rawPeaks of the whole file, both lists divided by their common largest value when it is
    // above 0 (a silent file keeps its zeros). Empty, without opening it, for anything but a
    // non-empty regular file (bridge/input_file_check.h): rawPeaks reads whatever it is given,
    // a stream too.
    static WaveformPeaks peaks(const std::string& path, int bins, std::stop_token stop = {});

    // The estimated master waveform from normalised source peaks: compression flattens the loudest
    // bins, gain and the ceiling clamp them, width moves the channels toward or away from their
    // mean (only when both lists have the same non-zero length), then both are renormalised.
    // Pure; 32-bit arithmetic per bin.
    static WaveformPeaks approximatingMastered(const WaveformPeaks& source, const MasteredWavePreviewParams& params);
};

}  // namespace velmar::playback
