#pragma once
// Small deterministic signals shared by the DSP unit tests.
#include <cstddef>
#include <random>
#include <vector>

namespace velmar::dsp::test_signals {

// Uniform white noise in [-1, 1), the same for the same seed.
inline std::vector<double> noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) v = dist(gen);
    return x;
}

}  // namespace velmar::dsp::test_signals
