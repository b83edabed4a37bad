#include "processors/stereo_width.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/band_split.h"
#include "dsp/biquad.h"
#include "dsp/db.h"
#include "dsp/iir_filter.h"
#include "dsp/sos_lanes.h"

namespace velmar::dsp {
namespace {

// Width factors live in [0, 1.5]; a NaN factor means "unchanged".
double clamp_width(double v) { return std::isnan(v) ? 1.0 : std::clamp(v, 0.0, 1.5); }

// Level trim of a widened image: 1 / sqrt(1 + 0.18 (width - 1)) above 1, else 1.
double wide_image_trim(double width) { return width > 1.0 ? 1.0 / std::sqrt(1.0 + 0.18 * (width - 1.0)) : 1.0; }

void scale_in_place(AudioBuffer& x, double g) {
    for (auto& ch : x.channels) {
        for (double& v : ch) v *= g;
    }
}

// signal_width_compensation, one frame at a time.
class WidthCompensator {
public:
    explicit WidthCompensator(double fs) : c_(std::exp(-1.0 / (0.4 * fs))), g_coeff_(std::exp(-1.0 / (0.3 * fs))) {}

    double operator()(double mid, double side, double shaped) {
        constexpr std::size_t DECISION_FRAMES = 32;
        constexpr double MAX_ATTENUATION = 0.7079457843841379;  // -3 dB
        before_ = (1.0 - c_) * (mid * mid + side * side) + c_ * before_;
        after_ = (1.0 - c_) * (mid * mid + shaped * shaped) + c_ * after_;
        if (frame_++ % DECISION_FRAMES == 0) {
            target_ = (before_ > 1e-14 && after_ > before_) ? std::max(MAX_ATTENUATION, std::sqrt(before_ / after_))
                                                             : 1.0;
        }
        g_ = (1.0 - g_coeff_) * target_ + g_coeff_ * g_;
        return g_;
    }

private:
    double c_, g_coeff_;
    double before_ = 0.0, after_ = 0.0, target_ = 1.0, g_ = 1.0;
    std::size_t frame_ = 0;
};

constexpr std::size_t STEREO_WIDTH_BLOCK = 8192;

double correlation_of(const std::vector<double>& l, const std::vector<double>& r) {
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        lr += l[i] * r[i];
        ll += l[i] * l[i];
        rr += r[i] * r[i];
    }
    return lr / (std::sqrt(ll * rr) + EPS);
}

}  // namespace

MidSide ms_encode(const AudioBuffer& x) {
    if (x.channel_count() != 2) throw value_error("Mid/side encoding needs a two-channel buffer");
    const std::size_t n = x.frames();
    MidSide ms{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        ms.mid[i] = (x[0][i] + x[1][i]) / 2.0;
        ms.side[i] = (x[0][i] - x[1][i]) / 2.0;
    }
    return ms;
}

AudioBuffer ms_decode(const std::vector<double>& mid, const std::vector<double>& side) {
    if (mid.size() != side.size()) throw value_error("Mid and side signals must have the same length");
    AudioBuffer out(2, mid.size());
    for (std::size_t i = 0; i < mid.size(); ++i) {
        out[0][i] = mid[i] + side[i];
        out[1][i] = mid[i] - side[i];
    }
    return out;
}

AudioBuffer widen(const AudioBuffer& x, double amount) {
    if (x.channel_count() != 2) return x;
    MidSide ms = ms_encode(x);
    for (double& v : ms.side) v *= amount;
    AudioBuffer out = ms_decode(ms.mid, ms.side);
    if (amount > 1.0) scale_in_place(out, wide_image_trim(amount));
    return out;
}

namespace {

SosFilter side_lowpass(double fs, double hz) {
    const SosSection section = biquad_section(biquad("lowpass", fs, hz, 0.0, 0.707));
    return SosFilter(std::span(&section, 1));
}

}  // namespace

struct MultibandWidener::State {
    State(double fs, double amount, const BandWidths& widths, int processing_revision)
        : amount(clamp_width(amount)),
          low(clamp_width(widths.low)),
          low_mid(clamp_width(widths.low_mid)),
          high_mid(clamp_width(widths.high_mid)),
          high(clamp_width(widths.high)),
          f180(side_lowpass(fs, 180.0)),
          f1k(side_lowpass(fs, 1000.0)),
          f5k(side_lowpass(fs, 5000.0)),
          compensation(fs) {
        const auto near_one = [](double v) { return std::abs(v - 1.0) <= 0.002; };
        identity = near_one(this->amount) && near_one(low) && near_one(low_mid) && near_one(high_mid) && near_one(high);
        effective = this->amount * std::sqrt((low * low + low_mid * low_mid + high_mid * high_mid + high * high) / 4.0);
        trim = wide_image_trim(effective);
        compensate = processing_revision >= 2;
    }

    double amount, low, low_mid, high_mid, high;
    double effective = 1.0, trim = 1.0;
    bool identity = false, compensate = false;
    SosFilter f180, f1k, f5k;
    WidthCompensator compensation;
    std::vector<double> side = std::vector<double>(STEREO_WIDTH_BLOCK), s180 = std::vector<double>(STEREO_WIDTH_BLOCK),
                        s1k = std::vector<double>(STEREO_WIDTH_BLOCK), s5k = std::vector<double>(STEREO_WIDTH_BLOCK);
};

MultibandWidener::MultibandWidener(double amount, double fs, const BandWidths& widths, int processing_revision)
    : state_(std::make_unique<State>(fs, amount, widths, processing_revision)) {}

MultibandWidener::~MultibandWidener() = default;
MultibandWidener::MultibandWidener(MultibandWidener&&) noexcept = default;
MultibandWidener& MultibandWidener::operator=(MultibandWidener&&) noexcept = default;

bool MultibandWidener::identity() const { return state_->identity; }

// A block at a time with the filter states carried: the same samples as whole-signal
// filtering of the side, without whole-song intermediates.
void MultibandWidener::process(std::span<double> left, std::span<double> right) {
    State& st = *state_;
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t start = 0; start < n; start += STEREO_WIDTH_BLOCK) {
        const std::size_t len = std::min(STEREO_WIDTH_BLOCK, n - start);
        double* l = left.data() + start;
        double* r = right.data() + start;
        for (std::size_t i = 0; i < len; ++i) st.side[i] = (l[i] - r[i]) / 2.0;
        const std::span<const double> block(st.side.data(), len);
        st.f180.process(block, std::span(st.s180.data(), len));
        st.f1k.process(block, std::span(st.s1k.data(), len));
        st.f5k.process(block, std::span(st.s5k.data(), len));
        for (std::size_t i = 0; i < len; ++i) {
            const double mid = (l[i] + r[i]) / 2.0;
            const double shaped =
                st.amount * (st.low * st.s180[i] + st.low_mid * (st.s1k[i] - st.s180[i]) +
                             st.high_mid * (st.s5k[i] - st.s1k[i]) + st.high * (st.side[i] - st.s5k[i]));
            double out_left = mid + shaped, out_right = mid - shaped;
            if (st.compensate) {
                const double g = st.compensation(mid, st.side[i], shaped);
                out_left *= g;
                out_right *= g;
            } else if (st.effective > 1.0) {
                out_left *= st.trim;
                out_right *= st.trim;
            }
            l[i] = out_left;
            r[i] = out_right;
        }
    }
}

AudioBuffer multiband_widen(AudioBuffer x, double amount, double fs, const BandWidths& widths,
                            int processing_revision) {
    if (x.channel_count() != 2) return x;
    MultibandWidener widener(amount, fs, widths, processing_revision);
    if (widener.identity()) return x;
    widener.process(x[0], x[1]);
    return x;
}

std::vector<double> signal_width_compensation(const std::vector<double>& mid, const std::vector<double>& side,
                                              const std::vector<double>& shaped, double fs) {
    const std::size_t n = std::min({mid.size(), side.size(), shaped.size()});
    std::vector<double> gain(n);
    WidthCompensator compensation(fs);
    for (std::size_t i = 0; i < n; ++i) gain[i] = compensation(mid[i], side[i], shaped[i]);
    return gain;
}

void filter_half_in_place(AudioBuffer& x, std::span<const SosSection> sos, bool mid) {
    SosFilter filter(sos);
    const std::size_t n = x.frames();
    std::vector<double> half(std::min(n, STEREO_WIDTH_BLOCK));
    std::vector<double>& left = x[0];
    std::vector<double>& right = x[1];
    // A block at a time with the filter's state carried. Each frame's other half is read before
    // the frame is rewritten, so the song is worked in place and only a block is held.
    for (std::size_t start = 0; start < n; start += STEREO_WIDTH_BLOCK) {
        const std::size_t len = std::min(STEREO_WIDTH_BLOCK, n - start);
        double* l = left.data() + start;
        double* r = right.data() + start;
        for (std::size_t i = 0; i < len; ++i) half[i] = mid ? (l[i] + r[i]) / 2.0 : (l[i] - r[i]) / 2.0;
        filter.process_inplace(std::span(half.data(), len));
        for (std::size_t i = 0; i < len; ++i) {
            const double other = mid ? (l[i] - r[i]) / 2.0 : (l[i] + r[i]) / 2.0;
            const double m = mid ? half[i] : other;
            const double s = mid ? other : half[i];
            l[i] = m + s;
            r[i] = m - s;
        }
    }
}

AudioBuffer mono_below(AudioBuffer x, double fs, double freq_hz) {
    if (x.channel_count() != 2 || !(freq_hz > 0.0)) return x;
    const SosSection hp = biquad_section(biquad("highpass", fs, freq_hz, 0.0, 0.707));
    filter_half_in_place(x, std::span(&hp, 1), false);
    return x;
}

double correlation(const AudioBuffer& x) {
    if (x.channel_count() != 2) return 1.0;
    return correlation_of(x[0], x[1]);
}

BandCorrelations band_correlations(const AudioBuffer& x, double fs) {
    BandCorrelationStream stream(x.channel_count(), fs);
    stream.feed(x, 0, x.frames());
    return stream.result();
}

struct BandCorrelationStream::Band {
    std::vector<SectionPair> sections;
    double lr = 0.0, ll = 0.0, rr = 0.0;
};

BandCorrelationStream::BandCorrelationStream(std::size_t channels, double fs) {
    if (channels != 2) return;
    const double nyq = std::max(1.0, fs / 2.0);
    const double low_cut = std::max(10.0, std::min(180.0, 0.8 * nyq));
    const double mid_cut = std::max(10.0, std::min(1000.0, 0.88 * nyq));
    const double high_cut = std::max(10.0, std::min(5000.0, 0.94 * nyq));

    const auto join = [](std::vector<SosSection> first, const std::vector<SosSection>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const std::vector<SosSection> filters[BAND_COUNT] = {
        lr4(fs, low_cut, CrossoverSide::low),
        join(lr4(fs, low_cut, CrossoverSide::high), lr4(fs, mid_cut, CrossoverSide::low)),
        join(lr4(fs, mid_cut, CrossoverSide::high), lr4(fs, high_cut, CrossoverSide::low)),
        lr4(fs, high_cut, CrossoverSide::high)};
    bands_.resize(BAND_COUNT);
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        for (const auto& section : filters[b]) bands_[b].sections.emplace_back(section, section);
    }
}

BandCorrelationStream::~BandCorrelationStream() = default;

void BandCorrelationStream::feed(const AudioBuffer& window, std::size_t begin, std::size_t end) {
    if (bands_.empty() || end <= begin) return;
    // Each band filters left and right in the two lanes of one vector and adds up the
    // correlation sums sample by sample, in the order correlation_of adds them, without
    // holding the filtered signals; the four bands run at once on the piece pool. Filter
    // states and sums carry over to the next frames.
    const double* left = window[0].data();
    const double* right = window[1].data();
    run_pieces(piece_pool(), BAND_COUNT, 1, [&](std::size_t first_band, std::size_t last_band) {
        for (std::size_t b = first_band; b < last_band; ++b) {
            Band& band = bands_[b];
            double lr = band.lr, ll = band.ll, rr = band.rr;
            for (std::size_t i = begin; i < end; ++i) {
                DoublePair v{left[i], right[i]};
                for (auto& section : band.sections) v = section.step(v);
                lr += v[0] * v[1];
                ll += v[0] * v[0];
                rr += v[1] * v[1];
            }
            band.lr = lr;
            band.ll = ll;
            band.rr = rr;
        }
    });
}

BandCorrelations BandCorrelationStream::result() const {
    if (bands_.empty()) return {};
    double value[BAND_COUNT];
    for (std::size_t b = 0; b < BAND_COUNT; ++b) {
        const Band& band = bands_[b];
        value[b] = std::clamp(band.lr / (std::sqrt(band.ll * band.rr) + EPS), -1.0, 1.0);
    }
    BandCorrelations out;
    out.low = value[0];
    out.low_mid = value[1];
    out.high_mid = value[2];
    out.high = value[3];
    return out;
}

}  // namespace velmar::dsp
