#include "live/dsp/mastering_dsp_math.h"

#include "live/dsp/ln_cosh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <type_traits>

namespace velmar::live {

namespace {

// 10^(24/40): the shelf and bell amplitude at +24 dB and above.
constexpr double A_AT_24_DB = 3.9810717055349722;
// 2 pi x 3920 / 8000: the top of the nominal 8000 Hz design rate.
constexpr double OMEGA_AT_3920_ON_8000 = 3.078760800517997;
constexpr double BUTTERWORTH_DIVISOR = 1.41421356236;
constexpr double SHELF_DEFAULT_DIVISOR = 1.41421356236;
constexpr double BELL_DEFAULT_DIVISOR = 2.82842712474;

double amplitudeOfGain(double gainDB) {
    if (gainDB >= 24.0) return A_AT_24_DB;
    return std::pow(10.0, std::max(gainDB, -24.0) / 40.0);
}

double floored(double a0) { return std::max(a0, 1e-12); }

MasteringDSPMath::PreciseBiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1,
                                                       double a2) {
    const double d = floored(a0);
    return {b0 / d, b1 / d, b2 / d, a1 / d, a2 / d};
}

MasteringDSPMath::PreciseBiquadCoefficients passSection(EQBandType type, double w) {
    const double c = std::cos(w);
    const double alpha = std::sin(w) / BUTTERWORTH_DIVISOR;
    if (type == EQBandType::highpass) {
        return normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }
    return normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

MasteringDSPMath::PreciseBiquadCoefficients lowShelfSection(double A, double alpha, double w) {
    const double c = std::cos(w);
    const double s = 2.0 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1.0) - (A - 1.0) * c + s), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                      A * ((A + 1.0) - (A - 1.0) * c - s), (A + 1.0) + (A - 1.0) * c + s,
                      -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - s);
}

MasteringDSPMath::PreciseBiquadCoefficients highShelfSection(double A, double alpha, double w) {
    const double c = std::cos(w);
    const double s = 2.0 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1.0) + (A - 1.0) * c + s), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                      A * ((A + 1.0) + (A - 1.0) * c - s), (A + 1.0) - (A - 1.0) * c + s,
                      2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - s);
}

MasteringDSPMath::PreciseBiquadCoefficients bellSection(double A, double alpha, double w) {
    const double c = std::cos(w);
    return normalised(1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k < 200; ++k) {
        term *= (half / k) * (half / k);
        sum += term;
        if (term < sum * 1e-18) break;
    }
    return sum;
}

// The windowed half-band: tap n (m = n - centre) is sin(pi m / 2) / (pi m) under a Kaiser
// window, 0.5 at the centre and exactly 0 at every even m. The odd taps are then scaled together
// so that they sum to exactly 0.5 (unity gain at 0 Hz); that scale (1 + about 1e-7) is what the
// reference tables carry.
template <std::size_t N>
std::array<float, N> halfBandTable(double beta) {
    std::array<double, N> taps{};
    const int centre = static_cast<int>(N - 1) / 2;
    const double i0Beta = besselI0(beta);
    double oddSum = 0.0;
    for (int n = 0; n < static_cast<int>(N); ++n) {
        const int m = n - centre;
        if (m == 0 || m % 2 == 0) continue;
        // sin(pi m / 2) is +1 for m = 1, 5, 9, ... (and -3, -7, ...) and -1 otherwise.
        const double sine = (((m % 4) + 4) % 4 == 1) ? 1.0 : -1.0;
        const double ratio = 2.0 * n / static_cast<double>(N - 1) - 1.0;
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / i0Beta;
        taps[static_cast<std::size_t>(n)] = sine / (std::numbers::pi * m) * window;
        oddSum += taps[static_cast<std::size_t>(n)];
    }
    std::array<float, N> table{};
    for (std::size_t n = 0; n < N; ++n) table[n] = static_cast<float>(taps[n] * (0.5 / oddSum));
    table[static_cast<std::size_t>(centre)] = 0.5f;
    return table;
}

// ln cosh z; single precision takes the double value rounded once.
template <typename T>
T lnCoshStable(T z) {
    return static_cast<T>(lnCosh(static_cast<double>(z)));
}

template <typename T>
T antiderivative(MasteringDSPMath::ColorCurve curve, T u) {
    using MasteringDSPMath::ColorCurve;
    switch (curve) {
        case ColorCurve::soft: return std::sqrt(u * u + T(1));
        case ColorCurve::firm: return lnCoshStable(u);
        case ColorCurve::hard:
            return T(0.55) * lnCoshStable(T(1.6) * u) + T(0.12) * (std::fabs(u) - std::log(T(1) + std::fabs(u)));
        case ColorCurve::iron: {
            const T halfPi = std::is_same_v<T, float> ? T(1.5707963f) : T(std::numbers::pi / 2.0);
            const T v = std::clamp(u, -halfPi, halfPi);
            return std::fabs(u) - std::fabs(v) - std::cos(v);
        }
        case ColorCurve::warm: return u * u / T(2) + T(0.42) * (u - std::tanh(u));
    }
    return T(0);
}

std::string masteringDspMathLowerCased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace

namespace MasteringDSPMath {

std::optional<ColorCurve> colorCurve(int32_t rawValue) {
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<ColorCurve>(rawValue);
}

double angularFrequency(double frequency, double sampleRate) {
    if (sampleRate >= 8000.0) {
        const double f = std::min(frequency, 0.49 * sampleRate);
        return 2.0 * std::numbers::pi * std::max(f, 10.0) / sampleRate;
    }
    if (frequency < 3920.0) return 2.0 * std::numbers::pi * std::max(frequency, 10.0) / 8000.0;
    return OMEGA_AT_3920_ON_8000;
}

PreciseBiquadCoefficients eqCoefficientsPrecise(EQBandType type, double frequency, double gainDB,
                                                std::optional<double> q, double sampleRate) {
    const double w = angularFrequency(frequency, sampleRate);
    if (type == EQBandType::highpass || type == EQBandType::lowpass) return passSection(type, w);
    const double A = amplitudeOfGain(gainDB);
    double divisor;
    if (!q) {
        divisor = type == EQBandType::bell ? BELL_DEFAULT_DIVISOR : SHELF_DEFAULT_DIVISOR;
    } else if (*q < 100.0) {
        divisor = 2.0 * std::max(*q, 0.05);
    } else {
        divisor = 200.0;
    }
    const double alpha = std::sin(w) / divisor;
    switch (type) {
        case EQBandType::lowShelf: return lowShelfSection(A, alpha, w);
        case EQBandType::highShelf: return highShelfSection(A, alpha, w);
        default: return bellSection(A, alpha, w);
    }
}

PreciseBiquadCoefficients bandpassCoefficientsPrecise(double frequency, double q, double sampleRate) {
    const double w = angularFrequency(frequency, sampleRate);
    const double alpha = std::sin(w) / (q < 100.0 ? 2.0 * std::max(q, 0.3) : 200.0);
    const double a0 = 1.0 + alpha;
    const double d = floored(a0);
    return {alpha / d, 0.0, -alpha / d, -2.0 * std::cos(w) / d, (1.0 - alpha) / d};
}

KWeighting kWeightingCoefficients(double sampleRate) {
    const double x = std::max(sampleRate, 8000.0);
    KWeighting result;
    {
        const double K = std::tan(std::numbers::pi * 1681.974450955533 / x);
        const double Q = 0.7071752369554193;
        const double Vh = 1.5848647011302448;
        const double Vb = 1.258720930232585;
        const double a0 = 1.0 + K / Q + K * K;
        result.shelf = PreciseBiquadCoefficients{(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0,
                                                 (Vh - Vb * K / Q + K * K) / a0, 2.0 * (K * K - 1.0) / a0,
                                                 (1.0 - K / Q + K * K) / a0}
                           .rounded();
    }
    {
        const double K = std::tan(std::numbers::pi * 38.13547087602444 / x);
        const double Q = 0.5003270373253953;
        const double d = K * K + K / Q + 1.0;
        result.highpass = PreciseBiquadCoefficients{1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / d, (K * K - K / Q + 1.0) / d}
                              .rounded();
    }
    return result;
}

ColorCircuit colorCircuit(std::string_view character) {
    const std::string name = masteringDspMathLowerCased(character);
    if (name == "tube") return {80.0f, 11000.0f, 0.21f, 2.7f, 0.86f, 1.0f, ColorCurve::firm};
    if (name == "transformer") return {40.0f, 6000.0f, 0.008f, 5.0f, 0.86f, 0.8413951f, ColorCurve::iron};
    if (name == "warm") return {80.0f, 8500.0f, 0.0f, 2.75f, 0.8f, 1.0f, ColorCurve::warm};
    if (name == "hot") return {60.0f, 12000.0f, 0.11f, 4.4f, 0.98f, 1.0f, ColorCurve::hard};
    return {120.0f, 9000.0f, 0.02f, 3.4f, 0.9f, 1.0f, ColorCurve::soft};
}

BiquadCoefficients colorShelfCoefficients(std::string_view character, float shapedDrive, double sampleRate) {
    const ColorCircuit circuit = colorCircuit(character);
    const float d = shapedDrive >= 1.0f ? 1.0f : shapedDrive;
    if (circuit.highFrequencyGain >= 0.999999f || d <= 0.0f) return BiquadCoefficients{};
    const double gainDB = 20.0 * std::log10(static_cast<double>(circuit.highFrequencyGain)) * d;
    double corner, rate;
    if (sampleRate >= 8000.0) {
        corner = std::max(std::min(0.49 * sampleRate, 8000.0), 10.0);
        rate = sampleRate;
    } else {
        corner = 3920.0;
        rate = 8000.0;
    }
    const double w = 2.0 * std::numbers::pi * corner / rate;
    const double A = amplitudeOfGain(gainDB);
    const double alpha = std::sin(w) / 1.4;
    return highShelfSection(A, alpha, w).rounded();
}

float transientGain(float fastEnvelope, float slowEnvelope, float attackAmount, float sustainAmount) {
    if (fastEnvelope <= 1e-9f && slowEnvelope <= 1e-9f) return 1.0f;
    const float d = 20.0f * std::log10(std::max(fastEnvelope, 1e-9f) / std::max(slowEnvelope, 1e-9f));
    const float attackWeight = d > 0.0f ? std::clamp(d / 12.0f, 0.0f, 1.0f) : 0.0f;
    const float sustainWeight = d < 0.0f ? std::clamp(-d / 12.0f, 0.0f, 1.0f) : 0.0f;
    const float attack = std::clamp(attackAmount, -1.0f, 1.0f);
    const float sustain = std::clamp(sustainAmount, -1.0f, 1.0f);
    const float g = 6.0f * attack * attackWeight + 6.0f * sustain * sustainWeight;
    if (g >= 6.0f) return 1.9952624f;
    return std::pow(10.0f, std::max(g, -6.0f) / 20.0f);
}

float colorCurveValue(ColorCurve curve, float u) {
    switch (curve) {
        case ColorCurve::soft: return u / std::sqrt(u * u + 1.0f);
        case ColorCurve::firm: return std::tanh(u);
        case ColorCurve::hard: return 0.88f * std::tanh(1.6f * u) + 0.12f * u / (std::fabs(u) + 1.0f);
        case ColorCurve::iron: {
            constexpr float HALF_PI = 1.5707963f;
            return u < HALF_PI ? std::sin(std::max(u, -HALF_PI)) : 1.0f;
        }
        case ColorCurve::warm: {
            const float t = std::tanh(u);
            return u + 0.42f * t * t;
        }
    }
    return u;
}

float colorCurveAntiderivative(ColorCurve curve, float u) { return antiderivative<float>(curve, u); }
double colorCurveAntiderivative(ColorCurve curve, double u) { return antiderivative<double>(curve, u); }

}  // namespace MasteringDSPMath

const ColorBiquadCoefficients ColorBiquadCoefficients::identity{};

ColorBiquadCoefficients::ColorBiquadCoefficients(EQBandType type, double frequency, double sampleRate) {
    const double w = MasteringDSPMath::angularFrequency(frequency, sampleRate);
    switch (type) {
        case EQBandType::highpass:
        case EQBandType::lowpass: precise = passSection(type, w); break;
        case EQBandType::lowShelf: precise = lowShelfSection(1.0, std::sin(w) / SHELF_DEFAULT_DIVISOR, w); break;
        case EQBandType::highShelf: precise = highShelfSection(1.0, std::sin(w) / SHELF_DEFAULT_DIVISOR, w); break;
        case EQBandType::bell: precise = bellSection(1.0, std::sin(w) / BELL_DEFAULT_DIVISOR, w); break;
    }
    legacy = precise.rounded();
}

// Built while the program starts, before any render thread can read them.
const std::array<float, 63> ColorHalfBand::taps = halfBandTable<63>(8.0);
const std::array<float, 127> ColorHalfBand::precisionTaps = halfBandTable<127>(10.0);

// Made here, after the taps, so it is built from them before any render thread can read it.
const std::array<float, 64> ColorHalfBand::precisionWindowTaps = [] {
    std::array<float, 64> w{};
    for (std::size_t j = 0; j < w.size(); ++j) w[j] = ColorHalfBand::precisionTaps[2 * j];
    return w;
}();

namespace {

// The last 64 pairs of 2x samples after one more is written: element -k of `first` is the first
// sample of the pair k pairs back (k = 0..63), element -k of `second` its second sample.
struct ColorDownRuns {
    const float* first;
    const float* second;
};

ColorDownRuns colorDownWrite(ColorOversampler& o, float a, float b) {
    const float* first = o.writeDown(a, b);
    return {first, o.downSecond.data() + o.downWrite + 64};
}

// One decimated sample. In the 2x stream the sample i positions before the newest first sample
// is, for i = 2k, the first sample k pairs back and, for i = 2k - 1, the second sample k pairs
// back: revisions 1 and 2 take the even taps, with the centre tap 31 between 30 and 32 (every
// other odd tap is 0); revision 3 the even taps as one run and its centre tap 0.5.
float colorDecimate(ColorDownRuns runs, bool precise) noexcept {
    if (precise) return ColorHalfBand::precisionWindowSum(runs.first - 63) + 0.5f * runs.second[-32];
    const auto& h = ColorHalfBand::taps;
    float sum = 0.0f;
    for (int k = 0; k <= 15; ++k) sum += h[static_cast<std::size_t>(2 * k)] * runs.first[-k];
    sum += h[31] * runs.second[-16];
    for (int k = 16; k <= 31; ++k) sum += h[static_cast<std::size_t>(2 * k)] * runs.first[-k];
    return sum;
}

}  // namespace

std::pair<float, float> ColorOversampler::upsample(float x, int32_t processingRevision) {
    const float* at = writeUp(x);
    float even = 0.0f;
    if (clampedProcessingRevision(processingRevision) < 3) {
        const auto& h = ColorHalfBand::taps;
        for (int k = 0; k <= 31; ++k) even += h[static_cast<std::size_t>(2 * k)] * at[-k];
        return {2.0f * even, at[-15]};
    }
    return {2.0f * ColorHalfBand::precisionWindowSum(at - 63), at[-31]};
}

float ColorOversampler::downsample(float a, float b, int32_t processingRevision) {
    return colorDecimate(colorDownWrite(*this, a, b), clampedProcessingRevision(processingRevision) >= 3);
}

ColorOversampler::PairUpsample ColorOversampler::upsamplePairLegacy(ColorOversampler& l, ColorOversampler& r, float xl,
                                                                    float xr) {
    const float* atL = l.writeUp(xl);
    const float* atR = r.writeUp(xr);
    const auto& h = ColorHalfBand::taps;
    float evenL = 0.0f, evenR = 0.0f;
    for (int k = 0; k <= 31; ++k) {
        const float tap = h[static_cast<std::size_t>(2 * k)];
        evenL += tap * atL[-k];
        evenR += tap * atR[-k];
    }
    return {{2.0f * evenL, atL[-15]}, {2.0f * evenR, atR[-15]}};
}

std::pair<float, float> ColorOversampler::downsamplePairLegacy(ColorOversampler& l, ColorOversampler& r, float al,
                                                               float bl, float ar, float br) {
    const ColorDownRuns runsL = colorDownWrite(l, al, bl);
    const ColorDownRuns runsR = colorDownWrite(r, ar, br);
    // The taps in the single form's order, the two channels' sums interleaved.
    const auto& h = ColorHalfBand::taps;
    float sumL = 0.0f, sumR = 0.0f;
    const auto add = [&](float tap, int back, bool second) {
        sumL += tap * (second ? runsL.second : runsL.first)[-back];
        sumR += tap * (second ? runsR.second : runsR.first)[-back];
    };
    for (int k = 0; k <= 15; ++k) add(h[static_cast<std::size_t>(2 * k)], k, false);
    add(h[31], 16, true);
    for (int k = 16; k <= 31; ++k) add(h[static_cast<std::size_t>(2 * k)], k, false);
    return {sumL, sumR};
}

void ColorOversampler::resetFilters() {
    upHistory.fill(0.0f);
    downFirst.fill(0.0f);
    downSecond.fill(0.0f);
    upWrite = 0;
    downWrite = 0;
}

void ColorOversampler::reset() {
    resetFilters();
    dryHistory.fill(0.0f);
    dryWrite = 0;
}

void ColorFourTimesDryDelay::reset() {
    history.fill(0.0f);
    write = 0;
    previousInput = 0.0f;
    previousOutput = 0.0f;
}

}  // namespace velmar::live
