#pragma once
// Head-related impulse responses of a KEMAR manikin, read once from the resource file
// "Resources/HRTF/kemar.bin", and the answer for any direction: the nearest measured responses,
// blended around their main peaks, converted to the wanted rate.
//
// The shared table is loaded once, thread-safely, and immutable afterwards; `response` allocates,
// so it belongs to configuration work, never the render thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::headphones {

inline constexpr const char* KEMAR_HRTF_PATH = "Resources/HRTF/kemar.bin";

struct KemarHRTF {
    struct Entry {
        int elevation = 0;  // degrees, positive upwards
        int azimuth = 0;    // degrees, 0 ahead, growing towards the listener's right
        std::vector<float> left;
        std::vector<float> right;
    };
    struct Response {
        std::vector<float> left;
        std::vector<float> right;
    };

    std::vector<Entry> entries;
    int taps = 0;
    double sampleRate = 0.0;

    // The table in the file's bytes: "VKMR1", count, taps and rate (16-bit each, little-endian),
    // then the entries; none when the header is damaged, a field is 0 or the entries do not fit.
    static std::optional<KemarHRTF> parse(std::string_view bytes);
    // The table under the first resource root that holds the file; none when it is absent or
    // does not parse.
    static std::optional<KemarHRTF> load(const std::vector<std::string>& resourceRoots);
    // The application's table, loaded on first use (no retry after a failure); null when absent.
    static const KemarHRTF* shared();

    // The responses for a direction: folded into azimuths 0..180 (mirrored ears beyond), the
    // elevation clamped to -40..40, an exact entry as stored or a blend of the four nearest,
    // converted to `targetSampleRate` when that is given, positive and more than 0.5 Hz away.
    Response response(double azimuth, double elevation, std::optional<double> targetSampleRate = std::nullopt) const;
    // Both ears converted from `sampleRate` to `target` by a 24-tap Hann-windowed sinc whose
    // weights are normalised, so 0 Hz passes at exactly unit gain.
    Response resample(const Response& response, double target) const;
};

}  // namespace velmar::headphones
