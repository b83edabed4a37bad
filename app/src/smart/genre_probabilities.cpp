#include "smart/genre_probabilities.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace velmar::smart {

namespace {

// Below this a sum or a top value counts as nothing, and sums are never divided by less.
constexpr double GENRE_EPSILON = 0.000001;

// The largest and the second largest of the values (second 0 when there is only one; both 0
// when there is none).
struct TopTwo {
    double top = 0.0;
    double second = 0.0;
};

template <class Range>
TopTwo genreTopTwo(const Range& values) {
    std::vector<double> sorted(std::begin(values), std::end(values));
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    TopTwo result;
    if (!sorted.empty()) result.top = sorted[0];
    if (sorted.size() > 1) result.second = sorted[1];
    return result;
}

std::vector<double> genreMapValues(const GenreProbabilities& map) {
    std::vector<double> values;
    values.reserve(map.size());
    for (const auto& [family, value] : map) values.push_back(value);
    return values;
}

double genreMapValue(const GenreProbabilities& map, MusicGenreFamily family) {
    const auto it = map.find(family);
    return it == map.end() ? 0.0 : it->second;
}

// Every value divided by the sum, the sum floored.
void genreNormalize(GenreProbabilities& map) {
    double sum = 0.0;
    for (const auto& [family, value] : map) sum += value;
    const double divisor = std::max(sum, GENRE_EPSILON);
    for (auto& [family, value] : map) value /= divisor;
}

// Evidence in the order of `selectableCases()` turned into probabilities with an `unknown` share
// of `unknownShare(margin)`; {unknown: 1} when the evidence sums to nothing.
template <class UnknownShare>
GenreProbabilities genreFromEvidence(const std::array<double, 9>& evidence, UnknownShare unknownShare) {
    double sum = 0.0;
    for (double value : evidence) sum += value;
    if (sum <= GENRE_EPSILON) return {{MusicGenreFamily::unknown, 1.0}};
    const TopTwo best = genreTopTwo(evidence);
    const double margin = best.top > GENRE_EPSILON ? std::clamp((best.top - best.second) / best.top, 0.0, 1.0) : 0.0;
    const double unknown = unknownShare(margin);
    GenreProbabilities result;
    const auto families = selectableCases();
    for (std::size_t i = 0; i < families.size(); ++i) result[families[i]] = (1.0 - unknown) * evidence[i] / sum;
    result[MusicGenreFamily::unknown] = unknown;
    return result;
}

// The family with the largest value, the first in declaration order among equals.
template <class Value>
std::optional<MusicGenreFamily> genreLargest(Value valueOf, bool includeUnknown) {
    std::optional<MusicGenreFamily> best;
    double bestValue = 0.0;
    for (MusicGenreFamily family : ALL_FAMILIES) {
        if (!includeUnknown && family == MusicGenreFamily::unknown) continue;
        const std::optional<double> value = valueOf(family);
        if (!value) continue;
        if (!best || *value > bestValue) {
            best = family;
            bestValue = *value;
        }
    }
    return best;
}

}  // namespace

double contextConfidence(const model::MusicContext& context) {
    const double excerpts = std::min(0.72 + 0.1 * std::max(context.sectionsAnalyzed - 1, 0), 1.0);
    const double agreement = 0.55 + 0.45 * context.sectionAgreement;
    const double music = context.music * (1.0 - std::min(context.speech + context.noise, 0.8));
    return std::clamp(excerpts * agreement * music, 0.0, 1.0);
}

std::array<double, 9> genreEvidence(const model::MusicContext& c, const model::AnalysisFocus* focus) {
    double lowEnergy = 0.0;
    double presenceEnergy = 0.0;
    double onsetRate = 0.0;
    if (focus) {
        lowEnergy = std::max((focus->spectralBalance.sub + focus->spectralBalance.low) / 2.0, 0.0);
        presenceEnergy = std::max((focus->spectralBalance.highMid + focus->spectralBalance.presence) / 2.0, 0.0);
        onsetRate = focus->onsetRate.value_or(0.0);
    }
    const double pop = c.pop.value_or(0.0);
    const double hipHop = c.hipHop.value_or(0.0);
    const double rock = c.rock.value_or(0.0);
    const double guitar = c.guitar.value_or(0.0);
    const double electricGuitar = c.electricGuitar.value_or(0.0);

    const double electronicDance = std::min(std::max(c.electronic, c.dance) * (0.88 + 0.12 * c.percussion), 1.0);
    const double vocalFactor = c.vocals > 0.18 ? 0.3 + 0.7 * c.vocals : 0.426;
    const double guitarFactor = std::max({guitar, electricGuitar, 0.42 * c.tonalInstruments});
    const double onsetFactor = onsetRate > 0.0 ? std::max(1.0 - onsetRate / 5.0, 0.25) : 0.65;

    const std::array<double, 9> raw = {
        electronicDance,
        (0.75 + 0.25 * c.tonalInstruments) * c.acoustic,
        std::max(c.jazz, 0.65 * c.tonalInstruments * c.acoustic),
        std::max(c.classical, 0.75 * c.tonalInstruments * c.sustained),
        std::max(pop, 0.08 * c.percussion + c.vocals * (0.55 + 0.35 * c.music)),
        (1.0 - 0.45 * electronicDance) * c.percussion * (0.75 + 0.25 * c.vocals),
        std::max(hipHop, (0.55 + std::min(lowEnergy / 5.0, 0.45)) * c.percussion * vocalFactor * (1.0 - 0.3 * c.dance)),
        std::max(rock, (0.68 + std::min(presenceEnergy / 5.0, 0.32)) * c.percussion * guitarFactor),
        c.tonalInstruments * c.sustained * onsetFactor,
    };
    std::array<double, 9> evidence{};
    for (std::size_t i = 0; i < raw.size(); ++i) evidence[i] = std::min(raw[i], 1.0);
    return evidence;
}

GenreProbabilities genreProbabilities(const model::MusicContext& context, const model::AnalysisFocus* focus) {
    const std::array<double, 9> evidence = genreEvidence(context, focus);
    GenreProbabilities result = genreFromEvidence(evidence, [&](double margin) {
        return std::clamp(0.36 * (1.0 - margin) + 0.25 * (1.0 - context.sectionAgreement), 0.08, 0.55);
    });
    if (result.size() == 1 || !context.musicNN) return result;

    const model::MusicNNContext& nn = *context.musicNN;
    const double reliability = nn.sectionAgreement * std::clamp((nn.strongestTagScore - 0.06) / 0.3, 0.0, 1.0) *
                               std::min(0.72 + 0.08 * std::max(nn.sectionsAnalyzed - 1, 0), 1.0);
    if (reliability < 0.12) return result;

    const double weight = std::min(0.2 * reliability + 0.1, 0.3);
    const GenreProbabilities second = genreProbabilities(nn);
    for (MusicGenreFamily family : ALL_FAMILIES) {
        result[family] = (1.0 - weight) * genreMapValue(result, family) + weight * genreMapValue(second, family);
    }

    const auto families = selectableCases();
    const auto ruleTop = genreLargest(
        [&](MusicGenreFamily family) -> std::optional<double> {
            for (std::size_t i = 0; i < families.size(); ++i) {
                if (families[i] == family) return evidence[i];
            }
            return std::nullopt;
        },
        false);
    const auto secondTop = genreLargest(
        [&](MusicGenreFamily family) -> std::optional<double> {
            const auto it = second.find(family);
            if (it == second.end()) return std::nullopt;
            return it->second;
        },
        false);
    if (ruleTop && secondTop && *ruleTop != *secondTop) result[MusicGenreFamily::unknown] += 0.045 * reliability;

    genreNormalize(result);
    return result;
}

GenreProbabilities genreProbabilities(const model::MusicContext& context, const model::AnalysisFocus* focus,
                                      const SmartGenreGuidance& guidance) {
    GenreProbabilities base = genreProbabilities(context, focus);
    const SmartGenreGuidance g = normalized(guidance);
    if (!g.primary) return base;

    const TopTwo best = genreTopTwo(genreMapValues(base));
    const double clarity = base.empty() ? 0.0 : std::clamp((best.top - best.second) * 4.0, 0.0, 1.0);
    const double weight =
        std::clamp(0.22 + 0.12 * (1.0 - clarity) + 0.11 * (1.0 - context.sectionAgreement), 0.22, 0.45);

    GenreProbabilities target;
    for (MusicGenreFamily family : ALL_FAMILIES) target[family] = 0.0;
    if (!g.secondary) {
        target[*g.primary] = 0.94;
        target[MusicGenreFamily::unknown] = 0.06;
    } else {
        target[*g.primary] = g.primaryWeight;
        target[*g.secondary] = 1.0 - g.primaryWeight;
    }

    GenreProbabilities result;
    for (MusicGenreFamily family : ALL_FAMILIES) {
        result[family] = (1.0 - weight) * genreMapValue(base, family) + weight * target[family];
    }
    genreNormalize(result);
    return result;
}

double genreConfidence(const model::MusicContext& context, const model::AnalysisFocus* focus) {
    const GenreProbabilities map = genreProbabilities(context, focus);
    if (map.empty()) return 0.0;
    const TopTwo best = genreTopTwo(genreMapValues(map));
    return std::clamp(contextConfidence(context) * context.sectionAgreement *
                          (0.55 * best.top + 1.8 * (best.top - best.second)),
                      0.0, 1.0);
}

GenreProbabilities genreProbabilities(const model::MusicNNContext& c) {
    const std::array<double, 9> evidence = {c.electronicDance, c.acousticFolk,         c.jazz,
                                            c.classicalOrchestral, c.vocalPop,         c.rhythmicContemporary,
                                            c.hipHopRNB,       c.rockMetal,            c.ambientCinematic};
    return genreFromEvidence(evidence, [&](double margin) {
        return std::clamp(0.3 * (1.0 - margin) + 0.22 * (1.0 - c.sectionAgreement), 0.1, 0.5);
    });
}

}  // namespace velmar::smart
