#pragma once
// Temporal shaping: a fast envelope follower splits the signal into its transient part and its
// sustain part, and each part gets its own tone (low shelf at 180 Hz, high shelf at up to 4 kHz),
// colour (antiderivative anti-aliased tanh saturation) and width. Every parameter change glides
// over 10 ms and the effect fades in and out over about 10 ms, so edits never click. Render thread
// only; nothing allocates.
#include <optional>
#include <utility>

#include "live/dsp/mastering_dsp_math.h"

namespace velmar::live {

// The tone, colour and width of one part.
struct TemporalChannelStageSettings {
    double bassDB = 0.0, trebleDB = 0.0, color = 0.0, width = 1.0;
    bool operator==(const TemporalChannelStageSettings&) const = default;
    // bass and treble within -3..3 dB, colour 0..0.5, width 0.5..1.5; non-finite values become
    // 0, 0, 0 and 1.
    TemporalChannelStageSettings sanitized() const;
};

struct TemporalStageSettings {
    bool enabled = false;
    double sensitivity = 0.5;  // 0..1 (0.5 when not finite)
    TemporalChannelStageSettings transient;
    TemporalChannelStageSettings sustain;
    bool operator==(const TemporalStageSettings&) const = default;
    TemporalStageSettings sanitized() const;
};

// Double-precision transposed direct form II memory.
struct PrecisionBiquadState {
    double z1 = 0.0, z2 = 0.0;
    double process(double x, const MasteringDSPMath::PreciseBiquadCoefficients& c) noexcept {
        const double y = z1 + c.b0 * x;
        z1 = z2 + c.b1 * x - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

// First-order antiderivative anti-aliased tanh, normalised by the drive.
struct TemporalColorState {
    std::optional<double> previous;
    double process(double x, double drive) noexcept;
};

// Slope-1 shelves of the temporal processor at rate r (taken as at least 8000 Hz): the low shelf
// at 180 Hz and the high shelf at min(0.35 r, 4000) Hz, both kept to 10 Hz..0.49 r; gain held to
// +-24 dB.
MasteringDSPMath::PreciseBiquadCoefficients temporalLowShelf(double gainDB, double sampleRate);
MasteringDSPMath::PreciseBiquadCoefficients temporalHighShelf(double gainDB, double sampleRate);

class TemporalProcessor {
public:
    struct Channel {
        MasteringDSPMath::PreciseBiquadCoefficients bass, treble, bassTarget, trebleTarget;
        PrecisionBiquadState lowL, lowR, highL, highR;
        TemporalColorState colorL, colorR;
        std::optional<float> previousL, previousR;
        float color = 0.0f, width = 1.0f;
        float wantedColor = 0.0f, wantedWidth = 1.0f;

        void configure(const TemporalChannelStageSettings& settings, double sampleRate, bool immediate) noexcept;
        std::pair<float, float> process(float left, float right, float step) noexcept;
    };

    // Per buffer; reconfigures only when the sanitised settings or the rate changed.
    void prepare(const TemporalStageSettings& settings, double sampleRate) noexcept;
    std::pair<float, float> process(float left, float right) noexcept;
    // Both parts neutral, envelopes and mix 0, unconfigured.
    void reset() noexcept;

    Channel transient;
    Channel sustain;
    double fast = 0.0, slow = 0.0;
    double mask = 0.0;
    float mix = 0.0f;
    double fastC = 0.0, slowC = 0.0, maskC = 0.0;
    float step = 0.0f;
    double sensitivity = 0.5;
    float wantedMix = 0.0f;
    bool ready = false;
    std::optional<TemporalStageSettings> lastSettings;
    double lastRate = 0.0;
    float transientAmount = 0.0f;
};

}  // namespace velmar::live
