#include "live/stages/resonance_notch_bank.h"

#include <algorithm>
#include <cmath>

namespace velmar::live {
namespace {

using Biquad = MasteringDSPMath::BiquadCoefficients;

float filter(float x, const Biquad& c, float& z1, float& z2) noexcept {
    const float y = z1 + c.b0 * x;
    z1 = z2 + c.b1 * x - c.a1 * y;
    z2 = c.b2 * x - c.a2 * y;
    return y;
}

// The pair through one notch on the signal its field names.
void apply(float& left, float& right, const Biquad& c, int field, ResonanceNotchBank::State& s) noexcept {
    if (field == ResonanceNotchBank::FIELD_MID) {
        const float mid = (left + right) / 2.0f;
        const float side = (left - right) / 2.0f;
        const float m = filter(mid, c, s.z1L, s.z2L);
        left = m + side;
        right = m - side;
    } else if (field == ResonanceNotchBank::FIELD_SIDE) {
        const float mid = (left + right) / 2.0f;
        const float side = (left - right) / 2.0f;
        const float q = filter(side, c, s.z1L, s.z2L);
        left = mid + q;
        right = mid - q;
    } else {
        left = filter(left, c, s.z1L, s.z2L);
        right = filter(right, c, s.z1R, s.z2R);
    }
}

int fieldCode(float value) noexcept {
    if (!std::isfinite(value)) return ResonanceNotchBank::FIELD_BOTH;
    return static_cast<int>(std::lround(value));
}

}  // namespace

void ResonanceNotchBank::update(const DSPParameterBlock& block, bool chainActive) noexcept {
    int wanted = 0;
    bool listen = false;
    if (chainActive) {
        const float published = std::isfinite(block.notchCount) ? block.notchCount : 0.0f;
        wanted = static_cast<int>(std::clamp(published, 0.0f, static_cast<float>(MAX_NOTCHES)));
        listen = block.listenNotchActive > 0.5f;
    }
    if (wanted != count) {
        states.fill(State{});
        count = wanted;
    }
    for (int i = 0; i < count; ++i) {
        coefficients[static_cast<size_t>(i)] = {block.notchB0[i], block.notchB1[i], block.notchB2[i],
                                                block.notchA1[i], block.notchA2[i]};
        fields[static_cast<size_t>(i)] = fieldCode(block.notchField[i]);
    }
    if (!listen) {
        if (listenActive) listenState = State{};
        listenActive = false;
        return;
    }
    const Biquad c{block.listenNotch[0], block.listenNotch[1], block.listenNotch[2], block.listenNotch[3],
                   block.listenNotch[4]};
    const int field = fieldCode(block.listenNotchField);
    if (!(listenActive && field == listenField && c == listenCoefficient)) listenState = State{};
    listenActive = true;
    listenCoefficient = c;
    listenField = field;
}

void ResonanceNotchBank::process(float& left, float& right) noexcept {
    for (int i = 0; i < count; ++i) {
        apply(left, right, coefficients[static_cast<size_t>(i)], fields[static_cast<size_t>(i)],
              states[static_cast<size_t>(i)]);
    }
    if (listenActive) {
        float l = left, r = right;
        apply(l, r, listenCoefficient, listenField, listenState);
        left -= l;
        right -= r;
    }
}

void ResonanceNotchBank::reset() noexcept {
    states.fill(State{});
    listenState = State{};
}

}  // namespace velmar::live
