#pragma once
// Stereo detail, inside the stereo stage: `recover` puts the side detail that narrowing removed
// (above 250 Hz, phase-shifted by an all-pass) back into the centre; `stereoize` adds to the side
// the difference between the twice all-passed mid and the plain mid above 250 Hz, which cancels
// in a mono sum. Amounts glide over 20 ms. Render thread only; nothing allocates.
#include <optional>
#include <utility>

#include "live/dsp/mastering_dsp_math.h"
#include "live/stages/temporal_processor.h"

namespace velmar::live {

struct StereoDetailStageSettings {
    bool recoverEnabled = false;
    double recover = 0.2;  // 0..0.5
    bool stereoizeEnabled = false;
    double stereoize = 0.2;  // 0..0.5
    bool operator==(const StereoDetailStageSettings&) const = default;
    // Amounts within 0..0.5, 0.2 when not finite.
    StereoDetailStageSettings sanitized() const;
};

// The 250 Hz Butterworth high-pass of the stereo detail (at max(0.49 r, 10) Hz when 0.49 r is not
// above 250 Hz); r is the rate taken as at least 8000 Hz.
MasteringDSPMath::PreciseBiquadCoefficients stereoDetailHighpass(double sampleRate);
// The coefficient of a first-order all-pass at `frequency`: (tan(pi f / r) - 1) / (tan(pi f / r) + 1).
float firstOrderAllpassCoefficient(double frequency, double sampleRate);

class StereoDetailProcessor {
public:
    // Per buffer; reconfigures only when the settings or the rate changed.
    void prepare(const StereoDetailStageSettings& settings, double sampleRate) noexcept;
    // One pair plus the side signal the width stage removed.
    std::pair<float, float> process(float left, float right, float lostSide) noexcept;
    // Zeroes the filter and all-pass memories; unconfigured.
    void reset() noexcept;

    // The 250 Hz high-passes' memories of the mid and of the lost side, (mid, lost) per term:
    // both filters step side by side in two double lanes, each lane a PrecisionBiquadState's steps.
    double hpZ1[2] = {0.0, 0.0}, hpZ2[2] = {0.0, 0.0};
    MasteringDSPMath::PreciseBiquadCoefficients hp;
    float apMid1 = 0.0f, apMid2 = 0.0f, apLost = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float recover = 0.0f, stereoize = 0.0f;
    float targetRecover = 0.0f, targetStereoize = 0.0f;
    float step = 0.0f;
    bool ready = false;
    std::optional<StereoDetailStageSettings> lastSettings;
    double lastRate = 0.0;
};

}  // namespace velmar::live
