#include "smart/music_context_advisor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "smart/music_nn_context_provider.h"
#include "smart/music_nn_feature.h"
#include "smart/music_spectrum.h"
#include "smart/nn/model_locator.h"

namespace velmar::smart {

namespace {

constexpr double CONTEXT_MEL_LOW = 185.16953880526845;    // mel(125 Hz)
constexpr double CONTEXT_MEL_SPAN = 2588.162314876207;    // mel(7500 Hz) − mel(125 Hz)
constexpr std::array<double, 4> CONTEXT_FRACTIONS = {0.08, 0.32, 0.58, 0.84};

constexpr std::array<std::size_t, 5> CONTEXT_ACOUSTIC = {230, 232, 135, 148, 179};
constexpr std::array<std::size_t, 8> CONTEXT_PERCUSSION = {156, 157, 158, 159, 160, 163, 166, 167};
constexpr std::array<std::size_t, 2> CONTEXT_VOCALS = {24, 249};
constexpr std::array<std::size_t, 5> CONTEXT_TONAL = {135, 147, 148, 153, 179};
constexpr std::array<std::size_t, 4> CONTEXT_SUSTAINED = {24, 249, 153, 179};
constexpr std::array<std::size_t, 7> CONTEXT_ROCK = {214, 215, 216, 217, 218, 219, 220};

bool contextFarFromAll(double start, const std::vector<double>& accepted) {
    return std::all_of(accepted.begin(), accepted.end(), [&](double a) {
        return std::abs(start - a) >= MusicContextAdvisor::EXCERPT_SPACING_SEC;
    });
}

template <std::size_t N>
double contextGroupMaximum(const std::vector<double>& list, const std::array<std::size_t, N>& group) {
    double best = list[group[0]];
    for (std::size_t index : group) best = std::max(best, list[index]);
    return best;
}

}  // namespace

std::vector<double> MusicContextAdvisor::representativeStarts(const std::string& path,
                                                              const std::vector<model::DecisionSection>* focus) {
    std::vector<double> accepted;
    if (focus) {
        std::vector<const model::DecisionSection*> sections;
        for (const model::DecisionSection& section : *focus) sections.push_back(&section);
        std::stable_sort(sections.begin(), sections.end(),
                         [](const auto* a, const auto* b) { return a->scoreDB > b->scoreDB; });
        for (const model::DecisionSection* section : sections) {
            if (!std::isfinite(section->startSec)) continue;
            const double start = std::max(section->startSec, 0.0);
            if (accepted.size() < 4 && contextFarFromAll(start, accepted)) accepted.push_back(start);
        }
    }
    if (const std::optional<AudioFileLength> length = audioFileLength(path)) {
        const double usable = std::max(static_cast<double>(length->frames) / length->sampleRate - 0.975, 0.0);
        for (double fraction : CONTEXT_FRACTIONS) {
            const double candidate = usable * fraction;
            if (accepted.size() <= 5 && contextFarFromAll(candidate, accepted)) accepted.push_back(candidate);
        }
    }
    if (accepted.empty()) accepted.push_back(0.0);
    return accepted;
}

std::optional<std::vector<float>> MusicContextAdvisor::readSection(const std::string& path, double startSeconds) {
    const std::optional<AudioFileLength> length = audioFileLength(path);
    if (!length || !std::isfinite(startSeconds)) return std::nullopt;
    const double rate = length->sampleRate;
    const auto position = static_cast<long long>(std::max(startSeconds, 0.0) * rate);
    const auto frames = static_cast<long long>(std::ceil(rate * EXCERPT_SAMPLES / SAMPLE_RATE));
    const std::optional<MonoExcerpt> excerpt = readMonoFrames(path, position, frames);
    if (!excerpt) return std::nullopt;
    const std::vector<float>& a = excerpt->samples;
    const std::size_t n = a.size();
    std::vector<float> out(EXCERPT_SAMPLES);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double p = static_cast<double>(n - 1) / (EXCERPT_SAMPLES - 1) * static_cast<double>(i);
        const std::size_t j = std::min(n - 2, static_cast<std::size_t>(p));
        out[i] = static_cast<float>(a[j] + (static_cast<double>(a[j + 1]) - a[j]) * (p - static_cast<double>(j)));
    }
    return out;
}

double MusicContextAdvisor::melPoint(int j) { return CONTEXT_MEL_LOW + j * CONTEXT_MEL_SPAN / 65.0; }

const std::vector<float>& MusicContextAdvisor::melWeights() {
    static std::once_flag once;
    static std::vector<float> weights;
    std::call_once(once, [] {
        const double tiny = std::numeric_limits<double>::min();
        weights.assign(static_cast<std::size_t>(BANDS * BINS), 0.0f);
        for (int b = 0; b < BANDS; ++b) {
            const double lower = melPoint(b);
            const double centre = melPoint(b + 1);
            const double upper = melPoint(b + 2);
            for (int k = 0; k < BINS; ++k) {
                const double f = k * 16000.0 / 512.0;
                const double m = 1127.0 * std::log(1.0 + f / 700.0);
                const double rising = (m - lower) / std::max(centre - lower, tiny);
                const double falling = (upper - m) / std::max(upper - centre, tiny);
                weights[static_cast<std::size_t>(b * BINS + k)] = static_cast<float>(std::max(0.0, std::min(rising, falling)));
            }
        }
    });
    return weights;
}

std::optional<std::vector<float>> MusicContextAdvisor::logMelFeatures(std::span<const float> excerpt) {
    if (excerpt.size() != static_cast<std::size_t>(EXCERPT_SAMPLES)) return std::nullopt;
    Transform512 transform;
    if (!transform.valid()) return std::nullopt;
    std::array<float, WINDOW> window{};
    for (int n = 0; n < WINDOW; ++n)
        window[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / WINDOW));

    const std::vector<float>& weights = melWeights();
    std::vector<float> patch(static_cast<std::size_t>(FRAMES * BANDS));
    std::array<float, BINS> magnitude{};
    for (int t = 0; t < FRAMES; ++t) {
        float* in = transform.input();
        for (int n = 0; n < WINDOW; ++n)
            in[n] = excerpt[static_cast<std::size_t>(HOP * t + n)] * window[static_cast<std::size_t>(n)];
        std::fill(in + WINDOW, in + Transform512::SIZE, 0.0f);
        const std::complex<float>* bins = transform.run();
        for (int k = 0; k < BINS; ++k) magnitude[static_cast<std::size_t>(k)] = std::abs(bins[k]);
        for (int b = 0; b < BANDS; ++b) {
            double energy = 0.0;
            for (int k = 0; k < BINS; ++k)
                energy += static_cast<double>(magnitude[static_cast<std::size_t>(k)]) * weights[static_cast<std::size_t>(b * BINS + k)];
            patch[static_cast<std::size_t>(t * BANDS + b)] = static_cast<float>(std::log(energy + 0.001));
        }
    }
    return patch;
}

std::optional<std::vector<double>> MusicContextAdvisor::predict(const nn::Model& classifier, std::span<const float> patch) {
    if (classifier.outputName() != OUTPUT_NAME) return std::nullopt;
    const std::optional<std::vector<float>> scores = classifier.run(INPUT_NAME, patch);
    if (!scores) return std::nullopt;
    std::vector<double> list(scores->begin(), scores->end());
    if (!std::all_of(list.begin(), list.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    return list;
}

std::vector<double> MusicContextAdvisor::normalized(const std::vector<double>& scores) {
    if (scores.empty()) return {};
    std::vector<double> sorted = scores;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    const double median = sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2.0;
    const double scale = std::max(1.0 - median, 0.08);
    std::vector<double> out(scores.size());
    for (std::size_t i = 0; i < scores.size(); ++i) out[i] = std::clamp((scores[i] - median) / scale, 0.0, 1.0);
    return out;
}

std::optional<model::MusicContext> MusicContextAdvisor::context(const std::vector<std::vector<double>>& sectionScores,
                                                                std::optional<model::MusicNNContext> musicNN) {
    std::vector<std::vector<double>> lists;
    for (const std::vector<double>& scores : sectionScores)
        if (scores.size() >= MINIMUM_SCORES) lists.push_back(normalized(scores));
    if (lists.empty()) return std::nullopt;
    const auto n = static_cast<double>(lists.size());

    const auto mean = [&](std::size_t index) {
        double sum = 0.0;
        for (const auto& list : lists) sum += list[index];
        return sum / n;
    };
    const auto groupMean = [&](const auto& group) {
        double sum = 0.0;
        for (const auto& list : lists) sum += contextGroupMaximum(list, group);
        return sum / n;
    };

    model::MusicContext c;
    c.music = mean(132);
    c.electronic = mean(234);
    c.dance = mean(269);
    c.acoustic = groupMean(CONTEXT_ACOUSTIC);
    c.speech = mean(0);
    c.noise = mean(507);
    c.percussion = groupMean(CONTEXT_PERCUSSION);
    c.vocals = groupMean(CONTEXT_VOCALS);
    c.tonalInstruments = groupMean(CONTEXT_TONAL);
    c.sustained = groupMean(CONTEXT_SUSTAINED);
    c.jazz = mean(230);
    c.classical = mean(232);
    c.pop = mean(211);
    c.hipHop = mean(212);
    c.rock = groupMean(CONTEXT_ROCK);
    c.guitar = mean(135);
    c.electricGuitar = mean(136);

    double agreement = 1.0;
    if (lists.size() > 1) {
        std::vector<std::array<double, 5>> profiles;
        for (const auto& list : lists)
            profiles.push_back({list[234], list[269], contextGroupMaximum(list, CONTEXT_PERCUSSION),
                                contextGroupMaximum(list, CONTEXT_VOCALS), contextGroupMaximum(list, CONTEXT_TONAL)});
        double deviations = 0.0;
        for (std::size_t p = 0; p < 5; ++p) {
            double centre = 0.0;
            for (const auto& profile : profiles) centre += profile[p];
            centre /= n;
            double deviation = 0.0;
            for (const auto& profile : profiles) deviation += std::abs(profile[p] - centre);
            deviations += deviation / n;
        }
        agreement = std::clamp(1.0 - 3.2 * (deviations / 5.0), 0.25, 1.0);
    }
    c.sectionAgreement = agreement;
    c.sectionsAnalyzed = static_cast<int>(lists.size());
    c.musicNN = std::move(musicNN);
    return c;
}

std::optional<model::MusicContext> MusicContextAdvisor::analyze(const std::string& path,
                                                                const std::vector<model::DecisionSection>* focus,
                                                                const nn::Model* classifier, const nn::Model* tagger) {
    if (classifier == nullptr) return std::nullopt;
    const std::vector<double> starts = representativeStarts(path, focus);
    std::vector<std::vector<double>> lists;
    for (double start : starts) {
        const std::optional<std::vector<float>> excerpt = readSection(path, start);
        if (!excerpt) continue;
        const std::optional<std::vector<float>> patch = logMelFeatures(*excerpt);
        if (!patch) continue;
        std::optional<std::vector<double>> scores = predict(*classifier, *patch);
        if (scores) lists.push_back(std::move(*scores));
    }
    std::optional<model::MusicNNContext> musicNN = MusicNNContextProvider::analyze(path, starts, tagger);
    return context(lists, std::move(musicNN));
}

std::optional<model::MusicContext> MusicContextAdvisor::analyze(const std::string& path,
                                                                const std::vector<model::DecisionSection>* focus,
                                                                const QSettings& preferences) {
    const nn::Model* classifier = model();
    if (classifier == nullptr) return std::nullopt;
    const nn::Model* tagger = MusicNNFeature::isEnabled(preferences) ? MusicNNContextProvider::model() : nullptr;
    return analyze(path, focus, classifier, tagger);
}

std::optional<nn::Model> MusicContextAdvisor::loadModel(const std::string& path) {
    std::optional<nn::Model> loaded = nn::Model::load(path);
    if (!loaded || loaded->inputName() != INPUT_NAME || loaded->outputName() != OUTPUT_NAME ||
        loaded->inputShape() != std::vector<std::int64_t>{1, FRAMES, BANDS})
        return std::nullopt;
    return loaded;
}

const nn::Model* MusicContextAdvisor::model() {
    static std::once_flag once;
    static std::optional<nn::Model> shared;
    std::call_once(once, [] {
        if (const std::optional<std::string> path = nn::ModelLocator::standard().locate(nn::ModelLocator::MUSIC_CONTEXT_CORE))
            shared = loadModel(*path);
    });
    return shared ? &*shared : nullptr;
}

}  // namespace velmar::smart
