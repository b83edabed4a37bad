#include "dsp/true_peak.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <limits>
#include <type_traits>

#include "core/engine_error.h"
#include "dsp/db.h"
#include "dsp/fir_design.h"
#include "dsp/peak_floor.h"
#include "dsp/reconstruction_peak.h"
#include "dsp/true_peak_kernels.h"
#include "core/worker_pool.h"

namespace velmar::dsp {
namespace {

// The filter reaches REACH input frames to either side of an output sample, so every phase
// is a 21-tap dot product over input frames k - 10 .. k + 10.
constexpr std::size_t REACH = PEAK_KERNEL_REACH;
constexpr std::size_t PHASE_TAPS = PEAK_KERNEL_TAPS;
// Input frames per block of the block-wise loops.
constexpr std::size_t TRUE_PEAK_BLOCK = PEAK_KERNEL_BLOCK;

bool is_fast(std::string_view precision) {
    constexpr std::string_view fast = "fast";
    return precision.size() == fast.size() &&
           std::equal(precision.begin(), precision.end(), fast.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Polyphase form of the interpolation filter: coeff[p * PHASE_TAPS + t] weighs input frame
// k - REACH + t for upsampled sample k * F + p.
template <typename T>
std::vector<T> phase_bank(int factor, double kaiser_beta) {
    const auto f = static_cast<std::size_t>(factor);
    const std::vector<double> h = peak_interpolation_filter(factor, kaiser_beta);
    std::vector<T> bank(f * PHASE_TAPS, T(0));
    for (std::size_t p = 0; p < f; ++p) {
        for (std::size_t t = 0; t < PHASE_TAPS; ++t) {
            const std::size_t idx = (2 * REACH - t) * f + p;
            bank[p * PHASE_TAPS + t] = idx < h.size() ? static_cast<T>(h[idx]) : T(0);
        }
    }
    return bank;
}

// phase_bank for (factor, kaiser_beta), built once per process and kept: block-wise callers
// ask for the same few banks thousands of times per song, and building one evaluates a
// Kaiser window tap by tap. The bank is the same values either way.
template <typename T>
const std::vector<T>& shared_phase_bank(int factor, double kaiser_beta) {
    struct Entry {
        int factor;
        double kaiser_beta;
        std::vector<T> bank;
    };
    static std::mutex mutex;
    static std::deque<Entry> banks;  // a deque never moves its elements
    std::lock_guard lock(mutex);
    for (const Entry& e : banks) {
        if (e.factor == factor && e.kaiser_beta == kaiser_beta) return e.bank;
    }
    banks.push_back({factor, kaiser_beta, phase_bank<T>(factor, kaiser_beta)});
    return banks.back().bank;
}

// Copies input frames [first - REACH, first + count + REACH) of `signal` into `padded`,
// zeros outside the signal. Returns a sum that is NaN when a copied sample is NaN or infinite.
template <typename S, typename T>
T load_padded(std::span<const S> signal, std::size_t first, std::size_t count, T* padded) {
    const std::size_t n = signal.size();
    const std::size_t total = count + 2 * REACH;
    if (first >= REACH && first - REACH + total <= n) {
        const S* src = signal.data() + (first - REACH);
        for (std::size_t i = 0; i < total; ++i) padded[i] = static_cast<T>(src[i]);
        return non_finite_check(padded, total);
    }
    for (std::size_t i = 0; i < total; ++i) {
        const std::size_t pos = first + i;  // signal index + REACH
        padded[i] = (pos >= REACH && pos - REACH < n) ? static_cast<T>(signal[pos - REACH]) : T(0);
    }
    return non_finite_check(padded, total);
}

// The input frames load_padded copies, read in place where they all lie inside the signal
// and need no conversion (`padded` is then left as it was), else copied into `padded`.
// `check`, when given, receives load_padded's sum.
template <typename S, typename T>
const T* padded_input(std::span<const S> signal, std::size_t first, std::size_t count, T* padded, T* check) {
    const std::size_t total = count + 2 * REACH;
    if constexpr (std::is_same_v<S, T>) {
        if (first >= REACH && first - REACH + total <= signal.size()) {
            const T* src = signal.data() + (first - REACH);
            if (check != nullptr) *check = non_finite_check(src, total);
            return src;
        }
    }
    const T sum = load_padded(signal, first, count, padded);
    if (check != nullptr) *check = sum;
    return padded;
}


// Sample peak of `channel` read in precision T; NaN when a sample is NaN or infinite.
template <typename S, typename T = S>
double plain_peak(std::span<const S> channel) {
    T peak = T(0);
    T check = T(0);
    for (const S s : channel) {
        const T v = static_cast<T>(s);
        peak = std::max(peak, std::abs(v));
        check += v - v;
    }
    return std::isnan(check) ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(peak);
}

// Input frames per task of a whole-channel peak measurement (a multiple of TRUE_PEAK_BLOCK).
constexpr std::size_t PEAK_PIECE_FRAMES = 128 * TRUE_PEAK_BLOCK;

// Raises `floor` to the interpolated peak of input frames [begin, end) of `channel` in
// precision T, block by block, interpolating only the tiles that could rise above it (the
// floor other pieces raise is read at every block). `gain`: peak_gain_bound of `bank`. False
// when a sample there is NaN or infinite (the floor is then of no meaning).
template <typename S, typename T>
bool raise_to_piece_peak(std::span<const S> channel, std::size_t begin, std::size_t end, const T* bank,
                         std::size_t factor, double gain, PeakFloor& floor) {
    std::vector<T> padded(TRUE_PEAK_BLOCK + 2 * REACH);
    double running = floor.value();
    for (std::size_t first = begin; first < end; first += TRUE_PEAK_BLOCK) {
        const std::size_t count = std::min(TRUE_PEAK_BLOCK, end - first);
        T check = T(0);
        const T* input = padded_input(channel, first, count, padded.data(), &check);
        if (std::isnan(check)) return false;
        running = peak_above_in_block(input, count, bank, factor, gain, std::max(running, floor.value()));
        floor.raise(running);
    }
    return true;
}

// One channel's interpolated peak to measure.
struct PeakJob {
    std::span<const double> channel;
    int factor;
    double kaiser_beta;
    bool single_precision;  // the samples rounded to float, interpolated in float
    // The 8x reconstruction of reconstruction_peak.h instead of the factor and beta.
    bool reconstruction = false;
    // Jobs of one group are measured for their largest peak only (0.0 when every channel is
    // empty, NaN when one holds a NaN or infinite sample); they share one floor.
    std::size_t group = 0;
};

// The peak of every group of jobs, groups numbered from 0 to `groups` - 1. Every job is cut into pieces of
// PEAK_PIECE_FRAMES input frames and all pieces run on the piece pool, each raising its
// group's floor; a group's floor is its peak when every piece has run (a maximum does not
// depend on the order it is taken in, so the result is the same as one pass over each
// channel).
std::vector<double> group_peaks(const std::vector<PeakJob>& jobs, std::size_t groups) {
    for (const PeakJob& job : jobs) {
        if (job.group >= groups) throw value_error("Peak measurement group out of range.");
    }
    std::vector<PeakFloor> floors(groups);
    std::vector<char> finite(groups, 1);
    struct Bank {
        const double* taps_d = nullptr;
        const float* taps_f = nullptr;
        double gain = 0.0;
    };
    std::vector<Bank> banks(jobs.size());
    struct Piece {
        std::size_t job, begin, end;
    };
    std::vector<Piece> pieces;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const PeakJob& job = jobs[j];
        if (job.channel.empty()) continue;
        if (!job.reconstruction && job.factor <= 1) {
            const double peak =
                job.single_precision ? plain_peak<double, float>(job.channel) : plain_peak<double>(job.channel);
            if (std::isnan(peak)) finite[job.group] = 0;
            floors[job.group].raise(peak);
            continue;
        }
        if (!job.reconstruction) {
            const auto taps = static_cast<std::size_t>(job.factor) * PHASE_TAPS;
            if (job.single_precision) {
                banks[j].taps_f = shared_phase_bank<float>(job.factor, job.kaiser_beta).data();
                banks[j].gain = peak_gain_bound(std::span<const float>(banks[j].taps_f, taps), PHASE_TAPS);
            } else {
                banks[j].taps_d = shared_phase_bank<double>(job.factor, job.kaiser_beta).data();
                banks[j].gain = peak_gain_bound(std::span<const double>(banks[j].taps_d, taps), PHASE_TAPS);
            }
        }
        for (std::size_t begin = 0; begin < job.channel.size(); begin += PEAK_PIECE_FRAMES) {
            pieces.push_back({j, begin, std::min(job.channel.size(), begin + PEAK_PIECE_FRAMES)});
        }
    }
    std::vector<char> piece_finite(pieces.size(), 1);
    run_pieces(piece_pool(), pieces.size(), 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            const Piece& piece = pieces[i];
            const PeakJob& job = jobs[piece.job];
            PeakFloor& floor = floors[job.group];
            const Bank& bank = banks[piece.job];
            const auto f = static_cast<std::size_t>(job.factor);
            piece_finite[i] =
                job.reconstruction
                    ? raise_to_reconstruction_peak(job.channel, piece.begin, piece.end, floor)
                : job.single_precision
                    ? raise_to_piece_peak<double, float>(job.channel, piece.begin, piece.end, bank.taps_f, f,
                                                         bank.gain, floor)
                    : raise_to_piece_peak<double, double>(job.channel, piece.begin, piece.end, bank.taps_d, f,
                                                          bank.gain, floor);
        }
    });
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!piece_finite[i]) finite[jobs[pieces[i].job].group] = 0;
    }
    std::vector<double> result(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        result[g] = finite[g] ? floors[g].value() : std::numeric_limits<double>::quiet_NaN();
    }
    return result;
}

template <typename S, typename T>
double chunked_peak(std::span<const S> channel, int factor, double kaiser_beta) {
    if (channel.empty()) {
        return 0.0;
    }
    if (factor <= 1) {
        return plain_peak<S, T>(channel);
    }
    const auto f = static_cast<std::size_t>(factor);
    const std::vector<T>& bank = shared_phase_bank<T>(factor, kaiser_beta);
    PeakFloor floor;
    if (!raise_to_piece_peak<S, T>(channel, 0, channel.size(), bank.data(), f,
                                   peak_gain_bound(std::span<const T>(bank), PHASE_TAPS), floor)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return floor.value();
}

template <typename T>
void resample_chunk(std::span<const T> signal, std::size_t start, std::size_t end, int factor,
                    double kaiser_beta, std::span<T> out) {
    if (factor < 1 || start > end || end > signal.size()) {
        throw value_error("Invalid peak interpolation range.");
    }
    const auto f = static_cast<std::size_t>(factor);
    if (out.size() < (end - start) * f) {
        throw value_error("Peak interpolation output is too small.");
    }
    const std::vector<T>& bank = shared_phase_bank<T>(factor, kaiser_beta);
    std::vector<T> padded(TRUE_PEAK_BLOCK + 2 * REACH);
    for (std::size_t first = start; first < end; first += TRUE_PEAK_BLOCK) {
        const std::size_t count = std::min(TRUE_PEAK_BLOCK, end - first);
        load_padded(signal, first, count, padded.data());
        interpolate_peak_block(padded.data(), count, bank.data(), f, out.data() + (first - start) * f);
    }
}

double max_nan(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::max(a, b);
}

double peak_to_db(double peak) {
    if (std::isnan(peak)) {
        return peak;
    }
    return 20.0 * std::log10(std::max(peak, EPS));
}

using ChannelViews = std::vector<std::span<const double>>;

ChannelViews true_peak_views_of(const AudioBuffer& x) {
    ChannelViews views;
    views.reserve(x.channel_count());
    for (const auto& ch : x.channels) {
        views.emplace_back(ch);
    }
    return views;
}

// max_nan over a run of channel peaks, from 0.
double largest_of(const std::vector<double>& peaks, std::size_t first, std::size_t count) {
    double peak = 0.0;
    for (std::size_t i = first; i < first + count; ++i) {
        peak = max_nan(peak, peaks[i]);
    }
    return peak;
}

double dense_peak(const ChannelViews& channels, int oversample, bool single_precision) {
    const int factor = std::max(1, oversample);
    std::vector<PeakJob> jobs;
    for (const auto ch : channels) {
        jobs.push_back({ch, factor, DENSE_PEAK_KAISER_BETA, single_precision});
    }
    return group_peaks(jobs, 1)[0];
}

double bs1770_class_peak(const ChannelViews& channels) {
    std::vector<PeakJob> jobs;
    for (const auto ch : channels) {
        jobs.push_back({ch, BS1770_CLASS_FACTOR, BS1770_CLASS_KAISER_BETA, false});
    }
    return group_peaks(jobs, 1)[0];
}

// Export precision's reading and, with `with_reconstruction`, the reconstruction's (else
// TRUE_PEAK_EMPTY_DB).
TruePeakReadings export_readings(const ChannelViews& channels, int oversample, bool with_reconstruction) {
    if (channels.empty() || channels.front().empty()) {
        return {TRUE_PEAK_EMPTY_DB, TRUE_PEAK_EMPTY_DB};
    }
    const int factor = std::max(1, oversample);
    // Both estimators (and the reconstruction) of every channel in one batch of pieces; export
    // precision reads the larger of the two estimators, so they share one floor (group 0).
    std::vector<PeakJob> jobs;
    for (const auto ch : channels) {
        jobs.push_back({ch, std::max(factor, 8), DENSE_PEAK_KAISER_BETA, false});
    }
    for (const auto ch : channels) {
        jobs.push_back({ch, BS1770_CLASS_FACTOR, BS1770_CLASS_KAISER_BETA, false});
    }
    if (with_reconstruction) {
        for (const auto ch : channels) jobs.push_back({ch, 8, 0.0, false, true, 1});
    }
    const std::vector<double> peaks = group_peaks(jobs, with_reconstruction ? 2 : 1);
    TruePeakReadings readings{peak_to_db(peaks[0]), TRUE_PEAK_EMPTY_DB};
    if (with_reconstruction) readings.reconstruction_dbtp = peak_to_db(peaks[1]);
    return readings;
}

double true_peak_of(const ChannelViews& channels, int oversample, std::string_view precision) {
    if (channels.empty() || channels.front().empty()) {
        return TRUE_PEAK_EMPTY_DB;
    }
    if (is_fast(precision)) {
        return peak_to_db(dense_peak(channels, std::max(1, oversample), true));
    }
    return export_readings(channels, oversample, false).export_dbtp;
}

double ceiling_reading(const TruePeakReadings& r) {
    return std::isnan(r.export_dbtp) || std::isnan(r.reconstruction_dbtp)
               ? std::numeric_limits<double>::quiet_NaN()
               : std::max(r.export_dbtp, r.reconstruction_dbtp);
}

template <typename T>
void frame_peaks_in(std::span<const double> signal, std::size_t start, std::size_t end, int factor,
                    double kaiser_beta, double floor, std::span<double> out) {
    const auto f = static_cast<std::size_t>(factor);
    const std::vector<T>& bank = shared_phase_bank<T>(factor, kaiser_beta);
    const double gain = peak_gain_bound(std::span<const T>(bank), PHASE_TAPS);
    // Kept by each thread from call to call: the limiter's detector asks block by block.
    thread_local std::vector<T> padded;
    padded.resize(TRUE_PEAK_BLOCK + 2 * REACH);
    for (std::size_t first = start; first < end; first += TRUE_PEAK_BLOCK) {
        const std::size_t count = std::min(TRUE_PEAK_BLOCK, end - first);
        const T* input = padded_input<double, T>(signal, first, count, padded.data(), nullptr);
        frame_peaks_in_block(input, count, bank.data(), f, gain, floor, out.data() + (first - start));
    }
}

}  // namespace

std::vector<double> peak_interpolation_filter(int factor, double kaiser_beta) {
    if (factor < 1) {
        throw value_error("Interpolation factor must be at least 1.");
    }
    const auto f = static_cast<std::size_t>(factor);
    std::vector<double> h = kaiser_lowpass(2 * REACH * f + 1, 1.0 / static_cast<double>(factor), kaiser_beta);
    for (double& v : h) {
        v *= static_cast<double>(factor);
    }
    return h;
}

double chunked_polyphase_peak(std::span<const double> channel, int factor, double kaiser_beta) {
    return group_peaks({PeakJob{channel, factor, kaiser_beta, false}}, 1)[0];
}

double chunked_polyphase_peak(std::span<const float> channel, int factor, double kaiser_beta) {
    return chunked_peak<float, float>(channel, factor, kaiser_beta);
}

void resample_peak_chunk(std::span<const double> signal, std::size_t start, std::size_t end, int factor,
                          double kaiser_beta, std::span<double> out) {
    resample_chunk<double>(signal, start, end, factor, kaiser_beta, out);
}

void resample_peak_chunk(std::span<const float> signal, std::size_t start, std::size_t end, int factor,
                          double kaiser_beta, std::span<float> out) {
    resample_chunk<float>(signal, start, end, factor, kaiser_beta, out);
}

std::vector<double> resample_peak_chunk(std::span<const double> signal, std::size_t start, std::size_t end,
                                         int factor, double kaiser_beta) {
    if (factor < 1 || start > end) {
        throw value_error("Invalid peak interpolation range.");
    }
    std::vector<double> out((end - start) * static_cast<std::size_t>(factor));
    resample_chunk<double>(signal, start, end, factor, kaiser_beta, out);
    return out;
}

void interpolated_frame_peaks(std::span<const double> signal, std::size_t start, std::size_t end, int factor,
                              double kaiser_beta, bool single_precision, std::span<double> out) {
    interpolated_frame_peaks(signal, start, end, factor, kaiser_beta, single_precision, 0.0, out);
}

void interpolated_frame_peaks(std::span<const double> signal, std::size_t start, std::size_t end, int factor,
                              double kaiser_beta, bool single_precision, double floor, std::span<double> out) {
    if (factor < 1 || start > end || end > signal.size()) {
        throw value_error("Invalid peak interpolation range.");
    }
    if (out.size() < end - start) {
        throw value_error("Peak interpolation output is too small.");
    }
    // A NaN floor would read as no floor in the kernel's comparisons but not in its maxima.
    if (std::isnan(floor)) floor = 0.0;
    if (single_precision) {
        frame_peaks_in<float>(signal, start, end, factor, kaiser_beta, floor, out);
    } else {
        frame_peaks_in<double>(signal, start, end, factor, kaiser_beta, floor, out);
    }
}

double polyphase_peak_lin(const AudioBuffer& x, int oversample, bool single_precision) {
    return dense_peak(true_peak_views_of(x), oversample, single_precision);
}

double bs1770_class_peak_lin(const AudioBuffer& x) { return bs1770_class_peak(true_peak_views_of(x)); }

double true_peak_db(const AudioBuffer& x, double /*fs_hz*/, int oversample, std::string_view precision) {
    return true_peak_of(true_peak_views_of(x), oversample, precision);
}

double true_peak_db(std::span<const double> mono, double /*fs_hz*/, int oversample, std::string_view precision) {
    return true_peak_of({mono}, oversample, precision);
}

TruePeakReadings true_peak_readings(const AudioBuffer& x, double /*fs_hz*/, int oversample) {
    return export_readings(true_peak_views_of(x), oversample, true);
}

double ceiling_reading_db(const TruePeakReadings& readings) { return ceiling_reading(readings); }

struct TruePeakRuns::State {
    std::size_t dense_factor;
    const std::vector<double>& dense_bank;
    const std::vector<double>& bs_bank;
    double dense_gain, bs_gain;
    // Both estimators raise one floor (export precision reads the larger of them), the
    // reconstruction another, as true_peak_readings groups them.
    PeakFloor interpolated, reconstructed;
    std::atomic<bool> measured{false}, interpolated_finite{true}, reconstructed_finite{true};

    explicit State(int oversample)
        : dense_factor(static_cast<std::size_t>(std::max(std::max(1, oversample), 8))),
          dense_bank(shared_phase_bank<double>(static_cast<int>(dense_factor), DENSE_PEAK_KAISER_BETA)),
          bs_bank(shared_phase_bank<double>(BS1770_CLASS_FACTOR, BS1770_CLASS_KAISER_BETA)),
          dense_gain(peak_gain_bound(std::span<const double>(dense_bank), PHASE_TAPS)),
          bs_gain(peak_gain_bound(std::span<const double>(bs_bank), PHASE_TAPS)) {}
};

TruePeakRuns::TruePeakRuns(int oversample) : state_(std::make_unique<State>(oversample)) {}
TruePeakRuns::~TruePeakRuns() = default;

void TruePeakRuns::measure(std::span<const double> channel, std::size_t begin, std::size_t end) {
    if (begin > end || end > channel.size()) throw value_error("Invalid peak measurement range.");
    if (begin == end) return;
    State& st = *state_;
    st.measured.store(true, std::memory_order_relaxed);
    const bool dense = raise_to_piece_peak<double, double>(channel, begin, end, st.dense_bank.data(),
                                                           st.dense_factor, st.dense_gain, st.interpolated);
    const bool bs = raise_to_piece_peak<double, double>(channel, begin, end, st.bs_bank.data(),
                                                        static_cast<std::size_t>(BS1770_CLASS_FACTOR), st.bs_gain,
                                                        st.interpolated);
    if (!dense || !bs) st.interpolated_finite.store(false, std::memory_order_relaxed);
    if (!raise_to_reconstruction_peak(channel, begin, end, st.reconstructed)) {
        st.reconstructed_finite.store(false, std::memory_order_relaxed);
    }
}

TruePeakReadings TruePeakRuns::readings() const {
    const State& st = *state_;
    if (!st.measured.load(std::memory_order_relaxed)) return {TRUE_PEAK_EMPTY_DB, TRUE_PEAK_EMPTY_DB};
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    return {peak_to_db(st.interpolated_finite.load(std::memory_order_relaxed) ? st.interpolated.value() : nan),
            peak_to_db(st.reconstructed_finite.load(std::memory_order_relaxed) ? st.reconstructed.value() : nan)};
}


double ceiling_true_peak_db(const AudioBuffer& x, double fs_hz, int oversample) {
    return ceiling_reading(true_peak_readings(x, fs_hz, oversample));
}

double ceiling_true_peak_db(std::span<const double> mono, double /*fs_hz*/, int oversample) {
    return ceiling_reading(export_readings({mono}, oversample, true));
}

TruePeakCeilingResult enforce_true_peak_ceiling(AudioBuffer x, double fs_hz, double ceiling_db, int oversample,
                                                std::string_view precision, std::optional<double> measured_dbtp) {
    if (x.empty()) {
        return {std::move(x), 0.0, TRUE_PEAK_EMPTY_DB};
    }
    // Export precision holds the ceiling by the stricter reading (see ceiling_true_peak_db).
    const bool fast = is_fast(precision);
    const auto measure = [&] {
        return fast ? true_peak_db(x, fs_hz, oversample, precision) : ceiling_true_peak_db(x, fs_hz, oversample);
    };
    double measured = measured_dbtp && std::isfinite(*measured_dbtp) ? *measured_dbtp : measure();
    if (!std::isfinite(measured)) {
        for (auto& ch : x.channels) {
            for (double& v : ch) {
                if (!std::isfinite(v)) {
                    v = 0.0;
                }
            }
        }
        measured = measure();
    }
    const double trim = std::min(0.0, ceiling_db - measured);
    if (!(trim < -CEILING_TRIM_TOLERANCE_DB)) {
        return {std::move(x), 0.0, measured};
    }
    const double gain = std::pow(10.0, trim / 20.0);
    // Every sample on its own: the pieces on every processor.
    run_pieces(piece_pool(), x.frames(), std::size_t{1} << 17, [&](std::size_t begin, std::size_t end) {
        for (auto& ch : x.channels) {
            for (std::size_t i = begin; i < end; ++i) ch[i] *= gain;
        }
    });
    return {std::move(x), trim, measured + trim};
}

double sample_peak_db(const AudioBuffer& x) {
    if (x.empty()) {
        throw value_error("Cannot measure the sample peak of empty audio.");
    }
    double peak = 0.0;
    for (const auto& ch : x.channels) {
        peak = max_nan(peak, plain_peak<double>(std::span<const double>(ch)));
    }
    return peak_to_db(peak);
}

double sample_peak_db(std::span<const double> mono) {
    if (mono.empty()) {
        throw value_error("Cannot measure the sample peak of empty audio.");
    }
    return peak_to_db(plain_peak<double>(mono));
}

PeakStream::PeakStream(std::size_t channels, int oversample, bool reconstruction)
    : dense_factor_(std::max(std::max(1, oversample), 8)), reconstruction_(reconstruction), sample_peak_(channels, 0.0) {}

void PeakStream::feed(const AudioBuffer& window, std::size_t begin, std::size_t end) {
    if (window.channel_count() != sample_peak_.size() || begin > end || end > window.frames())
        throw value_error("Invalid peak measurement range.");
    if (begin == end) return;
    fed_ = true;
    const std::size_t channels = sample_peak_.size();
    // Every channel's sample peak and both estimators, in pieces as the whole-signal form cuts
    // them; a maximum does not depend on where the pieces start. Both estimators raise one
    // floor (the larger of them is read), the reconstruction another; each starts from what
    // the runs before gave.
    struct Piece {
        // kind 0: sample, 1: dense, 2: BS.1770-class, 3: reconstruction
        std::size_t channel, kind, begin, end;
    };
    std::vector<Piece> pieces;
    const std::size_t kinds = reconstruction_ ? 3 : 2;
    for (std::size_t c = 0; c < channels; ++c) {
        pieces.push_back({c, 0, begin, end});
        for (std::size_t kind = 1; kind <= kinds; ++kind) {
            for (std::size_t first = begin; first < end; first += PEAK_PIECE_FRAMES) {
                pieces.push_back({c, kind, first, std::min(end, first + PEAK_PIECE_FRAMES)});
            }
        }
    }
    const auto dense_factor = static_cast<std::size_t>(dense_factor_);
    const std::vector<double>& dense_bank = shared_phase_bank<double>(dense_factor_, DENSE_PEAK_KAISER_BETA);
    const std::vector<double>& bs_bank = shared_phase_bank<double>(BS1770_CLASS_FACTOR, BS1770_CLASS_KAISER_BETA);
    const double dense_gain = peak_gain_bound(std::span<const double>(dense_bank), PHASE_TAPS);
    const double bs_gain = peak_gain_bound(std::span<const double>(bs_bank), PHASE_TAPS);
    PeakFloor interpolated(std::isnan(interpolated_peak_) ? 0.0 : interpolated_peak_);
    PeakFloor reconstructed(std::isnan(reconstruction_peak_) ? 0.0 : reconstruction_peak_);
    std::vector<double> result(pieces.size());
    run_pieces(piece_pool(), pieces.size(), 1, [&](std::size_t first, std::size_t last) {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = first; i < last; ++i) {
            const Piece& p = pieces[i];
            const std::span<const double> channel(window[p.channel]);
            if (p.kind == 0) {
                result[i] = plain_peak<double>(channel.subspan(p.begin, p.end - p.begin));
            } else if (p.kind == 1) {
                result[i] = raise_to_piece_peak<double, double>(channel, p.begin, p.end, dense_bank.data(),
                                                                dense_factor, dense_gain, interpolated)
                                ? 0.0
                                : nan;
            } else if (p.kind == 3) {
                result[i] = raise_to_reconstruction_peak(channel, p.begin, p.end, reconstructed) ? 0.0 : nan;
            } else {
                result[i] = raise_to_piece_peak<double, double>(channel, p.begin, p.end, bs_bank.data(),
                                                                static_cast<std::size_t>(BS1770_CLASS_FACTOR),
                                                                bs_gain, interpolated)
                                ? 0.0
                                : nan;
            }
        }
    });
    interpolated_peak_ = max_nan(interpolated_peak_, interpolated.value());
    if (reconstruction_) reconstruction_peak_ = max_nan(reconstruction_peak_, reconstructed.value());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (p.kind == 0) {
            sample_peak_[p.channel] = max_nan(sample_peak_[p.channel], result[i]);
        } else if (std::isnan(result[i])) {
            (p.kind == 3 ? reconstruction_peak_ : interpolated_peak_) = result[i];
        }
    }
}

double PeakStream::sample_peak_db() const {
    if (!fed_ || sample_peak_.empty()) throw value_error("Cannot measure the sample peak of empty audio.");
    return peak_to_db(largest_of(sample_peak_, 0, sample_peak_.size()));
}

double PeakStream::true_peak_db() const {
    if (!fed_ || sample_peak_.empty()) return TRUE_PEAK_EMPTY_DB;
    return peak_to_db(interpolated_peak_);
}

double PeakStream::ceiling_true_peak_db() const {
    if (!reconstruction_) throw value_error("Peak stream measures no reconstruction.");
    if (!fed_ || sample_peak_.empty()) return TRUE_PEAK_EMPTY_DB;
    return ceiling_reading({true_peak_db(), peak_to_db(reconstruction_peak_)});
}

}  // namespace velmar::dsp
