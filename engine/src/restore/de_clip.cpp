#include "restore/de_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "dsp/brent_minimize.h"
#include "dsp/fft.h"
#include "dsp/least_squares.h"
#include "dsp/natural_spline.h"

namespace velmar::restore {
namespace {

constexpr double MAX_CEILING = 0.999;
constexpr std::size_t TONE_COLUMNS = 7;
constexpr std::size_t MIN_TONE_RUN = 6;
constexpr std::size_t MIN_TONE_SAMPLES = 32;
constexpr double TONE_XATOL_HZ = 1e-5;
constexpr int TONE_MAX_EVALUATIONS = 24;
constexpr double TONE_FIT_LIMIT = 0.002;

struct DeClipRun {
    std::size_t begin;
    std::size_t end;
};

// The tone model of a window: a constant plus sine and cosine at f, 2 f and 3 f, fitted to the
// window's unclipped samples (positions relative to the window start).
class ToneModel {
public:
    explicit ToneModel(double rate) : rate_(rate) {}

    // Takes the unclipped samples of frames [w0, w1) (buffers are reused from window to window).
    void load(const std::vector<double>& x, const std::vector<char>& clipped, std::size_t w0, std::size_t w1) {
        positions_.clear();
        values_.clear();
        for (std::size_t t = w0; t < w1; ++t) {
            if (!clipped[t]) {
                positions_.push_back(static_cast<double>(t - w0));
                values_.push_back(x[t]);
            }
        }
        design_.resize(positions_.size() * TONE_COLUMNS);
    }

    // Mean square residual of the least-squares fit at frequency f.
    double error(double f) {
        fill_design(f);
        const auto fit = dsp::least_squares(design_, positions_.size(), TONE_COLUMNS, values_, &workspace_);
        coefficients_ = fit.coefficients;
        return fit.residual_sum_squares / static_cast<double>(positions_.size());
    }

    // The model last fitted by error(f), at position p.
    double predict(double f, double p) const {
        double row[TONE_COLUMNS];
        fill_row(f, p, row);
        double v = 0.0;
        for (std::size_t c = 0; c < TONE_COLUMNS; ++c) v += row[c] * coefficients_[c];
        return v;
    }

    std::size_t samples() const { return positions_.size(); }
    double mean_square() const {
        double s = 0.0;
        for (const double v : values_) s += v * v;
        return s / static_cast<double>(values_.size());
    }

private:
    // The 2nd and 3rd harmonics from the fundamental by the double- and triple-angle formulas.
    void fill_row(double f, double p, double* row) const {
        const double phase = 2.0 * M_PI * f * p / rate_;
        const double s = std::sin(phase);
        const double c = std::cos(phase);
        row[0] = 1.0;
        row[1] = s;
        row[2] = c;
        row[3] = 2.0 * s * c;
        row[4] = 1.0 - 2.0 * s * s;
        row[5] = s * (3.0 - 4.0 * s * s);
        row[6] = c * (4.0 * c * c - 3.0);
    }
    void fill_design(double f) {
        for (std::size_t r = 0; r < positions_.size(); ++r) fill_row(f, positions_[r], design_.data() + r * TONE_COLUMNS);
    }

    std::vector<double> positions_;
    std::vector<double> values_;
    double rate_;
    std::vector<double> design_;
    std::vector<double> coefficients_;
    dsp::LeastSquaresWorkspace workspace_;
};

// Frequency of the largest spectral peak above DC of `window` under a symmetric Hann window.
double nominal_frequency(const std::vector<double>& window, double rate) {
    const std::size_t len = window.size();
    std::vector<double> tapered(len);
    for (std::size_t i = 0; i < len; ++i) {
        const double w = len == 1 ? 1.0 : 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(len - 1));
        tapered[i] = window[i] * w;
    }
    const std::vector<dsp::Complex> spectrum = dsp::rfft(tapered);
    std::size_t best = 1;
    double best_magnitude = -1.0;
    for (std::size_t k = 1; k < spectrum.size(); ++k) {
        const double m = std::abs(spectrum[k]);
        if (m > best_magnitude) {
            best_magnitude = m;
            best = k;
        }
    }
    return static_cast<double>(best) * rate / static_cast<double>(len);
}

// The highest a flat top can plausibly have stood: below both lines that leave the run's edges
// at the slope the signal had on its way in and out. Each edge's slope is a secant over three
// quarters of the run's length, and the two are averaged, so that one edge's wiggle neither
// shuts the bound nor opens it. A peak bends away from those lines, so a true top stays under
// them. The cubic through the edges takes its slopes from single samples, and across a long run
// a steep edge (a transient riding on the peak) would lift it far above the music: with the
// float working file's headroom, the rebuild then overshot the truth by more than the clipping
// had cut, and full strength ended worse than half. The bound never holds a top lower than a
// plain repair's ceiling: on light clipping the edges barely slope, and a bound under the
// ceiling kept the flat top where a plain repair rebuilt it.
struct TangentBound {
    double left_value = 0.0;  // magnitude at frame left_frame
    double right_value = 0.0;
    double slope = 0.0;  // magnitude gained per frame away from either edge, never negative
    std::size_t left_frame = 0;
    std::size_t right_frame = 0;
    bool active = false;

    double at(std::size_t t) const {
        if (!active) return std::numeric_limits<double>::infinity();
        return std::min(left_value + slope * static_cast<double>(t - left_frame),
                        right_value + slope * static_cast<double>(right_frame - t));
    }
};

TangentBound tangent_bound(const std::vector<double>& x, const std::vector<char>& clipped, const DeClipRun& run,
                           double sign) {
    const std::size_t n = x.size();
    const std::size_t length = run.end - run.begin;
    const auto baseline = std::max<std::size_t>(1, (3 * length) / 4);
    const std::size_t a = run.begin - 1;
    const std::size_t b = run.end;
    // A secant ends on an unclipped sample (the run's second neighbours always are).
    std::size_t back = std::min(baseline, a);
    while (back > 1 && clipped[a - back]) --back;
    std::size_t ahead = std::min(baseline, n - 1 - b);
    while (ahead > 1 && clipped[b + ahead]) --ahead;
    TangentBound bound;
    bound.left_frame = a;
    bound.right_frame = b;
    bound.left_value = sign * x[a];
    bound.right_value = sign * x[b];
    const double left = sign * (x[a] - x[a - back]) / static_cast<double>(back);
    const double right = sign * (x[b] - x[b + ahead]) / static_cast<double>(ahead);
    bound.slope = std::max(0.0, 0.5 * (left + right));
    bound.active = true;
    return bound;
}

std::vector<double> declip_channel(const std::vector<double>& x, double rate, double amount,
                                   const DeClipSettings& settings, double ceiling) {
    const std::size_t n = x.size();
    std::vector<char> clipped(n);
    std::size_t clipped_count = 0;
    for (std::size_t t = 0; t < n; ++t) {
        clipped[t] = std::abs(x[t]) >= ceiling;
        clipped_count += clipped[t] ? 1 : 0;
    }
    if (clipped_count == 0 || n - clipped_count < 4) return x;

    // Every clipped run, with the knot index (among the unclipped samples) of the frame before
    // it; the runs that qualify for a rebuild become candidates.
    const auto longest = static_cast<std::size_t>(std::max(1.0, std::floor(0.01 * rate)));
    struct ClippedRun {
        DeClipRun run;
        std::size_t knot_before;  // knot index of frame run.begin - 1 (valid when begin > 0)
    };
    std::vector<ClippedRun> all_runs;
    std::vector<std::size_t> candidates;  // indices into all_runs
    std::size_t clipped_before = 0;
    for (std::size_t i = 0; i < n;) {
        if (!clipped[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && clipped[j]) ++j;
        const DeClipRun run{i, j};
        bool ok = run.begin >= 2 && run.end + 2 <= n && run.end - run.begin <= longest && !clipped[run.begin - 2] &&
                  !clipped[run.end + 1];
        if (ok) {
            const bool positive = x[run.begin] > 0.0;
            for (std::size_t t = run.begin; t < run.end && ok; ++t) ok = (x[t] > 0.0) == positive;
        }
        all_runs.push_back({run, run.begin > 0 ? run.begin - 1 - clipped_before : 0});
        if (ok) candidates.push_back(all_runs.size() - 1);
        clipped_before += j - i;
        i = j;
    }
    if (candidates.empty()) return x;

    // Knots are the unclipped samples, read in place: knot k lies at frame k plus the clipped
    // frames of the runs before it. Consecutive knots advance a cursor over the runs; a jump
    // (the start of a block of knots) searches for its place.
    std::vector<std::size_t> knot_after(all_runs.size());       // knot index of the frame after run r
    std::vector<std::size_t> clipped_prefix(all_runs.size() + 1, 0);  // clipped frames in runs [0, r)
    for (std::size_t r = 0; r < all_runs.size(); ++r) {
        knot_after[r] = all_runs[r].run.begin - clipped_prefix[r];
        clipped_prefix[r + 1] = clipped_prefix[r] + (all_runs[r].run.end - all_runs[r].run.begin);
    }
    std::size_t cursor_knot = static_cast<std::size_t>(-1);
    std::size_t runs_passed = 0;  // runs that lie before the current knot
    const dsp::SplineKnotReader knot = [&](std::size_t k, double& kx, double& ky) {
        if (k != cursor_knot + 1) {
            runs_passed = static_cast<std::size_t>(std::upper_bound(knot_after.begin(), knot_after.end(), k) - knot_after.begin());
        } else {
            while (runs_passed < knot_after.size() && knot_after[runs_passed] <= k) ++runs_passed;
        }
        cursor_knot = k;
        const std::size_t frame = k + clipped_prefix[runs_passed];
        kx = static_cast<double>(frame);
        ky = x[frame];
    };
    std::vector<std::size_t> wanted;
    wanted.reserve(2 * candidates.size());
    for (const std::size_t r : candidates) {
        wanted.push_back(all_runs[r].knot_before);
        wanted.push_back(all_runs[r].knot_before + 1);
    }
    const std::vector<double> moments = dsp::natural_spline_moments_at(n - clipped_count, knot, wanted);

    const double cap = settings.enhanced ? 2.0 * ceiling : MAX_CEILING;
    const bool refine = settings.enhanced && settings.iterative;
    const auto half_window = static_cast<std::size_t>(std::floor(0.02 * rate));
    const double bucket_frames = std::max(1.0, 0.05 * rate);
    std::map<std::size_t, double> frequency_cache;

    std::vector<double> out = x;
    std::vector<double> rebuilt;
    std::vector<double> window;
    ToneModel model(rate);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const DeClipRun& run = all_runs[candidates[c]].run;
        const double m0 = moments[2 * c];
        const double m1 = moments[2 * c + 1];
        const auto x0 = static_cast<double>(run.begin - 1);
        const auto x1 = static_cast<double>(run.end);
        const double sign = x[run.begin] > 0.0 ? 1.0 : -1.0;
        rebuilt.assign(run.end - run.begin, 0.0);
        const TangentBound bound = settings.enhanced ? tangent_bound(x, clipped, run, sign) : TangentBound{};
        for (std::size_t t = run.begin; t < run.end; ++t) {
            const double spline = dsp::natural_spline_piece(x0, x1, x[run.begin - 1], x[run.end], m0, m1, static_cast<double>(t));
            const double limit = settings.enhanced ? std::min(cap, std::max(bound.at(t), MAX_CEILING)) : cap;
            rebuilt[t - run.begin] = std::max(std::abs(x[t]), std::min(spline * sign, limit));
        }

        if (refine && run.end - run.begin >= MIN_TONE_RUN) {
            const std::size_t w0 = run.begin >= half_window ? run.begin - half_window : 0;
            const std::size_t w1 = std::min(n, run.end + half_window);
            model.load(x, clipped, w0, w1);
            if (model.samples() >= MIN_TONE_SAMPLES) {
                const auto bucket = static_cast<std::size_t>(std::floor(static_cast<double>(run.begin) / bucket_frames));
                double frequency = 0.0;
                if (const auto cached = frequency_cache.find(bucket); cached != frequency_cache.end()) {
                    frequency = cached->second;
                } else {
                    window.assign(x.begin() + static_cast<std::ptrdiff_t>(w0), x.begin() + static_cast<std::ptrdiff_t>(w1));
                    for (std::size_t t = run.begin; t < run.end; ++t) window[t - w0] = sign * rebuilt[t - run.begin];
                    const double len = static_cast<double>(w1 - w0);
                    const double nominal = nominal_frequency(window, rate);
                    const double reach = 0.7 * rate / len;
                    const double lo = std::max(20.0, nominal - reach);
                    const double hi = std::min(0.16 * rate, nominal + reach);
                    frequency = lo > hi ? nominal
                                        : dsp::brent_minimize([&model](double f) { return model.error(f); }, lo, hi,
                                                              TONE_XATOL_HZ, TONE_MAX_EVALUATIONS)
                                              .x;
                    frequency_cache.emplace(bucket, frequency);
                }
                const double error = model.error(frequency);
                if (error < TONE_FIT_LIMIT * std::max(model.mean_square(), 1e-12)) {
                    for (std::size_t t = run.begin; t < run.end; ++t) {
                        const double predicted = model.predict(frequency, static_cast<double>(t - w0));
                        rebuilt[t - run.begin] = std::min(std::max(predicted * sign, std::abs(x[t])), 2.0 * ceiling);
                    }
                }
            }
        }
        for (std::size_t t = run.begin; t < run.end; ++t) {
            out[t] = x[t] * (1.0 - amount) + sign * rebuilt[t - run.begin] * amount;
        }
    }
    return out;
}

}  // namespace

AudioBuffer de_clip(const AudioBuffer& audio, double rate, double amount, const DeClipSettings& settings) {
    const double amt = std::clamp(amount, 0.0, 1.0);
    if (!(amt > 0.0) || audio.frames() < 8) return audio;
    const double threshold = std::clamp(settings.threshold_db, -12.0, 0.0);
    const double ceiling = std::clamp(std::pow(10.0, threshold / 20.0), 0.5, MAX_CEILING);
    AudioBuffer out;
    out.channels.reserve(audio.channel_count());
    for (std::size_t c = 0; c < audio.channel_count(); ++c) {
        out.channels.push_back(declip_channel(audio[c], rate, amt, settings, ceiling));
    }
    return out;
}

}  // namespace velmar::restore
