#include "smart/recommendation_profile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <QString>

#include "model/processing/master_target.h"
#include "smart/advisor_features.h"
#include "smart/genre_probabilities.h"

namespace velmar::smart {

namespace {

constexpr double PROFILE_MIN_FAMILY = 0.06;
constexpr double PROFILE_UNCHECKED_CAP = 0.65;
constexpr std::string_view PROFILE_STARTING_POINT = " Starting-point estimate; tonal preference still needs listening.";
constexpr std::string_view PROFILE_TESTED = " A tested alternative improved the measured tradeoff across checked passages.";

// `value` with `decimals` digits after a decimal point, whatever the process locale.
std::string profileFixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

// 0...1; a value that is not a number counts as 0.
double profileUnit(double x) { return std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0; }

bool profileIsFilter(const std::string& type) { return type == "highpass" || type == "lowpass"; }

}  // namespace

std::string GenreProfileEntry::id() const { return std::string(model::word(family)); }

std::string SmartRecommendationInsight::id() const { return std::string(model::smartSectionTitle(section)); }

std::string GenreIntentProfile::headline() const {
    if (families.empty()) return "Hybrid / Other";
    const double top = families[0].probability;
    if (top < 0.24) return "Hybrid / uncertain";
    if (families.size() >= 2) {
        const double gap = top - families[1].probability;
        if (gap < 0.05) return "Hybrid / uncertain";
        if (gap < 0.1) return std::string(label(families[0].family)) + " hybrid";
    }
    return std::string(label(families[0].family));
}

std::optional<GenreIntentProfile> SmartRecommendationProfiler::genreIntent(const model::Analysis& analysis,
                                                                           const model::SmartGenreGuidance& guidance) {
    if (!analysis.musicContext) return std::nullopt;
    const model::MusicContext& mc = *analysis.musicContext;
    const model::AnalysisFocus focus = model::analysisFocus(analysis);

    std::vector<GenreProfileEntry> ranked;
    for (const auto& [family, probability] : genreProbabilities(mc, &focus, guidance)) {
        if (family != MusicGenreFamily::unknown && probability >= PROFILE_MIN_FAMILY) ranked.push_back({family, probability});
    }
    if (ranked.empty()) return std::nullopt;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const GenreProfileEntry& a, const GenreProfileEntry& b) { return a.probability > b.probability; });
    if (ranked.size() > 3) ranked.resize(3);

    GenreIntentProfile profile;
    const double top = ranked[0].probability;
    const double margin = ranked.size() >= 2 ? std::max(top - ranked[1].probability, 0.0) : top;
    profile.confidence = std::min(mc.sectionAgreement * contextConfidence(mc) * (0.58 * top + 1.7 * margin), 1.0);
    profile.families = std::move(ranked);

    const double loudnessRange = focus.loudnessRange.value_or(0.0);
    const double onsetRate = focus.onsetRate.value_or(0.0);
    std::vector<std::string>& traits = profile.traits;
    if (mc.vocals >= 0.38) traits.emplace_back("Vocal-led");
    else if (mc.tonalInstruments >= 0.42) traits.emplace_back("Instrument-led");
    if (mc.percussion >= 0.42 || onsetRate >= 2.3) traits.emplace_back("Transient-led");
    else if (mc.sustained >= 0.42) traits.emplace_back("Sustained");
    if (focus.crestFactorDB <= 7.2 || (loudnessRange > 0.0 && loudnessRange <= 4.5)) traits.emplace_back("Dense");
    else if (focus.crestFactorDB >= 11.0 || loudnessRange >= 8.0) traits.emplace_back("Dynamic");
    if (focus.correlation <= 0.48) traits.emplace_back("Wide image");
    else if (focus.correlation >= 0.88) traits.emplace_back("Centered image");
    else if (traits.empty()) traits.emplace_back("Balanced production");
    if (traits.size() > 3) traits.resize(3);

    profile.usesGuidance = guidance.primary.has_value();
    return profile;
}

double SmartRecommendationProfiler::nearestTargetLUFS(std::string_view id) {
    const std::optional<model::MasterTarget> target = model::MasterTarget::withID(id);
    return target ? target->lufs : -9.0;
}

std::vector<SmartRecommendationInsight> SmartRecommendationProfiler::insights(
    const model::Analysis& analysis, std::optional<double> targetLUFS, const model::SmartVerificationReport* verification) {
    if (!analysis.suggestion) return {};
    const model::Suggestion& s = *analysis.suggestion;
    const model::AnalysisFocus focus = model::analysisFocus(analysis);
    const double agreement = analysis.musicContext ? analysis.musicContext->sectionAgreement : 0.65;
    const double musicTerm = analysis.musicContext ? 0.16 * contextConfidence(*analysis.musicContext) : 0.072;
    std::vector<SmartRecommendationInsight> lines;

    {  // Tone.
        double lowest = 0.0, highest = 0.0;
        bool first = true;
        for (const auto& [name, value] : focus.spectralBalance.ordered()) {
            lowest = first ? value : std::min(lowest, value);
            highest = first ? value : std::max(highest, value);
            first = false;
        }
        const double spread = highest - lowest;
        double strongest = 0.0;
        if (analysis.tonalPlan) {
            for (const model::TonalPlanBand& band : analysis.tonalPlan->bands) {
                if (band.enabled && !profileIsFilter(band.type)) strongest = std::max(strongest, std::fabs(band.gain));
            }
        }
        lines.push_back({model::SmartSection::tone, profileUnit(0.34 + spread / 10.0 + 0.18 * agreement),
                         "The measured tonal spread is " + profileFixed(spread, 1) + " dB across the analysis bands.",
                         strongest < 0.35 ? "The balance is already close; only a restrained tonal move is justified."
                                          : "The strongest broad EQ correction is " + profileFixed(strongest, 1) + " dB."});
    }
    {  // Stereo.
        double variation = 0.0;
        if (focus.bandCorrelations) {
            const model::BandCorrelations& b = *focus.bandCorrelations;
            variation = std::max({b.low, b.lowMid, b.highMid, b.high}) - std::min({b.low, b.lowMid, b.highMid, b.high});
        }
        const double confidence = 0.16 * agreement + 0.35 + 0.75 * std::max(std::fabs(focus.correlation - 0.72), variation);
        lines.push_back({model::SmartSection::stereo, profileUnit(confidence),
                         "Correlation is " + profileFixed(focus.correlation, 2) +
                             (focus.bandCorrelations ? " with " + profileFixed(variation, 2) + " band variation" : "") + ".",
                         focus.correlation < 0.18 ? "Stereo changes are constrained to protect mono compatibility."
                                                  : "Band width is shaped from the measured correlation, with the low end kept safest."});
    }
    {  // Dynamics.
        const double loudnessRange = focus.loudnessRange.value_or(0.0);
        const double confidence = 0.16 * agreement + std::fabs(focus.crestFactorDB - 9.5) / 10.0 + 0.32 +
                                  (loudnessRange > 0.0 ? std::fabs(loudnessRange - 6.0) / 14.0 : 0.0);
        std::string evidence = "Crest factor is " + profileFixed(focus.crestFactorDB, 1) + " dB";
        if (loudnessRange > 0.0) evidence += "; loudness range " + profileFixed(loudnessRange, 1) + " LU";
        if (focus.lowEndVariationDB) evidence += "; low-band movement " + profileFixed(*focus.lowEndVariationDB, 1) + " dB";
        evidence += ".";
        const bool leveler = s.bassControlAmount && *s.bassControlAmount > 0.01;
        const bool attack = s.impactLowAttack && std::fabs(*s.impactLowAttack) > 0.01;
        const bool sustain = s.impactLowSustain && std::fabs(*s.impactLowSustain) > 0.01;
        std::string recommendation;
        if (attack || sustain) {
            recommendation = leveler ? "The Leveler evens uneven bass; Low-Band Impact shapes attack and body."
                                     : "Low-Band Impact shapes attack and body; the Leveler stays off.";
        } else if (leveler) {
            recommendation = "The Leveler evens low-band movement; transient shaping stays restrained.";
        } else if (!s.compression || *s.compression < 0.08) {
            recommendation = "The envelope is being preserved; little compression is warranted.";
        } else {
            recommendation = "Compression is restrained to preserve the source's movement.";
        }
        lines.push_back({model::SmartSection::dynamics, profileUnit(confidence), evidence, recommendation});
    }
    {  // Character.
        const double cleanup = std::max({s.soothe.value_or(0.0), s.deMud.value_or(0.0), s.deEss.value_or(0.0)});
        const bool minimal = cleanup < 0.08;
        lines.push_back({model::SmartSection::character, profileUnit(0.72 * cleanup + 0.3 + musicTerm),
                         minimal ? "No persistent cleanup problem dominates the measured sections."
                                 : "Repeated spectral buildup appears across the representative sections.",
                         minimal ? "Cleanup remains minimal." : "Dynamic cleanup is preferred over a permanent broad cut."});
    }
    {  // Loudness.
        const double target = targetLUFS.value_or(nearestTargetLUFS(s.target));
        const double d = std::fabs(target - focus.lufs) / 24.0;
        const double confidence = (d < 0.34 ? d + 0.48 : 0.82) + (focus.truePeakDB > -0.5 ? 0.12 : 0.0);
        lines.push_back({model::SmartSection::loudness, profileUnit(confidence),
                         "The source measures " + profileFixed(focus.lufs, 1) + " LUFS and " + profileFixed(focus.truePeakDB, 1) +
                             " dBTP.",
                         "The " + profileFixed(target, 0) + " LUFS target is checked against crest factor and true-peak headroom."});
    }

    for (SmartRecommendationInsight& line : lines) {
        const std::optional<double> measured =
            verification ? measuredConfidence(*verification, model::smartSectionTitle(line.section)) : std::nullopt;
        if (measured) {
            line.confidence = profileUnit(*measured);
            line.evidence += PROFILE_TESTED;
            line.recommendation = "Optional: " + QString::fromStdString(verification->title).toLower().toStdString() +
                                  ". Use applies this tested alternative; Undo restores it.";
        } else {
            line.confidence = std::min(line.confidence, PROFILE_UNCHECKED_CAP);
            line.evidence += PROFILE_STARTING_POINT;
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const SmartRecommendationInsight& a, const SmartRecommendationInsight& b) {
        return a.confidence > b.confidence;
    });
    return lines;
}

std::optional<double> measuredConfidence(const model::SmartVerificationReport& report, std::string_view section) {
    if (report.status != "checked" || report.passages < 1 || report.tested < 2 || report.patch.size() != 1) return std::nullopt;
    const auto found = report.confidence.find(std::string(section));
    if (found == report.confidence.end() || !std::isfinite(found->second)) return std::nullopt;
    return std::clamp(found->second, 0.0, report.passages == 1 ? 0.65 : 0.85);
}

}  // namespace velmar::smart
