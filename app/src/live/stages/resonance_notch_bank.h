#pragma once
// The fixed resonance cuts of the live chain: up to four narrow peaking cuts designed on the main
// thread (they arrive in the parameter block), each on both channels, the mid or the side
// signal, plus one notch that can be auditioned on its own: the chain then plays only what that
// notch removes. Render thread only; nothing allocates.
#include <array>
#include <cstdint>

#include "live/dsp/mastering_dsp_math.h"
#include "live/state/realtime_records.h"

namespace velmar::live {

class ResonanceNotchBank {
public:
    static constexpr int MAX_NOTCHES = 4;

    // Field codes of the parameter block: which signal a notch cuts.
    static constexpr int FIELD_BOTH = 0;
    static constexpr int FIELD_MID = 1;
    static constexpr int FIELD_SIDE = 2;

    // Transposed direct form II memories of the two signals (mid and side use the first pair).
    struct State {
        float z1L = 0.0f, z2L = 0.0f, z1R = 0.0f, z2R = 0.0f;
    };

    // Once per buffer before the sample loop. With the chain inactive nothing is applied.
    // The notch states are cleared only when the number of applied notches changes, and the
    // listen state only when auditioning starts, stops or moves to another notch, so a depth
    // or frequency edit glides without a click.
    void update(const DSPParameterBlock& block, bool chainActive) noexcept;

    // One sample through the applied notches, then (while auditioning) replaced by what the
    // auditioned notch removes from it.
    void process(float& left, float& right) noexcept;

    // Zeroes every notch state and the listen state.
    void reset() noexcept;

    bool isActive() const noexcept { return count > 0 || listenActive; }

    std::array<MasteringDSPMath::BiquadCoefficients, MAX_NOTCHES> coefficients{};
    std::array<int, MAX_NOTCHES> fields{};
    std::array<State, MAX_NOTCHES> states{};
    int count = 0;
    MasteringDSPMath::BiquadCoefficients listenCoefficient{};
    State listenState{};
    int listenField = 0;
    bool listenActive = false;
};

}  // namespace velmar::live
