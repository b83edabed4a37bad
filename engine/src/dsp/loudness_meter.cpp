#include "dsp/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/engine_error.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {
namespace {

// Analogue prototypes of the two K-weighting stages: corner frequency, gain and Q fitted so
// that their pre-warped bilinear transforms at 48 kHz give the BS.1770-4 table (the widely
// used derivation, e.g. in libebur128 and pyloudnorm).
constexpr double SHELF_F0_HZ = 1681.974450955533;
constexpr double SHELF_GAIN_DB = 3.999843853973347;
constexpr double SHELF_Q = 0.7071752369554196;
constexpr double SHELF_BAND_EXPONENT = 0.4996667741545416;
constexpr double HIGHPASS_F0_HZ = 38.13547087602444;
constexpr double HIGHPASS_Q = 0.5003270373238773;

// BS.1770 block loudness offset.
constexpr double LOUDNESS_OFFSET_LU = -0.691;

void check_rate(double fs_hz) {
    if (!(fs_hz > 0.0) || !std::isfinite(fs_hz)) {
        throw value_error("Sample rate must be a positive number.");
    }
}

// Block j starts at floor(j * B / 4); with this rule block j is exactly the four quarter
// segments j .. j+3, so block energies are sums of four segment energies.
std::size_t quarter_start(std::size_t j, std::size_t block_frames) { return (j * block_frames) / 4; }

std::size_t block_count(std::size_t frames, std::size_t block_frames) {
    if (frames < block_frames) {
        return 0;
    }
    // Largest J with quarter_start(J - 1) + B <= frames.
    return (4 * (frames - block_frames + 1) + block_frames - 1) / block_frames;
}

// The two K-weighting sections in direct form II transposed, over one channel (`double`) or two
// channels side by side in one vector (`DoublePair`, the same operations per lane, so each lane's
// values are bit for bit those of a one-channel pass). The state is taken into locals for a run
// so that it stays in registers while the samples are read.
template <class T>
struct KWeightingRun {
    static T splat(double v) {
        if constexpr (std::is_same_v<T, double>) {
            return v;
        } else {
            return T{v, v};
        }
    }

    explicit KWeightingRun(const std::array<SosSection, 2>& sos)
        : b00(splat(sos[0][0])), b01(splat(sos[0][1])), b02(splat(sos[0][2])), a01(splat(sos[0][4])),
          a02(splat(sos[0][5])), b10(splat(sos[1][0])), b11(splat(sos[1][1])), b12(splat(sos[1][2])),
          a11(splat(sos[1][4])), a12(splat(sos[1][5])) {}

    // Filters `n` samples, the k-th read by `sample(k)`, and returns `sum` plus their weighted
    // squares added in sample order.
    template <class Sample>
    T run(const Sample& sample, std::size_t n, T sum) {
        T z01 = s01, z02 = s02, z11 = s11, z12 = s12;
        for (std::size_t k = 0; k < n; ++k) {
            const T v = sample(k);
            const T y0 = b00 * v + z01;
            z01 = b01 * v - a01 * y0 + z02;
            z02 = b02 * v - a02 * y0;
            const T y1 = b10 * y0 + z11;
            z11 = b11 * y0 - a11 * y1 + z12;
            z12 = b12 * y0 - a12 * y1;
            sum += y1 * y1;
        }
        s01 = z01;
        s02 = z02;
        s11 = z11;
        s12 = z12;
        return sum;
    }

    T b00, b01, b02, a01, a02, b10, b11, b12, a11, a12;
    T s01 = splat(0.0), s02 = splat(0.0), s11 = splat(0.0), s12 = splat(0.0);
};

// K-weights one channel and returns its sum of squares per quarter segment (segments + 3
// of them for `blocks` blocks).
void quarter_energies(const double* x, std::size_t block_frames, std::size_t quarters,
                      const std::array<SosSection, 2>& sos, double* out) {
    KWeightingRun<double> weighting(sos);
    for (std::size_t q = 0; q < quarters; ++q) {
        const std::size_t begin = quarter_start(q, block_frames);
        const std::size_t end = quarter_start(q + 1, block_frames);
        out[q] = weighting.run([x, begin](std::size_t k) { return x[begin + k]; }, end - begin, 0.0);
    }
}

// quarter_energies of two channels at once, one per vector lane.
void quarter_energies_pair(const double* left, const double* right, std::size_t block_frames, std::size_t quarters,
                           const std::array<SosSection, 2>& sos, double* out_left, double* out_right) {
    KWeightingRun<DoublePair> weighting(sos);
    for (std::size_t q = 0; q < quarters; ++q) {
        const std::size_t begin = quarter_start(q, block_frames);
        const std::size_t end = quarter_start(q + 1, block_frames);
        const DoublePair sum = weighting.run(
            [left, right, begin](std::size_t k) { return DoublePair{left[begin + k], right[begin + k]}; },
            end - begin, DoublePair{0.0, 0.0});
        out_left[q] = sum[0];
        out_right[q] = sum[1];
    }
}

// Gated loudness from every channel's quarter-block energies (`blocks` + 3 of them).
double loudness_from_quarters(const std::vector<std::vector<double>>& energies, std::size_t blocks,
                              std::size_t block_frames, double power_gain = 1.0,
                              std::size_t* gated_blocks = nullptr) {
    if (gated_blocks != nullptr) *gated_blocks = 0;
    // Weighted mean-square power of every block, summed over the channels.
    std::vector<double> block_power(blocks, 0.0);
    const double inv_block = 1.0 / static_cast<double>(block_frames);
    for (std::size_t c = 0; c < energies.size(); ++c) {
        const std::vector<double>& energy = energies[c];
        const double weight = loudness_channel_weight(c);
        for (std::size_t j = 0; j < blocks; ++j) {
            const double z = (energy[j] + energy[j + 1] + energy[j + 2] + energy[j + 3]) * inv_block;
            block_power[j] += weight * z;
        }
    }
    if (power_gain != 1.0) {
        for (double& p : block_power) p *= power_gain;
    }

    const auto loudness_of = [](double power) { return LOUDNESS_OFFSET_LU + 10.0 * std::log10(power); };

    double abs_sum = 0.0;
    std::size_t abs_count = 0;
    for (double p : block_power) {
        if (!std::isfinite(p)) {
            // NaN or infinite samples poison the filter state: no honest figure exists.
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (loudness_of(p) >= LOUDNESS_ABSOLUTE_GATE_LUFS) {
            abs_sum += p;
            ++abs_count;
        }
    }
    if (abs_count == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    const double relative_gate =
        loudness_of(abs_sum / static_cast<double>(abs_count)) + LOUDNESS_RELATIVE_GATE_LU;

    double rel_sum = 0.0;
    std::size_t rel_count = 0;
    for (double p : block_power) {
        const double l = loudness_of(p);
        if (l > relative_gate && l > LOUDNESS_ABSOLUTE_GATE_LUFS) {
            rel_sum += p;
            ++rel_count;
        }
    }
    if (gated_blocks != nullptr) *gated_blocks = rel_count;
    if (rel_count == 0) {
        return -std::numeric_limits<double>::infinity();
    }
    return loudness_of(rel_sum / static_cast<double>(rel_count));
}

void require_block(std::size_t channels, std::size_t block_frames, std::size_t frames) {
    if (channels == 0 || block_frames == 0 || frames < block_frames) {
        throw value_error("Audio is shorter than one 400 ms loudness block.");
    }
}

double gated_loudness(const std::vector<std::span<const double>>& channels, double fs_hz, double power_gain = 1.0,
                      std::size_t* gated_blocks = nullptr) {
    check_rate(fs_hz);
    const std::size_t frames = channels.empty() ? 0 : channels.front().size();
    const std::size_t block_frames = loudness_block_frames(fs_hz);
    require_block(channels.size(), block_frames, frames);
    const std::size_t blocks = block_count(frames, block_frames);
    const std::size_t quarters = blocks + 3;
    const auto sos = k_weighting_sos(fs_hz);

    std::vector<std::vector<double>> energies(channels.size(), std::vector<double>(quarters));
    if (channels.size() == 2) {
        quarter_energies_pair(channels[0].data(), channels[1].data(), block_frames, quarters, sos,
                              energies[0].data(), energies[1].data());
    } else {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            quarter_energies(channels[c].data(), block_frames, quarters, sos, energies[c].data());
        }
    }
    return loudness_from_quarters(energies, blocks, block_frames, power_gain, gated_blocks);
}

std::vector<std::span<const double>> channel_spans(const AudioBuffer& x, std::size_t first_frame) {
    const std::size_t first = std::min(first_frame, x.frames());
    std::vector<std::span<const double>> channels;
    channels.reserve(x.channel_count());
    for (const auto& ch : x.channels) channels.push_back(std::span<const double>(ch).subspan(first));
    return channels;
}

}  // namespace

std::array<SosSection, 2> k_weighting_sos(double fs_hz) {
    check_rate(fs_hz);
    std::array<SosSection, 2> sos{};

    // High shelf: H(s) = (Vh s^2 + Vb (w0/Q) s + w0^2) / (s^2 + (w0/Q) s + w0^2), bilinear with
    // K = tan(pi f0 / fs).
    {
        const double k = std::tan(M_PI * SHELF_F0_HZ / fs_hz);
        const double vh = std::pow(10.0, SHELF_GAIN_DB / 20.0);
        const double vb = std::pow(vh, SHELF_BAND_EXPONENT);
        const double a0 = 1.0 + k / SHELF_Q + k * k;
        sos[0] = {(vh + vb * k / SHELF_Q + k * k) / a0,
                  2.0 * (k * k - vh) / a0,
                  (vh - vb * k / SHELF_Q + k * k) / a0,
                  1.0,
                  2.0 * (k * k - 1.0) / a0,
                  (1.0 - k / SHELF_Q + k * k) / a0};
    }
    // RLB high-pass: H(s) = s^2 / (s^2 + (w0/Q) s + w0^2); numerator kept at 1, -2, 1 as tabled.
    {
        const double k = std::tan(M_PI * HIGHPASS_F0_HZ / fs_hz);
        const double a0 = 1.0 + k / HIGHPASS_Q + k * k;
        sos[1] = {1.0, -2.0, 1.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / HIGHPASS_Q + k * k) / a0};
    }
    return sos;
}

double loudness_channel_weight(std::size_t index) {
    return (index == 3 || index == 4) ? 1.41 : 1.0;
}

std::size_t loudness_block_frames(double fs_hz) {
    check_rate(fs_hz);
    return static_cast<std::size_t>(std::nearbyint(LOUDNESS_BLOCK_SEC * fs_hz));
}

double integrated_loudness(const AudioBuffer& x, double fs_hz) { return integrated_loudness(x, fs_hz, 0); }

double integrated_loudness(std::span<const double> mono, double fs_hz) {
    return gated_loudness({mono}, fs_hz);
}

double integrated_loudness(const AudioBuffer& x, double fs_hz, std::size_t first_frame) {
    return gated_integrated_loudness(x, fs_hz, first_frame).lufs;
}

double integrated_loudness_at_gain(const AudioBuffer& x, double fs_hz, double gain_db) {
    return gated_loudness(channel_spans(x, 0), fs_hz, std::pow(10.0, gain_db / 10.0));
}

GatedLoudness gated_integrated_loudness(const AudioBuffer& x, double fs_hz, std::size_t first_frame) {
    GatedLoudness result;
    result.lufs = gated_loudness(channel_spans(x, first_frame), fs_hz, 1.0, &result.gated_blocks);
    return result;
}

LoudnessStream::LoudnessStream(std::size_t channels, std::size_t frames, double fs_hz) : fs_hz_(fs_hz) {
    check_rate(fs_hz);
    block_frames_ = loudness_block_frames(fs_hz);
    if (channels > 0 && block_frames_ > 0 && frames >= block_frames_) {
        blocks_ = block_count(frames, block_frames_);
        quarters_ = blocks_ + 3;
    }
    sos_ = k_weighting_sos(fs_hz);
    lanes_.resize(channels);
    // Filled as the quarters complete, so a signal announced longer than it is costs nothing.
    energy_.assign(channels, std::vector<double>());
}

void LoudnessStream::feed(const AudioBuffer& window, std::size_t begin, std::size_t end) {
    if (window.channel_count() != lanes_.size() || begin > end || end > window.frames())
        throw value_error("Invalid loudness input range.");
    const std::size_t n = end - begin;
    std::size_t i = 0;
    // Each quarter's run inside the chunk is filtered with exactly the whole-signal loop's
    // operations (two channels side by side in one vector, as the whole-signal form does).
    while (i < n && quarter_ < quarters_) {
        const std::size_t quarter_end = quarter_start(quarter_ + 1, block_frames_);
        const std::size_t take = std::min(n - i, quarter_end - position_);
        if (lanes_.size() == 2) {
            Lane& l = lanes_[0];
            Lane& r = lanes_[1];
            KWeightingRun<DoublePair> weighting(sos_);
            weighting.s01 = DoublePair{l.s01, r.s01};
            weighting.s02 = DoublePair{l.s02, r.s02};
            weighting.s11 = DoublePair{l.s11, r.s11};
            weighting.s12 = DoublePair{l.s12, r.s12};
            const double* left = window[0].data() + begin + i;
            const double* right = window[1].data() + begin + i;
            const DoublePair sum = weighting.run(
                [left, right](std::size_t k) { return DoublePair{left[k], right[k]}; }, take, DoublePair{l.sum, r.sum});
            l = {weighting.s01[0], weighting.s02[0], weighting.s11[0], weighting.s12[0], sum[0]};
            r = {weighting.s01[1], weighting.s02[1], weighting.s11[1], weighting.s12[1], sum[1]};
        } else {
            for (std::size_t c = 0; c < lanes_.size(); ++c) {
                Lane& lane = lanes_[c];
                KWeightingRun<double> weighting(sos_);
                weighting.s01 = lane.s01;
                weighting.s02 = lane.s02;
                weighting.s11 = lane.s11;
                weighting.s12 = lane.s12;
                const double* x = window[c].data() + begin + i;
                const double sum = weighting.run([x](std::size_t k) { return x[k]; }, take, lane.sum);
                lane = {weighting.s01, weighting.s02, weighting.s11, weighting.s12, sum};
            }
        }
        i += take;
        position_ += take;
        if (position_ == quarter_end) {
            for (std::size_t c = 0; c < lanes_.size(); ++c) {
                energy_[c].push_back(lanes_[c].sum);
                lanes_[c].sum = 0.0;
            }
            ++quarter_;
        }
    }
    // Frames past the last whole block are not measured.
    position_ += n - i;
}

double LoudnessStream::integrated() const {
    require_block(lanes_.size(), block_frames_, quarters_ == 0 ? 0 : block_frames_);
    if (quarter_ < quarters_) throw value_error("The loudness meter was not fed the whole signal.");
    return loudness_from_quarters(energy_, blocks_, block_frames_, 1.0);
}

GatedLoudness LoudnessStream::gated() const {
    require_block(lanes_.size(), block_frames_, quarters_ == 0 ? 0 : block_frames_);
    if (quarter_ < quarters_) throw value_error("The loudness meter was not fed the whole signal.");
    GatedLoudness result;
    result.lufs = loudness_from_quarters(energy_, blocks_, block_frames_, 1.0, &result.gated_blocks);
    return result;
}

}  // namespace velmar::dsp
