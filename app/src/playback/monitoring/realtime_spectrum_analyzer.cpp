#include "playback/monitoring/realtime_spectrum_analyzer.h"
#include "live/dsp/fftwf_planner.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace velmar::playback {

namespace {

constexpr double SPECTRUM_ANALYZER_PI = 3.14159265358979323846;

}  // namespace

struct RealtimeSpectrumAnalyzer::Buffers {
    std::array<float, SIZE> window{};
    std::array<float, SIZE> inputL{}, inputR{};
    std::array<float, SIZE> preSnapshotL{}, preSnapshotR{}, postSnapshotL{}, postSnapshotR{};
    std::array<float, BINS> channelPower{}, combinedPower{};
    // Each band's bins and their weights by distance from the band's centre, for the sample rate
    // of the last trace: they change only with the rate, and a log2 for every bin of every band
    // was most of a trace's cost.
    struct BandBins {
        int first = 0, last = -1;  // none: the band lies above the rate's usable range
        size_t weights = 0;        // where the band's weights start in `binWeights`
    };
    double binsRate = 0.0;
    std::array<BandBins, BANDS> bandBins{};
    std::vector<double> binWeights;
    float* windowed = nullptr;           // SIZE reals (FFTW's alignment)
    fftwf_complex* spectrum = nullptr;   // BINS + 1 bins
    fftwf_plan plan = nullptr;

    Buffers() {
        windowed = static_cast<float*>(fftwf_malloc(sizeof(float) * SIZE));
        spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (BINS + 1)));
        if (windowed != nullptr && spectrum != nullptr) {
            std::fill(windowed, windowed + SIZE, 0.0f);
            // An estimated plan: the same algorithm on every run and machine.
            std::lock_guard<std::mutex> lock(live::fftwfPlannerMutex());
            plan = fftwf_plan_dft_r2c_1d(SIZE, windowed, spectrum, FFTW_ESTIMATE);
        }
    }
    ~Buffers() {
        if (plan != nullptr) {
            std::lock_guard<std::mutex> lock(live::fftwfPlannerMutex());
            fftwf_destroy_plan(plan);
        }
        fftwf_free(windowed);
        fftwf_free(spectrum);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;
};

const std::array<double, RealtimeSpectrumAnalyzer::BANDS>& RealtimeSpectrumAnalyzer::frequencies() {
    static const std::array<double, BANDS> table = [] {
        std::array<double, BANDS> f{};
        for (int k = 0; k < BANDS; ++k) f[static_cast<size_t>(k)] = 20.0 * std::pow(1000.0, double(k) / 159.0);
        return f;
    }();
    return table;
}

const std::array<double, RealtimeSpectrumAnalyzer::BANDS + 1>& RealtimeSpectrumAnalyzer::edges() {
    static const std::array<double, BANDS + 1> table = [] {
        std::array<double, BANDS + 1> e{};
        for (int m = 0; m <= BANDS; ++m) e[static_cast<size_t>(m)] = 20.0 * std::pow(1000.0, (double(m) - 0.5) / 159.0);
        return e;
    }();
    return table;
}

RealtimeSpectrumAnalyzer::RealtimeSpectrumAnalyzer() : buffers_(std::make_unique<Buffers>()) {
    if (buffers_->plan == nullptr) throw std::runtime_error("Unable to plan the spectrum analyzer's transform");
    // Hann with both ends 0: w[i] = 0.5 - 0.5 cos(2 pi i / 2047).
    double sum = 0.0;
    for (int i = 0; i < SIZE; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * SPECTRUM_ANALYZER_PI * i / double(SIZE - 1));
        buffers_->window[static_cast<size_t>(i)] = static_cast<float>(w);
        sum += w;
    }
    coherentGain_ = static_cast<float>(std::max(sum, 0.000001));
}

RealtimeSpectrumAnalyzer::~RealtimeSpectrumAnalyzer() { queue_.waitUntilIdle(); }

void RealtimeSpectrumAnalyzer::copySnapshot(const std::atomic<float>* ring, int64_t capacity, int64_t writeIndex,
                                            int64_t available, std::span<float, SIZE> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    if (capacity < 1 || ring == nullptr) return;
    const int64_t n = std::clamp<int64_t>(std::min(capacity, available), 0, SIZE);
    const int64_t pad = SIZE - n;
    const int64_t write = ((writeIndex % capacity) + capacity) % capacity;
    const int64_t slot = (write + capacity - n % capacity) % capacity;
    // Two runs, up to the ring's end and on from its start, so the copy tests no wrap per sample.
    const int64_t first = std::min(n, capacity - slot);
    float* to = out.data() + pad;
    for (int64_t i = 0; i < first; ++i) to[i] = ring[slot + i].load(std::memory_order_relaxed);
    for (int64_t i = first; i < n; ++i) to[i] = ring[i - first].load(std::memory_order_relaxed);
}

void RealtimeSpectrumAnalyzer::schedule(RingPair pre, RingPair post, int64_t capacity, int64_t writeIndex,
                                        int64_t available, double sampleRate, bool capturePre, bool capturePost,
                                        Completion completion) {
    ++requests_;
    queue_.post([this, pre, post, capacity, writeIndex, available, sampleRate, capturePre, capturePost,
                 completion = std::move(completion)] {
        Buffers& b = *buffers_;
        std::vector<float> preTrace, postTrace;
        if (capturePre) {
            copySnapshot(pre.left, capacity, writeIndex, available, b.preSnapshotL);
            copySnapshot(pre.right, capacity, writeIndex, available, b.preSnapshotR);
            preTrace = analyzeSnapshot(b.preSnapshotL.data(), b.preSnapshotR.data(), sampleRate);
        }
        if (capturePost) {
            copySnapshot(post.left, capacity, writeIndex, available, b.postSnapshotL);
            copySnapshot(post.right, capacity, writeIndex, available, b.postSnapshotR);
            postTrace = analyzeSnapshot(b.postSnapshotL.data(), b.postSnapshotR.data(), sampleRate);
        }
        if (completion) completion(std::move(preTrace), std::move(postTrace));
    });
}

void RealtimeSpectrumAnalyzer::transform(const float* input) {
    Buffers& b = *buffers_;
    for (int i = 0; i < SIZE; ++i) b.windowed[i] = input[i] * b.window[static_cast<size_t>(i)];
    fftwf_execute(b.plan);
    // FFTW gives the plain DFT X_k; the trace's levels are defined on the packed real transform,
    // whose outputs are twice the DFT, with bin 0 holding DC (real) and Nyquist (imaginary).
    const float dc = 2.0f * b.spectrum[0][0];
    const float nyquist = 2.0f * b.spectrum[BINS][0];
    b.channelPower[0] = dc * dc + nyquist * nyquist;
    for (int k = 1; k < BINS; ++k) {
        const float re = 2.0f * b.spectrum[k][0];
        const float im = 2.0f * b.spectrum[k][1];
        b.channelPower[static_cast<size_t>(k)] = re * re + im * im;
    }
}

std::vector<float> RealtimeSpectrumAnalyzer::analyzeSnapshot(const float* left, const float* right,
                                                             double sampleRate) {
    Buffers& b = *buffers_;
    std::copy(left, left + SIZE, b.inputL.begin());
    std::copy(right, right + SIZE, b.inputR.begin());
    transform(b.inputL.data());
    b.combinedPower = b.channelPower;
    transform(b.inputR.data());
    for (int k = 0; k < BINS; ++k) b.combinedPower[static_cast<size_t>(k)] += b.channelPower[static_cast<size_t>(k)];
    b.combinedPower[0] = 0.0f;

    std::vector<float> trace(BANDS, FLOOR_DB);
    const float binWidth = static_cast<float>(sampleRate / double(SIZE));
    if (!(binWidth > 0.0f) || !std::isfinite(binWidth)) return trace;
    if (b.binsRate != sampleRate || b.binWeights.empty()) {
        const auto& f = frequencies();
        const auto& e = edges();
        const double v = binWidth;
        b.binWeights.clear();
        for (int i = 0; i < BANDS; ++i) {
            const auto band = static_cast<size_t>(i);
            Buffers::BandBins& bins = b.bandBins[band];
            bins = Buffers::BandBins{};
            const double lo = std::max(e[band], 20.0);
            const double hi = std::min(e[band + 1], 0.49 * sampleRate);
            if (lo >= hi) continue;
            bins.first = static_cast<int>(std::min<double>(std::max(std::floor(lo / v), 1.0), BINS - 2));
            bins.last = static_cast<int>(std::clamp<double>(std::ceil(hi / v), bins.first, BINS - 2));
            bins.weights = b.binWeights.size();
            for (int j = bins.first; j <= bins.last; ++j)
                b.binWeights.push_back(
                    std::max(1.0 - 2.6 * std::fabs(std::log2(std::max(v * j / f[band], 0.000001))), 0.18));
        }
        b.binsRate = sampleRate;
    }
    for (int i = 0; i < BANDS; ++i) {
        const auto band = static_cast<size_t>(i);
        const Buffers::BandBins& bins = b.bandBins[band];
        if (bins.last < bins.first) continue;
        const double* d = b.binWeights.data() + bins.weights;
        double weighted = 0.0, weights = 0.0, largest = 0.0;
        for (int j = bins.first; j <= bins.last; ++j, ++d) {
            const double p = 0.5 * double(b.combinedPower[static_cast<size_t>(j)]);
            weighted += *d * p;
            weights += *d;
            largest = std::max(largest, p);
        }
        const double mean =
            weights > 0.0 ? weighted / weights : 0.5 * double(b.combinedPower[static_cast<size_t>(bins.first)]);
        const double power = 0.28 * largest + 0.72 * mean;
        const double level = 20.0 * std::log10(std::max(2.0 * std::sqrt(std::max(power, 1e-18)) / coherentGain_, 1e-8));
        trace[band] = static_cast<float>(std::clamp(level, double(FLOOR_DB), double(CEILING_DB)));
    }
    return trace;
}

}  // namespace velmar::playback
