// A Smart check's winning change made in the settings store.
#include "settings/smart_check_change.h"

#include <algorithm>
#include <cstddef>

#include "model/processing/dynamic_eq.h"
#include "settings/analysis_assists.h"

namespace velmar::settings {

namespace {

constexpr std::array<SmartCheckChangeKind, 8> SMART_CHECK_CHANGE_KINDS = {{
    {"eq_gain_scale", "tone", {}, 0},
    {"adaptive", "tone", {}, 0},
    {"cleanup_scale", "character", {"de_mud", "de_ess", "soothe", "harshness", "air"}, 5},
    {"clarity_amount", "character", {}, 0},
    {"width_scale", "stereo", {"width_low", "width_low_mid", "width_high_mid", "width_high"}, 4},
    {"low_end_scale", "dynamics", {"bass_control_amount", "impact_low_attack", "impact_low_sustain"}, 3},
    {"compression_scale", "dynamics", {"comp_amount", "comp_amount_2"}, 2},
    {"limiter_push_db", "loudness", {}, 0},
}};

double smartCheckValue(const SmartCheckValues& values, const char* name) {
    const auto it = values.find(name);
    return it != values.end() ? it->second : 0.0;
}

}  // namespace

const SmartCheckChangeKind* smartCheckChangeKind(std::string_view key) {
    for (const SmartCheckChangeKind& kind : SMART_CHECK_CHANGE_KINDS) {
        if (kind.key == key) return &kind;
    }
    return nullptr;
}

bool smartCheckProposalCorrects(const SmartCheckAdaptiveProposal& proposal) {
    constexpr std::size_t bands = model::DynamicEQBands::BAND_COUNT;
    if (proposal.depths.size() != bands || proposal.ranges.size() != bands) return false;
    return *std::max_element(proposal.depths.begin(), proposal.depths.end()) > ADAPTIVE_BALANCE_IDLE_AMOUNT;
}

bool applySmartCheckChange(SettingsStore& store, std::string_view key, double value, const SmartCheckValues& values,
                           const SmartCheckAdaptiveProposal& proposal) {
    const auto v = [&values](const char* name) { return smartCheckValue(values, name); };
    if (key == "eq_gain_scale") {
        std::vector<model::EQBandParam> bands = store.eqBands();
        for (model::EQBandParam& band : bands) {
            if (!band.isFilter()) band.gain *= value;
        }
        store.setEqBands(bands);
    } else if (key == "cleanup_scale") {
        if (store.cleanupEnabled()) {
            store.setDeMud(v("de_mud"));
            store.setDeEss(v("de_ess"));
            store.setHarshness(v("harshness"));
        }
        if (store.smoothnessEnabled()) store.setSoothe(v("soothe"));
        if (store.airEnabled()) store.setAir(v("air"));
    } else if (key == "width_scale") {
        store.setWidthLowPct(v("width_low") * 100.0);
        store.setWidthLowMidPct(v("width_low_mid") * 100.0);
        store.setWidthHighMidPct(v("width_high_mid") * 100.0);
        store.setWidthHighPct(v("width_high") * 100.0);
    } else if (key == "low_end_scale") {
        if (store.lowEndLevelerEnabled()) store.setBassControlAmount(v("bass_control_amount"));
        if (store.impactEnabled()) {
            store.setImpactLowAttack(v("impact_low_attack"));
            store.setImpactLowSustain(v("impact_low_sustain"));
        }
    } else if (key == "compression_scale") {
        store.setCompression(v("comp_amount"));
        store.setCompression2(v("comp_amount_2"));
    } else if (key == "limiter_push_db") {
        store.setLimiterPushDB(value);
    } else if (key == "clarity_amount") {
        model::ClaritySettings clarity = store.clarity();
        clarity.amount = value;
        clarity.enabled = true;
        store.setClarity(clarity);
    } else if (key == "adaptive") {
        // The layout the check measured: Adaptive Balance switched on with the checked depths and
        // ranges (the undo step is the caller's).
        if (!smartCheckProposalCorrects(proposal)) return false;
        model::AdaptiveBalancePlan plan;
        std::copy(proposal.depths.begin(), proposal.depths.end(), plan.amounts.begin());
        std::copy(proposal.ranges.begin(), proposal.ranges.end(), plan.rangesDB.begin());
        turnOnAdaptiveBalance(store, plan, [] {});
    } else {
        return false;
    }
    return true;
}

}  // namespace velmar::settings
