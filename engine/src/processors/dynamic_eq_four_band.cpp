#include "processors/dynamic_eq_four_band.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>

#include "core/worker_pool.h"
#include "dsp/iir_filter.h"
#include "processors/dynamic_eq_shelf.h"

namespace velmar::dsp {

namespace {

constexpr double SHELF_DETECT_Q = 0.70710678118;
constexpr float EPS_F = 1e-12f;
// Share of the band above its threshold that a dynamic or balance band removes.
constexpr float DYNAMIC_EQ_FOUR_BAND_SHARE_SCALE = 0.82f;
// A balance band must move this much more than its neighbours before it acts.
constexpr float BALANCE_MARGIN = 1.18f;
constexpr double MAX_BOOST_DB = 3.0;
constexpr double MAX_FIXED_CUT_DB = 12.0;
constexpr std::size_t WORK_BLOCK_FRAMES = 16384;

enum class Mode { dynamic, balance, fixed };

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

template <class T>
std::array<T, DYNEQ_BANDS> expand(std::span<const T> values, const std::array<T, DYNEQ_BANDS>& defaults) {
    std::array<T, DYNEQ_BANDS> out = defaults;
    if (values.size() >= DYNEQ_BANDS) {
        std::copy_n(values.begin(), DYNEQ_BANDS, out.begin());
    } else if (values.size() == 4) {
        out[0] = values[0];
        out[1] = values[1];
        out[3] = values[2];
        out[5] = values[3];
    } else {
        std::copy(values.begin(), values.end(), out.begin());
    }
    return out;
}

// v clamped to lo..hi; a non-finite value takes the default.
double bounded(double v, double fallback, double lo, double hi) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// e^(-1 / max(1, fs t)) as a 32-bit float: a time constant never drops below one frame.
float detector_coeff(double fs, double t) { return static_cast<float>(std::exp(-1.0 / std::max(1.0, fs * t))); }

double response_factor(std::string_view response) {
    const std::string r = lower(response);
    if (r == "smooth") return 1.65;
    if (r == "fast") return 0.58;
    return 1.0;
}

// Everything about one band that stays fixed for the call.
struct BandPlan {
    bool active = false;  // amount > 0
    float amount = 0.0f;
    float sens = 1.0f;
    float cap = 0.0f;          // largest share per frame (dynamic, balance)
    float fixed_share = 0.0f;  // constant share (fixed)
    Mode mode = Mode::dynamic;
    bool boost = false;
    DyneqRoute route = DyneqRoute::stereo;
    bool shelf = false;  // acts through a DynamicEqShelf
    bool high_shelf = false;
    double center_hz = 0.0;
    double q = 0.7;
    std::string type;
    SosSection filter{};
    float attack = 0.0f, release = 0.0f, rise = 0.0f, fall = 0.0f;
    float floor = 0.0f, trigger = 0.0f;
};

// The running state of one band and its scratch for one chunk.
struct BandRun {
    std::vector<SosFilter> filters;  // per channel
    float attack_state = 0.0f, release_state = 0.0f, rise_state = 0.0f, fall_state = 0.0f;
    std::optional<DynamicEqShelf> shelf;
    std::array<std::vector<double>, 2> signal;
    std::vector<float> env;
    std::vector<float> baseline;
    std::vector<float> share;
    std::vector<double> applied;  // the share as applied: signed for a boost band
    double peak_db = 0.0;         // this chunk's largest cut (or boost) in dB
};

// The band signal of a chunk: the input through the band's filter, then routed.
void form_signal(const BandPlan& plan, BandRun& run, const std::array<std::vector<double>, 2>& input,
                 std::size_t channels, std::size_t len) {
    for (std::size_t c = 0; c < channels; ++c) {
        run.signal[c].resize(len);
        run.filters[c].process(std::span<const double>(input[c].data(), len), run.signal[c]);
    }
    if (channels != 2 || plan.route == DyneqRoute::stereo) return;
    std::vector<double>& l = run.signal[0];
    std::vector<double>& r = run.signal[1];
    if (plan.route == DyneqRoute::mid) {
        for (std::size_t i = 0; i < len; ++i) l[i] = r[i] = (l[i] + r[i]) / 2.0;
    } else {
        for (std::size_t i = 0; i < len; ++i) {
            l[i] = (l[i] - r[i]) / 2.0;
            r[i] = -l[i];
        }
    }
}

// Envelope and baseline of the band signal, in 32-bit floats.
void measure(const BandPlan& plan, BandRun& run, std::size_t channels, std::size_t len) {
    run.env.resize(len);
    run.baseline.resize(len);
    const float a = plan.attack, ia = 1.0f - a;
    const float r = plan.release, ir = 1.0f - r;
    const float br = plan.rise, ibr = 1.0f - br;
    const float bf = plan.fall, ibf = 1.0f - bf;
    float sa = run.attack_state, sr = run.release_state, sbr = run.rise_state, sbf = run.fall_state;
    const double* l = run.signal[0].data();
    const double* rr = channels == 2 ? run.signal[1].data() : nullptr;
    for (std::size_t i = 0; i < len; ++i) {
        const double m = rr ? std::max(std::abs(l[i]), std::abs(rr[i])) : std::abs(l[i]);
        const float d = static_cast<float>(m);
        sa = ia * d + a * sa;
        sr = ir * d + r * sr;
        const float env = std::max(sa, sr);
        sbr = ibr * env + br * sbr;
        sbf = ibf * env + bf * sbf;
        run.env[i] = env;
        run.baseline[i] = std::max(sbr, sbf);
    }
    run.attack_state = sa;
    run.release_state = sr;
    run.rise_state = sbr;
    run.fall_state = sbf;
}

float movement(const BandPlan& plan, const BandRun& run, std::size_t i) {
    return run.env[i] / std::max(run.baseline[i], plan.floor);
}

// The share per frame of band b, its peak in dB for this chunk, and the share as applied.
void compute_share(std::size_t b, const std::array<BandPlan, DYNEQ_BANDS>& plans,
                   std::array<BandRun, DYNEQ_BANDS>& runs, std::size_t len) {
    const BandPlan& plan = plans[b];
    BandRun& run = runs[b];
    run.share.resize(len);
    if (plan.mode == Mode::fixed) {
        std::fill(run.share.begin(), run.share.end(), plan.fixed_share);
    } else if (plan.mode == Mode::dynamic) {
        for (std::size_t i = 0; i < len; ++i) {
            const float env = run.env[i];
            const float threshold = std::max(run.baseline[i] * plan.trigger, plan.floor) * plan.sens;
            const float share = std::max(env - threshold, 0.0f) / std::max(env, EPS_F) * plan.amount * DYNAMIC_EQ_FOUR_BAND_SHARE_SCALE;
            run.share[i] = std::min(share, plan.cap);
        }
    } else {
        const std::size_t left = b == 0 ? 1 : b - 1;
        const std::size_t right = b == DYNEQ_BANDS - 1 ? DYNEQ_BANDS - 2 : b + 1;
        for (std::size_t i = 0; i < len; ++i) {
            const float own = movement(plan, run, i);
            float neighbour;
            if (b == 0 || b == DYNEQ_BANDS - 1) {
                neighbour = movement(plans[b == 0 ? right : left], runs[b == 0 ? right : left], i);
            } else {
                neighbour = (movement(plans[left], runs[left], i) + movement(plans[right], runs[right], i)) / 2.0f;
            }
            const float threshold = neighbour * BALANCE_MARGIN * plan.sens;
            const float share = std::max(own - threshold, 0.0f) / std::max(own, EPS_F) * plan.amount * DYNAMIC_EQ_FOUR_BAND_SHARE_SCALE;
            run.share[i] = std::min(share, plan.cap);
        }
    }

    const float largest = len == 0 ? 0.0f : *std::max_element(run.share.begin(), run.share.end());
    const double cut_db = -20.0 * std::log10(std::max(1e-6, 1.0 - static_cast<double>(largest)));
    run.applied.resize(len);
    if (!plan.boost) {
        run.peak_db = cut_db;
        std::copy(run.share.begin(), run.share.end(), run.applied.begin());
        return;
    }
    // A boost mirrors the cut the share would make, up to +3 dB; subtracting the band times
    // the negative share adds it back in.
    const auto boost_db = [](double share) {
        return std::min(MAX_BOOST_DB, -20.0 * std::log10(std::max(0.001, 1.0 - share)));
    };
    run.peak_db = boost_db(largest);
    for (std::size_t i = 0; i < len; ++i) {
        const double share = run.share[i];
        run.applied[i] = share == 0.0 ? 0.0 : -(std::pow(10.0, boost_db(share) / 20.0) - 1.0);
    }
}

}  // namespace

std::array<double, DYNEQ_BANDS> expand_dyneq(std::span<const double> values,
                                             const std::array<double, DYNEQ_BANDS>& defaults) {
    return expand(values, defaults);
}

std::array<std::string, DYNEQ_BANDS> expand_dyneq(std::span<const std::string> values,
                                                  const std::array<std::string, DYNEQ_BANDS>& defaults) {
    return expand(values, defaults);
}

BiquadCoefficients dyneq_band_filter(double fs, double center_hz, double q, std::string_view band_type) {
    const EqDesignParameters p = eq_design_parameters(fs, center_hz, 0.0, q);
    const double band_q = std::clamp(p.q, 0.3, 100.0);
    const std::string type = lower(band_type);
    if (type == "low_shelf") return biquad("lowpass", fs, center_hz, 0.0, SHELF_DETECT_Q);
    if (type == "high_shelf") return biquad("highpass", fs, center_hz, 0.0, SHELF_DETECT_Q);
    return biquad("bandpass", fs, center_hz, 0.0, band_q);
}

DynamicEqResult dynamic_eq_four_band(AudioBuffer x, double fs, const DynamicEqSettings& s, std::size_t chunk_frames) {
    std::array<double, DYNEQ_BANDS> zeros{};
    std::array<std::string, DYNEQ_BANDS> default_types, cut, stereo, dynamic, balanced;
    for (std::size_t b = 0; b < DYNEQ_BANDS; ++b) {
        default_types[b] = DYNEQ_DEFAULT_TYPES[b];
        cut[b] = "cut";
        stereo[b] = "stereo";
        dynamic[b] = "dynamic";
        balanced[b] = "balanced";
    }
    const auto amounts = expand_dyneq(s.amounts, zeros);
    const auto sensitivities = expand_dyneq(s.sensitivities, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    const auto ranges = expand_dyneq(s.ranges_db, {4.0, 4.0, 4.0, 4.0, 4.0, 4.0});
    const auto responses = expand_dyneq(s.responses, balanced);
    const auto qs = expand_dyneq(s.qs, {0.7, 0.7, 0.7, 0.7, 0.7, 0.7});
    const auto types = expand_dyneq(s.types, default_types);
    const auto centers = expand_dyneq(s.centers, DYNEQ_FREQS);
    const auto modes = expand_dyneq(s.modes, dynamic);
    const auto directions = expand_dyneq(s.directions, cut);
    const auto routing = expand_dyneq(s.routing, stereo);

    DynamicEqResult result;
    std::array<BandPlan, DYNEQ_BANDS> plans;
    bool any_active = false, balance = false;
    for (std::size_t b = 0; b < DYNEQ_BANDS; ++b) {
        BandPlan& p = plans[b];
        const DynamicEqCircuit& circuit = DYNAMIC_EQ_CIRCUITS[b];
        const double amount = bounded(amounts[b], 0.0, 0.0, 1.0);
        const double sensitivity = bounded(sensitivities[b], 0.5, 0.0, 1.0);
        const double range_db = bounded(ranges[b], 4.0, 1.0, 12.0);
        const double q = bounded(qs[b], 0.7, 0.3, 100.0);
        p.center_hz = bounded(centers[b], DYNEQ_FREQS[b], DYNEQ_FREQ_RANGES[b][0], DYNEQ_FREQ_RANGES[b][1]);
        p.q = q;
        p.type = lower(types[b]);
        const std::string mode = lower(modes[b]);
        p.mode = mode == "balance" ? Mode::balance : mode == "fixed" ? Mode::fixed : Mode::dynamic;
        balance = balance || p.mode == Mode::balance;
        p.active = amount > 0.0;
        any_active = any_active || p.active;
        p.amount = static_cast<float>(amount);
        p.sens = static_cast<float>(std::pow(10.0, (0.5 - sensitivity) * 12.0 / 20.0));
        p.cap = std::min(circuit.maximum, static_cast<float>(1.0 - std::pow(10.0, -range_db / 20.0))) * p.amount;
        const double fixed_cut_db = std::clamp(amount * range_db, 0.0, MAX_FIXED_CUT_DB);
        p.fixed_share = std::min(circuit.maximum, static_cast<float>(1.0 - std::pow(10.0, -fixed_cut_db / 20.0)));
        p.boost = directions[b] == "boost";
        p.route = routing[b] == "mid" ? DyneqRoute::mid : routing[b] == "side" ? DyneqRoute::side : DyneqRoute::stereo;
        p.shelf = s.processing_revision >= 3 && p.active && (p.type == "low_shelf" || p.type == "high_shelf");
        p.high_shelf = p.type == "high_shelf";
        const double factor = response_factor(responses[b]);
        p.attack = detector_coeff(fs, circuit.attack_sec * factor);
        p.release = detector_coeff(fs, circuit.release_sec * factor);
        p.rise = detector_coeff(fs, circuit.baseline_rise_sec);
        p.fall = detector_coeff(fs, circuit.baseline_fall_sec);
        p.floor = circuit.floor;
        p.trigger = circuit.trigger;
    }
    if (!any_active || x.empty()) {
        result.audio = std::move(x);
        return result;
    }

    const std::size_t channels = std::min<std::size_t>(x.channel_count(), 2);
    const std::size_t n = x.frames();
    // The chunk's band work runs in blocks small enough to stay in cache; the states carry
    // across blocks as across chunks, so this changes nothing in the result.
    chunk_frames = std::clamp<std::size_t>(chunk_frames, 1, WORK_BLOCK_FRAMES);
    std::array<BandRun, DYNEQ_BANDS> runs;
    for (std::size_t b = 0; b < DYNEQ_BANDS; ++b) {
        plans[b].filter = biquad_section(dyneq_band_filter(fs, plans[b].center_hz, plans[b].q, plans[b].type));
        for (std::size_t c = 0; c < channels; ++c) runs[b].filters.emplace_back(std::span<const SosSection>(&plans[b].filter, 1));
        if (plans[b].shelf) runs[b].shelf.emplace(fs, plans[b].center_hz, plans[b].high_shelf, channels);
    }
    // Balance bands need every band's movement, idle bands included.
    std::vector<std::size_t> measured, acting;
    for (std::size_t b = 0; b < DYNEQ_BANDS; ++b) {
        if (balance || plans[b].active) measured.push_back(b);
        if (plans[b].active) acting.push_back(b);
    }

    std::array<std::vector<double>, 2> input;
    std::vector<std::function<void()>> tasks;
    std::array<double, DYNEQ_BANDS>& peaks = result.reduction_db;
    for (std::size_t start = 0; start < n; start += chunk_frames) {
        const std::size_t len = std::min(chunk_frames, n - start);
        for (std::size_t c = 0; c < channels; ++c) input[c].assign(x[c].begin() + start, x[c].begin() + start + len);

        tasks.clear();
        for (std::size_t b : measured) {
            tasks.emplace_back([&, b] {
                form_signal(plans[b], runs[b], input, channels, len);
                if (balance || plans[b].mode != Mode::fixed) measure(plans[b], runs[b], channels, len);
            });
        }
        band_pool().run_all(tasks);
        tasks.clear();
        for (std::size_t b : acting) tasks.emplace_back([&, b] { compute_share(b, plans, runs, len); });
        band_pool().run_all(tasks);

        for (std::size_t b : acting) {
            const BandRun& run = runs[b];
            if (plans[b].boost) {
                peaks[b] = std::min(peaks[b], -run.peak_db);
            } else {
                peaks[b] = std::max(peaks[b], run.peak_db);
            }
            if (plans[b].shelf) continue;
            for (std::size_t c = 0; c < channels; ++c) {
                double* y = x[c].data() + start;
                const double* band = run.signal[c].data();
                for (std::size_t i = 0; i < len; ++i) y[i] -= band[i] * run.applied[i];
            }
        }
        for (std::size_t b : acting) {
            if (!plans[b].shelf) continue;
            if (plans[b].mode == Mode::fixed) {
                runs[b].shelf->process(x, start, len, runs[b].applied.front(), plans[b].route);
            } else {
                runs[b].shelf->process(x, start, len, runs[b].applied, plans[b].route);
            }
        }
    }
    result.audio = std::move(x);
    return result;
}

}  // namespace velmar::dsp
