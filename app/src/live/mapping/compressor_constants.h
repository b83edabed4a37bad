#pragma once
// The settings side of the live bus compressors: the published constants of one stage from its
// amount, mode and the program's reference level. Main thread; pure functions.
#include <array>
#include <string_view>

namespace velmar::live {

struct CompressorConstants {
    float thresh = -60.0f;  // dB
    float ratio = 1.0f;
    bool rms = false;
    float knee = 0.0f;      // dB
    std::array<float, 3> atk{};  // per-sample coefficients, low, mid, high
    std::array<float, 3> rel{};
    bool operator==(const CompressorConstants&) const = default;
};

// Exactly "punchy" gives the punchy character (peak detection, ratio 1 + 1.05 amount, 3 dB knee,
// 12/9/6 ms attack, 115/105/90 ms release); any other word gives glue (RMS, ratio 1 + 0.75 amount,
// 9 dB knee, 34/30/24 ms, 420/380/320 ms). The threshold is 12 dB above the reference (at most
// 12 dB, at least -48 dB) less 20 dB x amount. Times become exp(-1 / (rate x t)) in single precision.
CompressorConstants compressorConstants(float amount, std::string_view mode, float referenceRMSDB, double sampleRate);

}  // namespace velmar::live
