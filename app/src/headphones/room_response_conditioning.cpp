// The conditioning every room response passes before the binaural monitor hears it.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <fftw3.h>
#include <soxr.h>

#include "headphones/binaural_room_response.h"
#include "live/dsp/fftwf_planner.h"

namespace velmar::headphones {

namespace {

constexpr double LEVEL_FLOOR = 1e-9;
constexpr double MAX_LEVEL_COMPENSATION_DB = 24.0;
constexpr int MIN_ANALYSIS_LENGTH = 16384;
constexpr int MAX_ANALYSIS_LENGTH = 131072;

std::vector<float> pathSum(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<float> sum(n);
    for (std::size_t i = 0; i < n; ++i) sum[i] = a[i] + b[i];
    return sum;
}

void scale(std::vector<float>& path, float factor) {
    for (float& sample : path) sample *= factor;
}

void scaleAll(BinauralRoomResponse& response, float factor) {
    scale(response.leftToLeft, factor);
    scale(response.leftToRight, factor);
    scale(response.rightToLeft, factor);
    scale(response.rightToRight, factor);
}

struct EarLevels {
    double rms = 0.0;
    double peak = 0.0;
};

EarLevels earLevels(const BinauralRoomResponse& response) {
    const int n = response.analysisLength();
    const std::vector<float> left = pathSum(response.leftToLeft, response.rightToLeft);
    const std::vector<float> right = pathSum(response.leftToRight, response.rightToRight);
    EarLevels levels;
    levels.rms = std::sqrt((BinauralRoomResponse::spectrumStatistic(left, n, false) +
                            BinauralRoomResponse::spectrumStatistic(right, n, false)) /
                           2.0);
    levels.peak = std::max({0.0, BinauralRoomResponse::spectrumStatistic(left, n, true),
                            BinauralRoomResponse::spectrumStatistic(right, n, true)});
    return levels;
}

double compensationDB(const EarLevels& levels) {
    return std::clamp(20.0 * std::log10(levels.peak / levels.rms), 0.0, MAX_LEVEL_COMPENSATION_DB);
}

void biquadInPlace(std::vector<float>& path, float b0, float b1, float b2, float a1, float a2) {
    float z1 = 0.0f;
    float z2 = 0.0f;
    for (float& sample : path) {
        const float x = sample;
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        sample = y;
    }
}

// Two paths converted together; false when the conversion cannot be made.
bool convertPair(const std::vector<float>& a, const std::vector<float>& b, double source, double target,
                 std::vector<float>& outA, std::vector<float>& outB) {
    const std::size_t count = std::max(a.size(), b.size());
    if (count == 0) return false;
    std::vector<float> inA(a);
    std::vector<float> inB(b);
    inA.resize(count, 0.0f);
    inB.resize(count, 0.0f);
    const double rounded = std::round(target * static_cast<double>(count) / source);  // half away from zero
    const int64_t m = std::min(std::max(static_cast<int64_t>(rounded), int64_t{1}), roomResponseLengthCap(target));
    std::vector<float> convertedA(static_cast<std::size_t>(m) + 512, 0.0f);
    std::vector<float> convertedB(static_cast<std::size_t>(m) + 512, 0.0f);
    const float* inputs[2] = {inA.data(), inB.data()};
    float* outputs[2] = {convertedA.data(), convertedB.data()};
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    // One thread: the same response always converts to the same samples.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::size_t produced = 0;
    const soxr_error_t error = soxr_oneshot(source, target, 2, inputs, count, nullptr, outputs, convertedA.size(),
                                            &produced, &io, &quality, &runtime);
    if (error != nullptr || produced == 0) return false;
    const std::size_t kept = std::min(produced, static_cast<std::size_t>(m));
    convertedA.resize(kept);
    convertedB.resize(kept);
    convertedA.resize(static_cast<std::size_t>(m), 0.0f);
    convertedB.resize(static_cast<std::size_t>(m), 0.0f);
    outA = std::move(convertedA);
    outB = std::move(convertedB);
    return true;
}

}  // namespace

double BinauralRoomResponse::spectrumStatistic(const std::vector<float>& signal, int fftSize, bool peak) {
    if (fftSize < 2 || (fftSize & (fftSize - 1)) != 0) return 0.0;
    const std::size_t n = static_cast<std::size_t>(fftSize);
    float* input = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    if (input == nullptr || spectrum == nullptr) {
        fftwf_free(input);
        fftwf_free(spectrum);
        return 0.0;
    }
    fftwf_plan plan = nullptr;
    {
        std::lock_guard lock(live::fftwfPlannerMutex());
        plan = fftwf_plan_dft_r2c_1d(fftSize, input, spectrum, FFTW_ESTIMATE);
    }
    double result = 0.0;
    if (plan != nullptr) {
        const std::size_t copied = std::min(n, signal.size());
        std::copy_n(signal.begin(), copied, input);
        std::fill(input + copied, input + n, 0.0f);
        fftwf_execute(plan);
        double largest = 0.0;
        double sumSquares = 0.0;
        const std::size_t bins = n / 2 - 1;
        for (std::size_t k = 1; k <= bins; ++k) {
            const float re = spectrum[k][0];
            const float im = spectrum[k][1];
            const float power = re * re + im * im;
            const double magnitude = std::sqrt(static_cast<double>(power));
            largest = std::max(largest, magnitude);
            sumSquares += magnitude * magnitude;
        }
        result = peak ? largest : (bins > 0 ? sumSquares / static_cast<double>(bins) : 0.0);
        std::lock_guard lock(live::fftwfPlannerMutex());
        fftwf_destroy_plan(plan);
    }
    fftwf_free(input);
    fftwf_free(spectrum);
    return result;
}

int BinauralRoomResponse::analysisLength() const {
    const std::size_t limit = std::min<std::size_t>(leftToLeft.size(), MAX_ANALYSIS_LENGTH);
    int n = MIN_ANALYSIS_LENGTH;
    while (static_cast<std::size_t>(n) < limit) n *= 2;
    return n;
}

void BinauralRoomResponse::recomputeLevelCompensation() {
    if (leftToLeft.empty()) return;
    const EarLevels levels = earLevels(*this);
    if (levels.rms > LEVEL_FLOOR && levels.peak > LEVEL_FLOOR) levelCompensationDB = compensationDB(levels);
}

void BinauralRoomResponse::normalise() {
    if (leftToLeft.empty()) return;
    const EarLevels levels = earLevels(*this);
    if (levels.rms <= LEVEL_FLOOR || levels.peak <= LEVEL_FLOOR) return;
    levelCompensationDB = compensationDB(levels);
    scaleAll(*this, static_cast<float>(1.0 / levels.peak));
}

void BinauralRoomResponse::peakLimitToUnity() {
    if (leftToLeft.empty()) return;
    const int n = analysisLength();
    const double peak = std::max({0.0, spectrumStatistic(pathSum(leftToLeft, rightToLeft), n, true),
                                  spectrumStatistic(pathSum(leftToRight, rightToRight), n, true)});
    if (peak > 1.001) scaleAll(*this, static_cast<float>(1.0 / peak));
}

void BinauralRoomResponse::normaliseImportedResponse() {
    if (leftToLeft.empty()) return;
    const int n = analysisLength();
    const double s = std::max(spectrumStatistic(leftToLeft, n, true) + spectrumStatistic(rightToLeft, n, true),
                              spectrumStatistic(leftToRight, n, true) + spectrumStatistic(rightToRight, n, true));
    if (std::isfinite(s) && s > LEVEL_FLOOR) scaleAll(*this, static_cast<float>(1.0 / s));
}

double BinauralRoomResponse::highPassCorner(double cutoff, double sampleRate) {
    const double fs = sampleRate >= 8000.0 ? sampleRate : 8000.0;
    const double fc = std::isnan(cutoff) ? 0.49 * fs : std::min(cutoff, 0.49 * fs);
    return std::max(fc, 10.0);
}

void BinauralRoomResponse::highPass(double cutoff, double sampleRate) {
    const double fs = sampleRate >= 8000.0 ? sampleRate : 8000.0;
    const double fc = highPassCorner(cutoff, sampleRate);
    const double omega = fc * 2.0 * M_PI / fs;
    const double alpha = std::sin(omega) / 1.41421356236;
    const double a0 = std::max(1.0 + alpha, 1e-12);
    const double cosine = std::cos(omega);
    const auto b0 = static_cast<float>((1.0 + cosine) / 2.0 / a0);
    const auto b1 = static_cast<float>(-(1.0 + cosine) / a0);
    const auto a1 = static_cast<float>(-2.0 * cosine / a0);
    const auto a2 = static_cast<float>((1.0 - alpha) / a0);
    for (std::vector<float>* path : {&leftToLeft, &leftToRight, &rightToLeft, &rightToRight}) {
        biquadInPlace(*path, b0, b1, b0, a1, a2);
    }
}

BinauralRoomResponse BinauralRoomResponse::resampled(double source, double target, bool preservingGain) const {
    const auto usable = [](double rate) { return std::isfinite(rate) && rate >= 8000.0 && rate <= 192000.0; };
    if (!usable(source) || !usable(target)) return empty();
    if (std::fabs(source - target) <= 0.5) return *this;
    BinauralRoomResponse out;
    if (!convertPair(leftToLeft, leftToRight, source, target, out.leftToLeft, out.leftToRight) ||
        !convertPair(rightToLeft, rightToRight, source, target, out.rightToLeft, out.rightToRight)) {
        return empty();
    }
    out.levelCompensationDB = 0.0;
    if (preservingGain) {
        scaleAll(out, static_cast<float>(source / target));
        out.recomputeLevelCompensation();
    } else {
        out.normalise();
    }
    return out;
}

}  // namespace velmar::headphones
