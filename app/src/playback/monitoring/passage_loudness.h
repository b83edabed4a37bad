#pragma once
// Gated integrated loudness of one passage of an audio file, streamed from disk, and the song
// envelope (trims and fades) that the original is heard through. The passage gain match compares
// the original, the master and the reference with it.
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmar::playback {

// Why a passage could not be measured or matched.
enum class PassageMeasurementError { unavailable, silent, changed };

// The user-facing description of each case.
std::string_view passageMeasurementDescription(PassageMeasurementError error);

class PassageMeasurementFailure : public std::exception {
public:
    explicit PassageMeasurementFailure(PassageMeasurementError error) : error_(error) {}
    PassageMeasurementError error() const noexcept { return error_; }
    const char* what() const noexcept override { return passageMeasurementDescription(error_).data(); }

private:
    PassageMeasurementError error_;
};

// The measurement's task was cancelled; checked before each read.
class PassageMeasurementCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "passage measurement cancelled"; }
};

// The song's trims and fades, all in seconds; shapes bend the fade curves.
struct PassageSourceEnvelope {
    double duration = 0.0;
    double trimStart = 0.0;
    double trimEnd = 0.0;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    double inShape = 0.0;
    double outShape = 0.0;

    // The gain the trims and fades give the sample at `timeSeconds` on the song's time line.
    float gain(double timeSeconds, double rateHz) const;
};

namespace PassageLoudness {

// Largest number of frames read from the file at once.
inline constexpr int READ_FRAMES = 8192;

// Integrated loudness (LUFS) of [startSeconds, startSeconds + durationSeconds) of the file:
// K-weighted, 400 ms blocks every 100 ms, gated at -70 LUFS and 10 dB below the mean, with up to
// 0.4 s of filter pre-roll. A mono file counts its channel twice. Throws
// PassageMeasurementFailure, AudioFileReadError (the reader's own text) or
// PassageMeasurementCancelled. Reads only; keeps no shared state.
double measure(const std::string& path, double startSeconds, double durationSeconds,
               const std::optional<PassageSourceEnvelope>& envelope = std::nullopt, std::stop_token stop = {});

}  // namespace PassageLoudness

}  // namespace velmar::playback
