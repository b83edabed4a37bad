// The resonance scan of the working source: starting it (one engine run that cannot be
// stopped), and applying its result only while its generation is current and the source it
// scanned is still the working source.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>

#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "document/repair/resonance_scan.h"
#include "model/processing/eq_export_json.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

namespace {

constexpr double RESONANCE_SCAN_LOW_HZ = 40.0;
constexpr double RESONANCE_SCAN_HIGH_HZ = 16000.0;
constexpr int RESONANCE_SCAN_MAX_COUNT = 4;

}  // namespace

std::string resonanceKey(const model::ResonanceNotch& notch) {
    return text::fixed_text(notch.freqHz, 0) + "-" + std::string(model::word(notch.field));
}

std::vector<model::ResonanceNotch> resonanceProposals(const std::vector<model::ResonanceNotch>& found,
                                                      const std::vector<model::ResonanceNotch>& applied) {
    std::vector<model::ResonanceNotch> proposals;
    for (const model::ResonanceNotch& notch : found) {
        const std::string key = resonanceKey(notch);
        const bool fixed = std::any_of(applied.begin(), applied.end(),
                                       [&key](const model::ResonanceNotch& cut) { return resonanceKey(cut) == key; });
        if (fixed) continue;
        model::ResonanceNotch proposal = notch;
        proposal.enabled = false;
        proposals.push_back(proposal);
    }
    return proposals;
}

std::string resonanceScanStatus(const std::optional<size_t>& proposals) {
    if (!proposals) return "Could not scan for resonances.";
    if (*proposals == 0) return "No persistent resonances found.";
    return "Found " + std::to_string(*proposals) + (*proposals == 1 ? " resonance." : " resonances.");
}

double resonanceScanMinimumPersistence(model::ResonanceScanLength length) {
    return length == model::ResonanceScanLength::track ? 0.55 : 0.35;
}

void RepairJob::scanForResonances() {
    const std::optional<std::string> source = effectiveInputURL();
    if (!engine_ || !source || store_.resonanceScanRunning()) return;
    store_.editResonanceScanGeneration([](int& generation) { ++generation; });
    store_.setResonanceScanRunning(true);
    store_.setResonanceScanResults(std::nullopt);
    store_.setResonanceScanFoundCount(std::nullopt);
    setStatus("Scanning for resonances\u2026");

    const int generation = store_.resonanceScanGeneration();
    const std::string path = *source;
    const double persistence = resonanceScanMinimumPersistence(store_.resonanceScanLength());
    const double trimStart = store_.trimStart();
    const double trimEnd = store_.trimEnd();
    const int revision = store_.processingRevision();
    const std::string eqJSON = store_.resonanceScanHearing() == model::ResonanceScanHearing::afterTone &&
                                       store_.toneEnabled()
                                   ? model::exportEQJSON(store_.eqBands())
                                   : std::string();
    QPointer<AppModel> guard(&model());
    std::shared_ptr<const bridge::EngineRunner> runner = engine_;
    QThreadPool::globalInstance()->start([=] {
        std::optional<std::vector<model::ResonanceNotch>> found;
        try {
            found = runner->resonances(path, RESONANCE_SCAN_LOW_HZ, RESONANCE_SCAN_HIGH_HZ, RESONANCE_SCAN_MAX_COUNT,
                                       persistence, trimStart, trimEnd, eqJSON, revision);
        } catch (const std::exception&) {
            found.reset();  // a run or decode failure counts as no result
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(), [guard, found = std::move(found), generation, path] {
                if (guard) guard->applyResonanceScan(found, generation, path);
            },
            Qt::QueuedConnection);
    });
}

void RepairJob::applyResonanceScan(const std::optional<std::vector<model::ResonanceNotch>>& found, int generation,
                                  const std::string& scannedPath) {
    if (generation != store_.resonanceScanGeneration()) return;
    store_.setResonanceScanRunning(false);
    if (effectiveInputURL() != std::optional<std::string>(scannedPath)) {
        store_.setResonanceScanResults(std::nullopt);
        store_.setResonanceScanFoundCount(std::nullopt);
        return;
    }
    if (!found) {
        setStatus(resonanceScanStatus(std::nullopt));
        return;
    }
    const std::vector<model::ResonanceNotch> proposals = resonanceProposals(*found, store_.resonanceNotches());
    store_.setResonanceScanResults(proposals);
    store_.setResonanceScanFoundCount(static_cast<int>(found->size()));
    setStatus(resonanceScanStatus(proposals.size()));
}

}  // namespace velmar::document
