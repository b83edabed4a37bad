#include "restore/de_hum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <set>
#include <vector>

#include "dsp/iir_filter.h"
#include "restore/dynamic_hum.h"
#include "restore/hum_spectrum.h"

namespace velmar::restore {
namespace {

constexpr double NOMINAL_FUNDAMENTALS_HZ[] = {50.0, 60.0};
constexpr double FUNDAMENTAL_SEARCH_HZ = 1.5;
constexpr double LINE_HALF_WIDTH_HZ = 1.0;
constexpr double FLOOR_NEAR_HZ = 3.0;
constexpr double FLOOR_FAR_HZ = 8.0;
constexpr double CONTRAST = 10.0;
constexpr double PERSISTENCE = 0.25;
constexpr std::size_t PERSISTENCE_BLOCKS = 8;
constexpr double DETECTION_LIMIT_HZ = 600.0;
constexpr double NOTCH_LIMIT_HZ = 600.0;
constexpr double ENHANCED_NOTCH_LIMIT_HZ = 3000.0;
constexpr double HARMONIC_DEPTH = 0.7;
constexpr double LINE_AVERAGE_SEC = 0.5;
constexpr double LINE_POWER_SEC = 0.1;
constexpr double HUM_FLOOR_SHARE = 0.1;

struct NotchPoles {
    double cos_w0;
    double g;
};

NotchPoles notch_poles(double f_hz, double rate, double q) {
    const double w0 = 2.0 * M_PI * f_hz / rate;
    const double beta = std::tan(w0 / q / 2.0);
    return {std::cos(w0), 1.0 / (1.0 + beta)};
}

// Contrast: the line stands 10 x above the median of the bins 3 to 8 Hz away on either side.
bool has_contrast(const HumSpectrum& spectrum, double f_hz) {
    double line = -1.0;
    std::vector<double> around;
    for (std::size_t b = 0; b < spectrum.power.size(); ++b) {
        const double distance = std::abs(spectrum.frequency(b) - f_hz);
        if (distance <= LINE_HALF_WIDTH_HZ) line = std::max(line, spectrum.power[b]);
        if (distance >= FLOOR_NEAR_HZ && distance <= FLOOR_FAR_HZ) around.push_back(spectrum.power[b]);
    }
    if (line < 0.0 || around.empty()) return false;
    return line >= CONTRAST * std::max(median_value(std::move(around)), 1e-20);
}

// Persistence: the line's energy in the weakest of up to 8 half-second blocks spread over the
// audio is at least a quarter of that in the strongest.
bool is_persistent(const AudioBuffer& audio, double rate, double f_hz) {
    const std::size_t frames = audio.frames();
    const auto block = static_cast<std::size_t>(std::floor(0.5 * rate));
    if (block == 0 || frames < block) return false;
    const std::size_t count = std::min(PERSISTENCE_BLOCKS, frames / block);
    std::vector<std::complex<double>> twiddle(block);
    for (std::size_t n = 0; n < block; ++n) {
        twiddle[n] = std::polar(1.0, -2.0 * M_PI * f_hz * static_cast<double>(n) / rate);
    }
    double weakest = 0.0;
    double strongest = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start =
            count == 1 ? 0 : static_cast<std::size_t>(std::floor(static_cast<double>(i) * static_cast<double>(frames - block) /
                                                                 static_cast<double>(count - 1)));
        double energy = 0.0;
        for (const auto& channel : audio.channels) {
            std::complex<double> sum = 0.0;
            for (std::size_t n = 0; n < block; ++n) sum += channel[start + n] * twiddle[n];
            energy += std::norm(sum);
        }
        weakest = i == 0 ? energy : std::min(weakest, energy);
        strongest = i == 0 ? energy : std::max(strongest, energy);
    }
    return weakest >= PERSISTENCE * strongest;
}

// Whether the harmonic numbers have no common divisor above 1. A kick drum or a bass line can
// hide the fundamental's line under its own energy around 50 or 60 Hz while the hum's upper
// harmonics stand out plainly; requiring the fundamental's own contrast then missed the whole
// series. Without it, the harmonics found must still point at this fundamental and not at a
// note an octave or a fifth above it (a held 120 Hz tone shows only the even harmonics of 60 Hz,
// a 180 Hz tone only multiples of three).
bool harmonics_share_no_divisor(const std::set<int>& harmonics) {
    int divisor = 0;
    for (const int h : harmonics) divisor = std::gcd(divisor, h);
    return divisor == 1;
}

// Mean square over all samples and channels of the audio through the peak filter at f0.
double band_energy(const AudioBuffer& audio, double rate, double f0_hz) {
    const dsp::TransferFunction peak = hum_peak(f0_hz, rate, HUM_ENERGY_Q);
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& channel : audio.channels) {
        const std::vector<double> y = dsp::lfilter(peak.b, peak.a, channel);
        for (const double v : y) sum += v * v;
        count += y.size();
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// Centred running mean over `length` samples (fewer at the ends), in place.
void de_hum_centred_mean(std::vector<double>& v, std::size_t length, std::vector<double>& prefix) {
    const std::size_t n = v.size();
    prefix.assign(n + 1, 0.0);
    for (std::size_t t = 0; t < n; ++t) prefix[t + 1] = prefix[t] + v[t];
    const std::size_t before = length / 2;
    const std::size_t after = length - before;
    for (std::size_t t = 0; t < n; ++t) {
        const std::size_t from = t >= before ? t - before : 0;
        const std::size_t to = std::min(n, t + after);
        v[t] = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
    }
}

// Buffers of the steady-line estimate, sized once per call of de_hum and reused for every line
// and channel: the cos and sin of the line's phase at every frame (computed once per line for
// both channels and passes), the demodulated band, the weights and the line itself.
struct DeHumLineWork {
    std::vector<double> cos;
    std::vector<double> sin;
    std::vector<double> in_phase;
    std::vector<double> quadrature;
    std::vector<double> weight;
    std::vector<double> beside;
    std::vector<double> line_power;
    std::vector<double> prefix;
    std::vector<double> line;

    void set_carrier(std::size_t n, double rate, double f_hz) {
        cos.resize(n);
        sin.resize(n);
        for (std::size_t t = 0; t < n; ++t) {
            const double phase = 2.0 * M_PI * f_hz * static_cast<double>(t) / rate;
            cos[t] = std::cos(phase);
            sin[t] = std::sin(phase);
        }
    }
};

// Brings `band` down to 0 Hz at the carrier's frequency, each sample weighted by work.weight,
// averages it over a second (two running means of half a second) and brings it back up into
// work.line: the weighted mean of the line's level and phase around each moment. work.weight is
// overwritten.
void de_hum_average_line(const std::vector<double>& band, double rate, DeHumLineWork& work) {
    const std::size_t n = band.size();
    work.in_phase.resize(n);
    work.quadrature.resize(n);
    for (std::size_t t = 0; t < n; ++t) {
        work.in_phase[t] = work.weight[t] * band[t] * work.cos[t];
        work.quadrature[t] = work.weight[t] * band[t] * work.sin[t];
    }
    const auto half = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(LINE_AVERAGE_SEC * rate)));
    for (int pass = 0; pass < 2; ++pass) {
        de_hum_centred_mean(work.weight, half, work.prefix);
        de_hum_centred_mean(work.in_phase, half, work.prefix);
        de_hum_centred_mean(work.quadrature, half, work.prefix);
    }
    work.line.resize(n);
    for (std::size_t t = 0; t < n; ++t) {
        work.line[t] = 2.0 * (work.in_phase[t] * work.cos[t] + work.quadrature[t] * work.sin[t]) / work.weight[t];
    }
}

// The steady line within `band` (the notch's band around the carrier's frequency), into
// work.line: the band's level and phase at that frequency averaged over a second. Hum holds its
// level and phase for seconds, while music within the notch's band does not: a kick drum's tail
// near 50 Hz or a note next to a harmonic. A kick drum on every beat still adds a line of its
// own at 50 or 60 Hz (a whole number of cycles per beat), and an even average took that line
// out with the hum between the beats too, so that full strength ended further from the clean
// signal than three quarters. So the average is taken twice: evenly first, then with each
// moment counted inversely to the power around it (over a tenth of a second) of what the band
// holds beside that first line, plus the line's own power. Between the beats the band holds the
// hum alone, and those moments carry the estimate; the weights follow the music's power, not how
// it happens to add to the hum, so they do not shrink the estimate.
void de_hum_steady_line(const std::vector<double>& band, double rate, DeHumLineWork& work) {
    const std::size_t n = band.size();
    work.weight.assign(n, 1.0);
    de_hum_average_line(band, rate, work);
    work.beside.resize(n);
    work.line_power.resize(n);
    for (std::size_t t = 0; t < n; ++t) {
        work.beside[t] = (band[t] - work.line[t]) * (band[t] - work.line[t]);
        work.line_power[t] = work.line[t] * work.line[t];
    }
    const auto span = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(LINE_POWER_SEC * rate)));
    de_hum_centred_mean(work.beside, span, work.prefix);
    de_hum_centred_mean(work.line_power, span, work.prefix);
    for (std::size_t t = 0; t < n; ++t) work.weight[t] = 1.0 / (work.beside[t] + work.line_power[t] + 1e-30);
    de_hum_average_line(band, rate, work);
}

// Takes `depth` of the steady line at f_hz (the carrier set in `work`) out of x. The plain notch
// took the music within its band out with the hum, and where that held more energy than the hum
// itself, full strength ended further from the clean signal than half.
void de_hum_subtract_line(std::vector<double>& x, double rate, double f_hz, double depth, DeHumLineWork& work) {
    if (x.empty()) return;
    const dsp::TransferFunction peak = hum_peak(f_hz, rate, HUM_NOTCH_Q);
    de_hum_steady_line(dsp::lfilter(peak.b, peak.a, x), rate, work);
    for (std::size_t t = 0; t < x.size(); ++t) x[t] -= depth * work.line[t];
}

// The deepest a notch at f_hz may be blended in: the share of its band's power (what the notch
// takes out of `current`) that the hum holds. Blending in depth d of a band holding hum H and
// music M leaves (1 - d)^2 H + d^2 M, which falls only up to d = H / (H + M); deeper, the notch
// takes more music than hum, and a strength past that point ended further from the clean signal
// than a weaker one (50 Hz hum under a kick drum: -3.4 dB at half strength, -1.2 at full). Hum
// never leaves the band, while music comes and goes: H is the band's power (over a tenth of a
// second, all channels) in its quieter moments, the fifth of them where it is lowest, and H + M
// its mean. The power, not a line at f_hz itself, so that a hum somewhat off the notch's centre,
// which the notch still takes, counts as hum. The notch rings in over its first few time
// constants (q / (pi f) each) from zero state; those frames are left out of the quieter ones.
double de_hum_notch_depth_limit(const AudioBuffer& current, const AudioBuffer& notched, double rate, double f_hz) {
    const std::size_t n = current.frames();
    if (n == 0) return 1.0;
    std::vector<double> power(n, 0.0), prefix;
    for (std::size_t c = 0; c < current.channel_count(); ++c) {
        for (std::size_t t = 0; t < n; ++t) {
            const double band = current[c][t] - notched[c][t];
            power[t] += band * band;
        }
    }
    double whole = 0.0;
    for (const double p : power) whole += p;
    whole /= static_cast<double>(n);
    if (!(whole > 0.0)) return 1.0;
    de_hum_centred_mean(power, std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(LINE_POWER_SEC * rate))), prefix);
    const auto settled = std::min(n / 2, static_cast<std::size_t>(std::floor(3.0 * HUM_NOTCH_Q / (M_PI * f_hz) * rate)));
    const auto from = power.begin() + static_cast<std::ptrdiff_t>(settled);
    const auto quiet = from + static_cast<std::ptrdiff_t>(std::floor(HUM_FLOOR_SHARE * static_cast<double>(n - settled - 1)));
    std::nth_element(from, quiet, power.end());
    return std::min(1.0, *quiet / whole);
}

}  // namespace

dsp::TransferFunction hum_notch(double f_hz, double rate, double q) {
    const NotchPoles p = notch_poles(f_hz, rate, q);
    return {{p.g, -2.0 * p.g * p.cos_w0, p.g}, {1.0, -2.0 * p.g * p.cos_w0, 2.0 * p.g - 1.0}};
}

dsp::TransferFunction hum_peak(double f_hz, double rate, double q) {
    const NotchPoles p = notch_poles(f_hz, rate, q);
    const double k = 1.0 - p.g;
    return {{k, 0.0, -k}, {1.0, -2.0 * p.g * p.cos_w0, 2.0 * p.g - 1.0}};
}

std::optional<HumFamily> detect_hum_family(const AudioBuffer& audio, double rate, int harmonics) {
    const std::size_t frames = audio.frames();
    if (static_cast<double>(frames) < rate || audio.channel_count() == 0) return std::nullopt;
    const std::size_t segment = std::min(frames, static_cast<std::size_t>(std::floor(2.0 * rate)));
    const HumSpectrum spectrum = hum_spectrum(audio, 0, frames, rate, segment);
    const double limit = std::min(DETECTION_LIMIT_HZ, 0.95 * rate / 2.0);

    std::optional<HumFamily> best;
    for (const double nominal : NOMINAL_FUNDAMENTALS_HZ) {
        const std::size_t k = strongest_bin(spectrum, nominal - FUNDAMENTAL_SEARCH_HZ, nominal + FUNDAMENTAL_SEARCH_HZ);
        if (k == NO_BIN) continue;
        HumFamily family{refined_peak_hz(spectrum, k), {}};
        for (int h = 1; h <= std::max(1, harmonics); ++h) {
            const double f = h * family.fundamental_hz;
            if (f >= limit) break;
            if (has_contrast(spectrum, f) && is_persistent(audio, rate, f)) family.supported.insert(h);
        }
        if (family.supported.size() < 3 || !(family.supported.contains(1) || harmonics_share_no_divisor(family.supported))) {
            continue;
        }
        // More supported harmonics win; a tie goes to the later (60 Hz) family.
        if (!best || family.supported.size() >= best->supported.size()) best = std::move(family);
    }
    // A family recognised by its upper harmonics has its fundamental notched too: mains hum
    // always holds it, and it is the loudest line of the series.
    if (best) best->supported.insert(1);
    return best;
}

AudioBuffer de_hum(const AudioBuffer& audio, double rate, double amount, const DeHumSettings& settings) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    if (!(amt > 0.0) || rate / 2.0 <= 120.0 || audio.empty()) return audio;

    double base_hz = settings.base_hz;
    std::optional<std::set<int>> allowed = settings.supported_harmonics;
    if (settings.enhanced && !(base_hz > 0.0)) {
        std::optional<HumFamily> family = detect_hum_family(audio, rate, settings.harmonics);
        if (!family) return audio;
        base_hz = family->fundamental_hz;
        allowed = std::move(family->supported);
    }
    double base = 0.0;
    if (base_hz > 0.0) {
        base = std::clamp(base_hz, 40.0, 70.0);
    } else {
        base = band_energy(audio, rate, 50.0) >= band_energy(audio, rate, 60.0) ? 50.0 : 60.0;
    }

    if (settings.dynamic && static_cast<double>(audio.frames()) >= rate) {
        // Each window runs the static routine (dynamic off), never this branch again.
        const HumNotch notch = [](const AudioBuffer& x, double r, double a, const DeHumSettings& s) {
            DeHumSettings fixed = s;
            fixed.dynamic = false;
            return de_hum(x, r, a, fixed);
        };
        return dynamic_hum(audio, rate, base, settings.harmonics, amt, notch, allowed, settings.enhanced);
    }

    const double limit = std::min(settings.enhanced ? ENHANCED_NOTCH_LIMIT_HZ : NOTCH_LIMIT_HZ, 0.95 * rate / 2.0);
    AudioBuffer out = audio;
    DeHumLineWork work;
    for (int h = 1; h <= std::max(1, settings.harmonics); ++h) {
        if (allowed && !allowed->contains(h)) continue;
        const double f = base * h;
        if (f >= limit) break;
        const double depth = h == 1 ? amt : HARMONIC_DEPTH * amt;
        if (settings.enhanced) {
            work.set_carrier(out.frames(), rate, f);
            for (std::size_t c = 0; c < out.channel_count(); ++c) de_hum_subtract_line(out[c], rate, f, depth, work);
            continue;
        }
        const dsp::TransferFunction notch = hum_notch(f, rate, HUM_NOTCH_Q);
        const AudioBuffer notched = dsp::lfilter_stereo(notch.b, notch.a, out);
        const double blend = std::min(depth, de_hum_notch_depth_limit(out, notched, rate, f));
        for (std::size_t c = 0; c < out.channel_count(); ++c) {
            for (std::size_t t = 0; t < out.frames(); ++t) out[c][t] = (1.0 - blend) * out[c][t] + blend * notched[c][t];
        }
    }
    return out;
}

}  // namespace velmar::restore
