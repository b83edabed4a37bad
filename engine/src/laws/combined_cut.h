#pragma once
// The combined cut of a bank of overlapping bands that each subtract a share of their band-pass
// from the signal (the air bank, the resonance suppressor). Band-passes overlap, so the shares
// add up at frequencies between centres: left alone, twelve bands each cutting 6 dB could cut a
// frequency by far more, or turn it over in polarity. The shares of one frame are therefore
// held to a combined limit, which keeps every frequency within the bank's maximum cut. The
// offline processors run it in double, the live stage in float.
#include <cmath>
#include <span>

namespace velmar::laws {

// The combined share that cuts by max_reduction_db: 1 - 10^(-max_reduction_db / 20).
template <typename T>
T combined_cut_limit(T max_reduction_db) {
    return T(1) - std::pow(T(10), -max_reduction_db / T(20));
}

// Scales every share of one frame by limit / sum when their sum exceeds the limit.
template <typename T>
void limit_combined_cut(std::span<T> shares, T limit) {
    T sum = T(0);
    for (T w : shares) sum += w;
    if (sum > limit) {
        const T scale = limit / sum;
        for (T& w : shares) w *= scale;
    }
}

}  // namespace velmar::laws
