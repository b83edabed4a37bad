#include "smart/recommendation_policy.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "smart/genre_probabilities.h"

namespace velmar::smart {

namespace {

double policyClamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// A model output that is not a number moves nothing.
double policyFinite(double x) { return std::isfinite(x) ? x : 0.0; }

double policyProbability(const GenreProbabilities& p, MusicGenreFamily family) {
    const auto found = p.find(family);
    return found != p.end() ? found->second : 0.0;
}

}  // namespace

SmartAIMerge SmartAIRecommendationPolicy::merge(const model::Suggestion& suggestion, const SmartAIAdjustment& adjustment) {
    SmartAIMerge out{suggestion, false};
    model::Suggestion& s = out.suggestion;
    const double c = policyClamp(policyFinite(adjustment.confidence), 0.0, 1.0);
    s.aiConfidence = c;
    if (c < MODEL_GATE) return out;

    // 0 at the gate, 1 at full confidence.
    const double k = (c - MODEL_GATE) / (1.0 - MODEL_GATE);
    out.applied = true;
    if (s.soothe) s.soothe = policyClamp(*s.soothe + k * policyClamp(policyFinite(adjustment.smoothnessDelta), -0.1, 0.1), 0.0, 0.55);
    if (s.drive) s.drive = policyClamp(*s.drive + k * policyClamp(policyFinite(adjustment.colorDelta), -0.08, 0.08), 0.0, 0.44);
    // The overall width follows the high band's delta; it has none of its own.
    if (s.widthPct) s.widthPct = policyClamp(*s.widthPct + k * policyClamp(policyFinite(adjustment.highWidthDelta), -4.0, 4.0), 82.0, 124.0);
    // A mono-bass frequency of 0 means off, which the model never switches on.
    if (s.bassMono && *s.bassMono > 0.0)
        s.bassMono = policyClamp(*s.bassMono + k * policyClamp(policyFinite(adjustment.bassMonoDelta), -12.0, 12.0), 50.0, 125.0);
    s.aiLowWidthDelta = k * policyClamp(policyFinite(adjustment.lowWidthDelta), -4.0, 4.0);
    s.aiLowMidWidthDelta = k * policyClamp(policyFinite(adjustment.lowMidWidthDelta), -5.0, 5.0);
    s.aiHighMidWidthDelta = k * policyClamp(policyFinite(adjustment.highMidWidthDelta), -7.0, 7.0);
    s.aiHighWidthDelta = k * policyClamp(policyFinite(adjustment.highWidthDelta), -8.0, 8.0);
    return out;
}

SmartAIMerge SmartAIRecommendationPolicy::merge(const model::Suggestion& suggestion, const model::MusicContext& musicContext,
                                                const model::AnalysisFocus& analysis,
                                                const model::SmartGenreGuidance& genreGuidance) {
    SmartAIMerge out{suggestion, false};
    const model::MusicContext& mc = musicContext;
    const double contextConf = contextConfidence(mc);
    if (contextConf < MUSIC_GATE) return out;

    model::Suggestion& s = out.suggestion;
    const GenreProbabilities p = genreProbabilities(mc, &analysis, genreGuidance);
    using F = MusicGenreFamily;
    const double edm = std::min(std::max(policyProbability(p, F::electronicDance), mc.electronic + mc.dance), 1.0);
    const double acoustic = std::min(std::max(mc.acoustic, policyProbability(p, F::acousticFolk)), 1.0);
    const double rhythmic = std::max({edm, mc.percussion, policyProbability(p, F::rhythmicContemporary),
                                      policyProbability(p, F::hipHopRNB), policyProbability(p, F::rockMetal)});
    const double vocal = std::max({mc.vocals, policyProbability(p, F::vocalPop), 0.65 * policyProbability(p, F::hipHopRNB)});
    const double sustained = std::max({mc.sustained, policyProbability(p, F::ambientCinematic),
                                       0.8 * policyProbability(p, F::classicalOrchestral)});
    const double conf = std::min(contextConf * mc.sectionAgreement, 1.0);
    const double step = 0.025 * conf;
    const double onset = analysis.onsetRate.value_or(0.0);
    const double crest = analysis.crestFactorDB;
    const double lowCorr = analysis.bandCorrelations ? analysis.bandCorrelations->low : analysis.correlation;
    const double highCorr = analysis.bandCorrelations ? analysis.bandCorrelations->high : analysis.correlation;
    const model::SpectralBalance& balance = analysis.spectralBalance;
    bool fired = false;

    // 1. Dynamics character.
    if (rhythmic >= 0.2 && (onset >= 0.8 || mc.percussion >= 0.25)) {
        s.compressionMode = std::string("punchy");
        s.impactMidAttack = policyClamp(s.impactMidAttack.value_or(0.0) + 0.75 * step, -0.35, 0.35);
        fired = true;
    } else if (std::max(vocal, sustained) >= 0.2) {
        if (s.compressionMode != std::optional<std::string>("glue")) {
            s.compressionMode = std::string("glue");
            fired = true;
        }
        if (s.compression && *s.compression >= 0.18 && (!s.compression2 || *s.compression2 < 0.02) && crest > 7.0) {
            s.compressionMode2 = std::string("glue");
            s.compression2 = std::min(step + 0.035, 0.08);
            fired = true;
        }
    }
    // 2. Wide electronic low end.
    if (edm >= 0.32 && lowCorr > 0.25 && analysis.correlation > 0.05) {
        s.widthPct = s.widthPct ? policyClamp(*s.widthPct + 1.5, 82.0, 124.0) : 101.5;
        s.drive = s.drive ? policyClamp(*s.drive + 0.015, 0.0, 0.44) : 0.015;
        if (s.bassControlAmount && *s.bassControlAmount >= 0.05)
            s.bassControlAmount = policyClamp(*s.bassControlAmount + step, 0.0, 0.45);
        fired = true;
    }
    // 3. Acoustic dynamics.
    if (acoustic >= 0.3 && crest > 8.5) {
        s.drive = s.drive ? policyClamp(*s.drive - 0.015, 0.0, 0.44) : 0.0;
        fired = true;
    }
    // 4. Vocal edge.
    if (vocal >= 0.18 && std::max(balance.presence, balance.air) > 0.65) {
        s.deEss = policyClamp(s.deEss.value_or(0.0) + step, 0.0, 0.4);
        fired = true;
    }
    // 5. Percussive harshness.
    if (mc.percussion >= 0.2 && balance.highMid > 0.75) {
        s.soothe = policyClamp(s.soothe.value_or(0.0) + 0.02 * conf, 0.0, 0.55);
        s.harshness = policyClamp(s.harshness.value_or(0.0) + 0.02 * conf, 0.0, 0.4);
        fired = true;
    }
    // 6. Dynamic-EQ response.
    if (rhythmic >= 0.2 || vocal >= 0.18) {
        std::vector<model::DynamicEQResponse> r = normalizedResponses(s.dynEqResponse);
        if (rhythmic >= 0.2) {
            r[0] = model::DynamicEQResponse::fast;
            r[1] = model::DynamicEQResponse::balanced;
        }
        if (vocal >= 0.18) {
            r[2] = model::DynamicEQResponse::balanced;
            r[3] = model::DynamicEQResponse::fast;
        }
        s.dynEqResponse = std::move(r);
        fired = true;
    }
    // 7. Open stereo highs.
    if (highCorr > 0.08 && std::max(edm, mc.tonalInstruments) >= 0.22) {
        s.aiHighMidWidthDelta = std::min(s.aiHighMidWidthDelta.value_or(0.0) + 2.0 * conf, 7.0);
        s.aiHighWidthDelta = std::min(s.aiHighWidthDelta.value_or(0.0) + 2.5 * conf, 9.0);
        s.widthPct = policyClamp(s.widthPct.value_or(100.0) + conf, 82.0, 124.0);
        fired = true;
    }
    // 8. Soothe shape.
    if (s.soothe && *s.soothe > 0.01) {
        s.sootheResponse = std::string(rhythmic > 0.35 ? "fast" : sustained > 0.28 ? "smooth" : "balanced");
        s.sootheMaxReductionDB = policyClamp(9.0 * *s.soothe + 2.5, 2.5, 8.0);
        const double m = std::max(balance.highMid, balance.presence);
        s.sootheLowHz = m > 1.5 ? 1600.0 : 2200.0;
        s.sootheSelectivity = m > 2.5 ? 0.68 : 0.52;
        s.sootheHighHz = 16000.0;
        s.sootheStereo = std::string("linked");
        fired = true;
    }
    // 9. Air: off unless the top octave is bright, moving and percussive or noisy.
    if (analysis.bandDynamics && balance.air > 0.9 && analysis.bandDynamics->air > 0.8 &&
        std::max(mc.percussion, mc.noise) > 0.12) {
        s.airSelectivity = mc.percussion > mc.noise ? 0.66 : 0.48;
        s.airMaxReductionDB = 3.5;
        s.air = std::min(std::max(s.air.value_or(0.0), 0.1 * conf + 0.06), 0.26);
        fired = true;
    } else {
        s.air = 0.0;
    }
    // 10. Colour and limiter, always.
    const bool driven = s.drive && *s.drive > 0.001;
    s.colorMix = driven ? 1.0 : 0.0;
    s.colorDrive2x = false;
    s.saturatorAutoGain = true;
    s.saturatorOversample = s.drive && *s.drive >= 0.2 ? 4 : 2;
    s.saturatorMultiband = false;
    const bool loudTarget = s.target == "club" || s.target == "ultra" || s.target == "loud_master";
    s.limiterArchitecture = std::string(loudTarget && edm > 0.28 && crest < 10.0 ? "adaptive" : "classic");

    out.applied = fired;
    return out;
}

model::Suggestion SmartAIRecommendationPolicy::guarded(model::Suggestion refined, const model::Suggestion& incoming) {
    const auto bound = [](std::optional<double>& current, const std::optional<double>& engine) {
        if (!engine) return;
        const double o = *engine;
        const double v = current.value_or(o);
        current = o >= 0.0 ? std::min(std::max(v, 0.0), o) : std::max(std::min(v, 0.0), o);
    };
    bound(refined.impactLowAttack, incoming.impactLowAttack);
    bound(refined.impactLowSustain, incoming.impactLowSustain);
    // The engine left the Leveler off on purpose; no layer turns it back on.
    if (incoming.bassControlAmount && *incoming.bassControlAmount < 0.05) refined.bassControlAmount = 0.0;
    return refined;
}

std::vector<model::DynamicEQResponse> SmartAIRecommendationPolicy::normalizedResponses(
    const std::optional<std::vector<model::DynamicEQResponse>>& responses) {
    std::vector<model::DynamicEQResponse> out;
    if (responses) out.assign(responses->begin(), responses->begin() + std::min<std::ptrdiff_t>(4, std::ssize(*responses)));
    out.resize(4, model::DynamicEQResponse::balanced);
    return out;
}

}  // namespace velmar::smart
