#include "model/reports/genre_tone_target.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmar::model {

namespace {

constexpr double MIN_CONTEXT_CONFIDENCE = 0.38;
constexpr double MIN_GENRE_CONFIDENCE = 0.08;
// A named primary family lends the estimate part of the model's own confidence.
constexpr double GUIDED_CONFIDENCE_SHARE = 0.28;
constexpr double MIN_EFFECTIVE_CONFIDENCE = 0.12;
// The largest band offset of a fully confident estimate, dB.
constexpr double LARGEST_OFFSET_DB = 1.5;
constexpr double MIN_KNOWN_SHARE = 0.000001;

using Bands = std::array<double, 7>;  // sub, low, low_mid, mid, high_mid, presence, air

struct FamilyCurve {
    MusicGenreFamily family;
    Bands db_per_probability;
};

constexpr std::array<FamilyCurve, 9> FAMILY_CURVES = {{
    {MusicGenreFamily::electronicDance, {1.6, 0.6, -1.6, -1.0, -0.2, 0.7, 1.1}},
    {MusicGenreFamily::acousticFolk, {-0.3, 0.3, 0.4, 0.2, -0.4, -0.3, 0.4}},
    {MusicGenreFamily::jazz, {-0.2, 0.4, 0.25, 0.15, -0.25, 0.05, 0.35}},
    {MusicGenreFamily::classicalOrchestral, {-0.35, 0.2, 0.25, 0.15, -0.2, -0.15, 0.25}},
    {MusicGenreFamily::vocalPop, {0.4, 0.3, -0.5, -0.3, -0.1, 0.4, 0.6}},
    {MusicGenreFamily::rhythmicContemporary, {0.7, 0.55, -0.65, -0.2, 0.25, 0.45, 0.35}},
    {MusicGenreFamily::hipHopRNB, {1.0, 0.7, -0.55, -0.1, 0.15, 0.3, 0.2}},
    {MusicGenreFamily::rockMetal, {-0.25, 0.35, -0.25, 0.1, 0.2, 0.25, 0.15}},
    {MusicGenreFamily::ambientCinematic, {0.1, 0.25, 0.05, -0.1, -0.15, 0.05, 0.45}},
}};

// Hundredths, halves away from zero.
double roundHundredths(double x) { return std::round(x * 100.0) / 100.0; }

}  // namespace

std::optional<SpectralBalance> GenreToneTarget::offset(const GenreEvidence& evidence) {
    double b = evidence.genreConfidence;
    if (evidence.guidanceHasPrimary) b = std::max(b, GUIDED_CONFIDENCE_SHARE * evidence.contextConfidence);
    if (evidence.contextConfidence < MIN_CONTEXT_CONFIDENCE || b < MIN_GENRE_CONFIDENCE) return std::nullopt;

    const auto& p = evidence.probabilities;
    const auto unknown = p.find(MusicGenreFamily::unknown);
    const double known = unknown != p.end() ? std::max(1.0 - unknown->second, MIN_KNOWN_SHARE) : 1.0;

    Bands raw{};
    for (const FamilyCurve& curve : FAMILY_CURVES) {
        const auto found = p.find(curve.family);
        const double probability = found != p.end() ? found->second / known : 0.0;
        for (std::size_t band = 0; band < raw.size(); ++band) raw[band] += probability * curve.db_per_probability[band];
    }
    double largest = 0.0;
    for (const double v : raw) largest = std::max(largest, std::fabs(v));
    if (!(largest > 0.0)) return std::nullopt;

    const double effective = std::clamp(b, MIN_EFFECTIVE_CONFIDENCE, 1.0);
    const double scale = std::min(known, 1.0) * effective * LARGEST_OFFSET_DB / largest;
    SpectralBalance out;
    double* const bands[] = {&out.sub, &out.low, &out.lowMid, &out.mid, &out.highMid, &out.presence, &out.air};
    for (std::size_t band = 0; band < raw.size(); ++band) *bands[band] = roundHundredths(raw[band] * scale);
    return out;
}

std::map<std::string, double> GenreToneTarget::eqGainOffsets(const SpectralBalance& balance) {
    return {
        {"ls", 0.4 * balance.sub + 0.6 * balance.low},
        {"lm", balance.lowMid},
        {"m", 0.45 * balance.mid + 0.55 * balance.highMid},
        {"hm", balance.presence},
        {"hs", balance.air},
    };
}

}  // namespace velmar::model
