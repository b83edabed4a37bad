#include "smart/music_nn_context_provider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <utility>

#include <soxr.h>

#include "smart/music_nn_feature.h"
#include "smart/music_spectrum.h"

namespace velmar::smart {

namespace {

constexpr double MUSIC_NN_TOP_MEL = 45.245640471924965;  // mel of 8000 Hz on the Slaney scale
constexpr double MUSIC_NN_READ_SECONDS = 3.05;

using MusicNNTagWeight = std::pair<int, double>;

// (tag index, weight) pairs of each family, in the record's field order.
const std::array<std::vector<MusicNNTagWeight>, 9>& musicNNFamilyTags() {
    static const std::array<std::vector<MusicNNTagWeight>, 9> table = {{
        {{4, 1.0}, {6, 0.9}, {18, 1.0}, {41, 1.0}, {48, 1.0}, {35, 0.45}},               // electronicDance
        {{20, 1.0}, {29, 1.0}, {36, 0.92}, {32, 0.45}, {26, 0.35}},                      // acousticFolk
        {{9, 1.0}, {15, 0.3}, {26, 0.28}, {40, 0.24}},                                   // jazz
        {},                                                                              // classicalOrchestral
        {{1, 1.0}, {46, 0.95}, {5, 0.6}, {13, 0.6}, {31, 0.6}, {39, 0.35}},              // vocalPop
        {{40, 0.8}, {35, 0.5}, {39, 0.3}},                                               // rhythmicContemporary
        {{33, 1.0}, {45, 0.95}, {15, 0.35}, {40, 0.32}},                                 // hipHopRNB
        {{0, 1.0}, {8, 1.0}, {11, 1.0}, {14, 1.0}, {16, 0.92}, {24, 0.92}, {27, 1.0}, {42, 1.0}, {43, 0.95},
         {32, 0.42}},                                                                    // rockMetal
        {{28, 1.0}, {12, 0.72}, {22, 0.66}, {17, 0.58}, {37, 0.5}, {30, 0.32}},          // ambientCinematic
    }};
    return table;
}

}  // namespace

double MusicNNContextProvider::melToHz(double mel) {
    if (mel < 14.999999999999998) return mel * 200.0 / 3.0;
    return 1000.0 * std::exp((mel - 15.0) * 0.06875177742094912);
}

std::vector<float> MusicNNContextProvider::makeMelMatrix() {
    std::array<double, BANDS + 2> corners{};
    for (int i = 0; i < BANDS + 2; ++i) corners[static_cast<std::size_t>(i)] = melToHz(i * MUSIC_NN_TOP_MEL / 97.0);
    const double tiny = std::numeric_limits<double>::min();
    std::vector<float> matrix(static_cast<std::size_t>(BINS * BANDS), 0.0f);
    for (int b = 0; b < BANDS; ++b) {
        const double lower = corners[static_cast<std::size_t>(b)];
        const double centre = corners[static_cast<std::size_t>(b + 1)];
        const double upper = corners[static_cast<std::size_t>(b + 2)];
        for (int k = 0; k < BINS; ++k) {
            const double f = k * 16000.0 / 512.0;
            const double rising = (f - lower) / std::max(centre - lower, tiny);
            const double falling = (upper - f) / std::max(upper - centre, tiny);
            const double weight = std::max(0.0, std::min(rising, falling)) * 2.0 / std::max(upper - lower, tiny);
            matrix[static_cast<std::size_t>(k * BANDS + b)] = static_cast<float>(weight);
        }
    }
    return matrix;
}

const std::vector<float>& MusicNNContextProvider::melMatrix() {
    static std::once_flag once;
    static std::vector<float> matrix;
    std::call_once(once, [] { matrix = makeMelMatrix(); });
    return matrix;
}

std::optional<std::vector<float>> MusicNNContextProvider::readSection(const std::string& path, double startSeconds) {
    const std::optional<AudioFileLength> length = audioFileLength(path);
    if (!length || !std::isfinite(startSeconds)) return std::nullopt;
    const double rate = length->sampleRate;
    const double duration = static_cast<double>(length->frames) / rate;
    const double start = std::min(std::max(startSeconds, 0.0), std::max(duration - 3.0, 0.0));
    const auto position = static_cast<long long>(start * rate);
    const auto frames = static_cast<long long>(std::ceil(rate * MUSIC_NN_READ_SECONDS));
    const std::optional<MonoExcerpt> excerpt = readMonoFrames(path, position, frames);
    if (!excerpt) return std::nullopt;

    std::vector<float> converted(CONVERTER_CAPACITY, 0.0f);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::size_t produced = 0;
    // One call with the whole excerpt as the only input, flushed at its end.
    const soxr_error_t error =
        soxr_oneshot(excerpt->sampleRate, SAMPLE_RATE, 1, excerpt->samples.data(), excerpt->samples.size(), nullptr,
                     converted.data(), converted.size(), &produced, &io, &quality, &runtime);
    if (error != nullptr || produced < 2) return std::nullopt;
    converted.resize(EXCERPT_SAMPLES);
    std::fill(converted.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(produced, EXCERPT_SAMPLES)),
              converted.end(), 0.0f);
    return converted;
}

bool MusicNNContextProvider::loudEnough(std::span<const float> excerpt) {
    if (excerpt.empty()) return false;
    double sum = 0.0;
    for (float v : excerpt) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(excerpt.size())) > MINIMUM_RMS;
}

std::optional<std::vector<float>> MusicNNContextProvider::logMelFeatures(std::span<const float> excerpt) {
    if (excerpt.size() < static_cast<std::size_t>(EXCERPT_SAMPLES)) return std::nullopt;
    Transform512 transform;
    if (!transform.valid()) return std::nullopt;
    std::array<float, Transform512::SIZE> window{};
    for (int n = 0; n < Transform512::SIZE; ++n)
        window[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / 512.0));

    const std::vector<float>& mel = melMatrix();
    std::vector<float> tensor(static_cast<std::size_t>(FRAMES * BANDS));
    std::array<float, BINS> power{};
    const auto count = static_cast<long long>(EXCERPT_SAMPLES);
    for (int t = 0; t < FRAMES; ++t) {
        float* in = transform.input();
        for (int n = 0; n < Transform512::SIZE; ++n) {
            const long long index = static_cast<long long>(HOP) * t - HOP + n;
            const float sample = index >= 0 && index < count ? excerpt[static_cast<std::size_t>(index)] : 0.0f;
            in[n] = sample * window[static_cast<std::size_t>(n)];
        }
        const std::complex<float>* bins = transform.run();
        for (int k = 0; k < BINS; ++k) power[static_cast<std::size_t>(k)] = bins[k].real() * bins[k].real() + bins[k].imag() * bins[k].imag();
        for (int b = 0; b < BANDS; ++b) {
            double v = 0.0;
            for (int k = 0; k < BINS; ++k)
                v += static_cast<double>(power[static_cast<std::size_t>(k)]) * mel[static_cast<std::size_t>(k * BANDS + b)];
            tensor[static_cast<std::size_t>(t * BANDS + b)] = static_cast<float>(std::log10(10000.0 * std::max(v, 0.0) + 1.0));
        }
    }
    return tensor;
}

std::optional<std::vector<double>> MusicNNContextProvider::predict(const nn::Model& tagger, std::span<const float> tensor) {
    if (tagger.outputName() != OUTPUT_NAME) return std::nullopt;
    const std::optional<std::vector<float>> scores = tagger.run(INPUT_NAME, tensor);
    if (!scores || scores->size() != static_cast<std::size_t>(TAGS)) return std::nullopt;
    std::vector<double> tags(scores->begin(), scores->end());
    if (!std::all_of(tags.begin(), tags.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    return tags;
}

std::array<double, 9> MusicNNContextProvider::familyEvidence(const std::vector<double>& tags) {
    const auto maximum = [&](const std::vector<MusicNNTagWeight>& pairs) {
        double best = 0.0;
        bool any = false;
        for (const auto& [index, weight] : pairs) {
            if (static_cast<std::size_t>(index) >= tags.size()) continue;
            const double value = weight * tags[static_cast<std::size_t>(index)];
            best = any ? std::max(best, value) : value;
            any = true;
        }
        return best;
    };
    std::array<double, 9> evidence{};
    for (std::size_t f = 0; f < evidence.size(); ++f) evidence[f] = maximum(musicNNFamilyTags()[f]);
    return evidence;
}

std::optional<model::MusicNNContext> MusicNNContextProvider::context(const std::vector<std::vector<double>>& sectionScores) {
    std::vector<const std::vector<double>*> kept;
    for (const std::vector<double>& tags : sectionScores)
        if (tags.size() == static_cast<std::size_t>(TAGS)) kept.push_back(&tags);
    if (kept.empty()) return std::nullopt;

    std::vector<std::array<double, 9>> evidence;
    double strongest = -std::numeric_limits<double>::infinity();
    for (const std::vector<double>* tags : kept) {
        evidence.push_back(familyEvidence(*tags));
        strongest = std::max(strongest, *std::max_element(tags->begin(), tags->end()));
    }
    const auto n = static_cast<double>(kept.size());
    std::array<double, 9> mean{};
    for (std::size_t f = 0; f < 9; ++f) {
        for (const auto& e : evidence) mean[f] += e[f];
        mean[f] /= n;
    }
    double agreement = 1.0;
    if (kept.size() > 1) {
        double deviations = 0.0;
        for (std::size_t f = 0; f < 9; ++f) {
            double deviation = 0.0;
            for (const auto& e : evidence) deviation += std::abs(e[f] - mean[f]);
            deviations += deviation / n;
        }
        agreement = std::clamp(1.0 - 3.0 * (deviations / 9.0), 0.25, 1.0);
    }
    model::MusicNNContext record;
    record.electronicDance = mean[0];
    record.acousticFolk = mean[1];
    record.jazz = mean[2];
    record.classicalOrchestral = mean[3];
    record.vocalPop = mean[4];
    record.rhythmicContemporary = mean[5];
    record.hipHopRNB = mean[6];
    record.rockMetal = mean[7];
    record.ambientCinematic = mean[8];
    record.sectionAgreement = agreement;
    record.sectionsAnalyzed = static_cast<int>(kept.size());
    record.strongestTagScore = strongest;
    return record;
}

std::optional<model::MusicNNContext> MusicNNContextProvider::analyze(const std::string& path,
                                                                     const std::vector<double>& starts,
                                                                     const nn::Model* tagger) {
    if (tagger == nullptr) return std::nullopt;
    std::vector<std::vector<double>> lists;
    for (double start : starts) {
        const std::optional<std::vector<float>> excerpt = readSection(path, start);
        if (!excerpt || !loudEnough(*excerpt)) continue;
        const std::optional<std::vector<float>> tensor = logMelFeatures(*excerpt);
        if (!tensor) continue;
        std::optional<std::vector<double>> tags = predict(*tagger, *tensor);
        if (tags) lists.push_back(std::move(*tags));
    }
    return context(lists);
}

std::optional<model::MusicNNContext> MusicNNContextProvider::analyze(const std::string& path,
                                                                     const std::vector<double>& starts,
                                                                     const QSettings& preferences) {
    if (!MusicNNFeature::isEnabled(preferences)) return std::nullopt;
    return analyze(path, starts, model());
}

std::optional<nn::Model> MusicNNContextProvider::loadModel(const std::string& path) {
    std::optional<nn::Model> loaded = nn::Model::load(path);
    if (!loaded || loaded->inputName() != INPUT_NAME || loaded->outputName() != OUTPUT_NAME ||
        loaded->inputShape() != std::vector<std::int64_t>{1, FRAMES, BANDS})
        return std::nullopt;
    return loaded;
}

const nn::Model* MusicNNContextProvider::model() {
    static std::once_flag once;
    static std::optional<nn::Model> shared;
    std::call_once(once, [] {
        if (const std::optional<std::string> path = MusicNNFeature::modelURL()) shared = loadModel(*path);
    });
    return shared ? &*shared : nullptr;
}

}  // namespace velmar::smart
