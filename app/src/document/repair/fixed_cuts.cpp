// The fixed cuts on the model: applying a scan's proposal, changing, removing and clearing the
// applied cuts, and auditioning one notch, applied or proposed. At most four cuts, no two with
// the same key, always in ascending frequency; an operation that would break that does nothing.
#include "document/repair/fixed_cuts.h"

#include <algorithm>
#include <cmath>

#include "document/app_model.h"
#include "document/repair/resonance_scan.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

constexpr double FIXED_CUTS_MAX_DEPTH_DB = 12.0;
constexpr double FIXED_CUTS_MIN_Q = 0.5;
constexpr double FIXED_CUTS_MAX_Q = 20.0;

// The applied cut with `id`, none when there is none.
model::ResonanceNotch* fixedCutsFind(std::vector<model::ResonanceNotch>& cuts, const std::string& id) {
    const auto it = std::find_if(cuts.begin(), cuts.end(), [&id](const model::ResonanceNotch& cut) { return cut.id == id; });
    return it == cuts.end() ? nullptr : &*it;
}

}  // namespace

double limitedResonanceDepth(double depthDB) {
    if (std::isnan(depthDB)) return FIXED_CUTS_MAX_DEPTH_DB;
    return std::clamp(depthDB, 0.0, FIXED_CUTS_MAX_DEPTH_DB);
}

double limitedResonanceQ(double q) {
    if (std::isnan(q)) return FIXED_CUTS_MAX_Q;
    return std::clamp(q, FIXED_CUTS_MIN_Q, FIXED_CUTS_MAX_Q);
}

std::string resonanceSummary(const model::ResonanceNotch& notch) {
    const double percent = notch.persistence * 100.0;
    // A notch read from a file is limited already; a hand-made one with no number says 0 %.
    const long whole = std::isfinite(percent) ? std::lround(std::clamp(percent, -1e9, 1e9)) : 0L;
    return "Sits " + text::fixed_text(notch.prominenceDB, 1) + " dB above nearby frequencies for " +
           std::to_string(whole) + "% of the track";
}

bool RepairJob::canScanForResonances() const {
    return engine_ != nullptr && effectiveInputURL().has_value() && !store_.resonanceScanRunning();
}

void RepairJob::applyResonance(const model::ResonanceNotch& notch) {
    std::vector<model::ResonanceNotch> cuts = store_.resonanceNotches();
    if (cuts.size() >= MAX_FIXED_CUTS) return;
    const std::string key = resonanceKey(notch);
    if (std::any_of(cuts.begin(), cuts.end(), [&key](const model::ResonanceNotch& cut) { return resonanceKey(cut) == key; })) {
        return;
    }
    checkpoint();
    model::ResonanceNotch applied = notch;
    applied.enabled = true;
    cuts.push_back(applied);
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const model::ResonanceNotch& a, const model::ResonanceNotch& b) { return a.freqHz < b.freqHz; });
    store_.setResonanceNotches(cuts);
    if (std::optional<std::vector<model::ResonanceNotch>> proposals = store_.resonanceScanResults()) {
        std::erase_if(*proposals, [&notch](const model::ResonanceNotch& p) { return p.id == notch.id; });
        store_.setResonanceScanResults(proposals);
    }
}

void RepairJob::removeResonance(const model::ResonanceNotch& notch) {
    std::vector<model::ResonanceNotch> cuts = store_.resonanceNotches();
    if (!fixedCutsFind(cuts, notch.id)) return;
    checkpoint();
    std::erase_if(cuts, [&notch](const model::ResonanceNotch& cut) { return cut.id == notch.id; });
    store_.setResonanceNotches(cuts);
    if (store_.resonanceListenID() == notch.id) store_.setResonanceListenID(std::nullopt);
}

void RepairJob::setResonanceDepth(const model::ResonanceNotch& notch, double depthDB) {
    std::vector<model::ResonanceNotch> cuts = store_.resonanceNotches();
    model::ResonanceNotch* cut = fixedCutsFind(cuts, notch.id);
    if (!cut) return;
    cut->depthDB = limitedResonanceDepth(depthDB);
    store_.setResonanceNotches(cuts);
}

void RepairJob::setResonanceQ(const model::ResonanceNotch& notch, double q) {
    std::vector<model::ResonanceNotch> cuts = store_.resonanceNotches();
    model::ResonanceNotch* cut = fixedCutsFind(cuts, notch.id);
    if (!cut) return;
    cut->q = limitedResonanceQ(q);
    store_.setResonanceNotches(cuts);
}

void RepairJob::setResonanceEnabled(const model::ResonanceNotch& notch, bool enabled) {
    std::vector<model::ResonanceNotch> cuts = store_.resonanceNotches();
    model::ResonanceNotch* cut = fixedCutsFind(cuts, notch.id);
    if (!cut || cut->enabled == enabled) return;
    checkpoint();
    cut->enabled = enabled;
    store_.setResonanceNotches(cuts);
}

void RepairJob::clearResonances() {
    if (store_.resonanceNotches().empty()) return;
    checkpoint();
    store_.setResonanceNotches({});
    const std::optional<std::string> listening = store_.resonanceListenID();
    if (!listening) return;
    const std::optional<std::vector<model::ResonanceNotch>>& proposals = store_.resonanceScanResults();
    const bool proposal = proposals && std::any_of(proposals->begin(), proposals->end(), [&listening](const model::ResonanceNotch& p) {
                              return p.id == *listening;
                          });
    // A proposal's audition goes on; an applied cut's ends with the cut.
    if (!proposal) store_.setResonanceListenID(std::nullopt);
}

void RepairJob::toggleResonanceListen(const model::ResonanceNotch& notch) {
    if (store_.resonanceListenID() != notch.id) {
        clearRealtimeDeltaAudition();
        store_.setResonanceListenID(notch.id);
        store_.setAuditionTarget(model::AuditionTarget::staticCuts);
        return;
    }
    store_.setResonanceListenID(std::nullopt);
    if (store_.auditionTarget() == model::AuditionTarget::staticCuts) store_.setAuditionTarget(model::AuditionTarget::none);
}

std::optional<model::ResonanceNotch> RepairJob::resonanceListenNotch() const {
    const std::optional<std::string>& id = store_.resonanceListenID();
    if (!id) return std::nullopt;
    for (const model::ResonanceNotch& cut : store_.resonanceNotches()) {
        if (cut.id == *id) return cut;
    }
    if (const auto& proposals = store_.resonanceScanResults()) {
        for (const model::ResonanceNotch& proposal : *proposals) {
            if (proposal.id == *id) return proposal;
        }
    }
    return std::nullopt;
}

std::string RepairJob::resonanceSummary(const model::ResonanceNotch& notch) const {
    return document::resonanceSummary(notch);
}

}  // namespace velmar::document
