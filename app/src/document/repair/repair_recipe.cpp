// The repair recipe on the model: the span each tool repairs, whether a tool can run, how its
// amount reads, the recipe of one render built from the repair controls, the level a preview
// is raised by, and the text keys of the controls and of a rendered preview.
#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

#include "document/app_model.h"
#include "document/repair/repair_recipe.h"
#include "text/decimal_rounding.h"

namespace velmar::document {

using model::RepairTool;

// ---- The rules over plain values ----

bool repairAmountCounts(double amount) { return amount > REPAIR_MIN_AMOUNT; }

std::string repairAmountText(double amount) {
    if (!(amount >= REPAIR_MIN_AMOUNT)) return "0%";
    return text::fixed_text(amount * 100.0, amount < 0.1 ? 1 : 0) + "%";
}

bool repairToolWorksOnWholeTrack(RepairTool tool) {
    return tool == RepairTool::unCompress || tool == RepairTool::alignment;
}

std::optional<RepairSpan> repairSpanFor(RepairTool tool, std::optional<double> selectionStart,
                                        std::optional<double> selectionEnd, double duration) {
    if (repairToolWorksOnWholeTrack(tool)) {
        if (duration > REPAIR_MIN_REGION_SEC) return RepairSpan{0.0, duration};
        return std::nullopt;
    }
    if (!selectionStart || !selectionEnd) return std::nullopt;
    const double low = std::min(*selectionStart, *selectionEnd);
    const double high = std::max(*selectionStart, *selectionEnd);
    if (!(high - low > REPAIR_MIN_REGION_SEC)) return std::nullopt;
    return RepairSpan{low, high};
}

bool repairSelectionCoversSong(std::optional<double> selectionStart, std::optional<double> selectionEnd,
                               double duration) {
    if (!selectionStart || !selectionEnd || !(duration > REPAIR_MIN_REGION_SEC)) return false;
    const double low = std::min(*selectionStart, *selectionEnd);
    const double high = std::max(*selectionStart, *selectionEnd);
    return low <= 0.02 && high >= duration - 0.02;
}

int repairHarmonicsFor(double setting) {
    if (!std::isfinite(setting)) return 8;
    return static_cast<int>(std::lround(std::clamp(setting, 1.0, 12.0)));
}

bool repairSpectralBandUsable(const model::RepairTuning& tuning) {
    return tuning.spectralLow + 1.0 < tuning.spectralHigh;
}

double repairDeHumBaseHz(model::DeHumBaseMode mode, double customHz) {
    switch (mode) {
    case model::DeHumBaseMode::adaptive: return 0.0;
    case model::DeHumBaseMode::hz50: return 50.0;
    case model::DeHumBaseMode::hz60: return 60.0;
    case model::DeHumBaseMode::custom: return customHz;
    }
    return 0.0;
}

RepairSpan repairUncompressPreviewWindow(RepairSpan region, const model::DynamicsReport* report, double playheadSec) {
    const double length = REPAIR_CLIP_MAX_SEC;
    const std::optional<double> hop = report ? report->timelineHopSec : std::nullopt;
    const bool timed = report && report->timeline && hop && *hop > 0.0;
    if (timed) {
        const std::vector<double>& levels = *report->timeline;
        const size_t frames = static_cast<size_t>(std::max(1.0, std::ceil(length / *hop)));
        if (levels.size() >= frames) {
            // The spread of every window of `frames` levels, by sliding maximum and minimum.
            std::deque<size_t> highs;
            std::deque<size_t> lows;
            size_t best = 0;
            double bestSpread = 0.0;
            for (size_t i = 0; i < levels.size(); ++i) {
                while (!highs.empty() && levels[highs.back()] <= levels[i]) highs.pop_back();
                while (!lows.empty() && levels[lows.back()] >= levels[i]) lows.pop_back();
                highs.push_back(i);
                lows.push_back(i);
                if (i + 1 < frames) continue;
                const size_t first = i + 1 - frames;
                while (highs.front() < first) highs.pop_front();
                while (lows.front() < first) lows.pop_front();
                const double spread = levels[highs.front()] - levels[lows.front()];
                // Only a strictly larger spread moves the choice: the first of equals wins.
                if (first == 0 || spread > bestSpread) {
                    best = first;
                    bestSpread = spread;
                }
            }
            const double start =
                std::max(region.first, std::min(region.second - length, *hop * static_cast<double>(best)));
            return RepairSpan{start, start + length};
        }
    }
    double loud = 0.0;
    if (timed && report->p95DB) {
        const std::vector<double>& levels = *report->timeline;
        for (size_t i = 0; i < levels.size(); ++i) {
            if (levels[i] > *report->p95DB - 20.0) {
                loud = *hop * static_cast<double>(i);
                break;
            }
        }
    }
    const double start = std::min(std::max({region.first, loud, playheadSec}),
                                  std::max(region.first, region.second - length));
    return RepairSpan{start, start + length};
}

double repairPreviewMatchGain(const std::optional<model::MasterReport>& report, double targetLUFS,
                              std::optional<double> sourceLUFS, double inputGainDB) {
    const double gain = report ? report->after.lufs - report->before.lufs
                               : targetLUFS - sourceLUFS.value_or(REPAIR_UNANALYSED_SOURCE_LUFS) - inputGainDB;
    // A preview is never turned down.
    return gain > 0.0 ? gain : 0.0;
}

// ---- The model's recipe ----

namespace {

// The amount field of a recipe that carries `tool`'s amount; none for the tools whose amount
// lives in the tuning (and for alignment, which has none).
double* repairRecipeAmountField(model::RepairRenderParams& p, RepairTool tool) {
    switch (tool) {
    case RepairTool::deCrackle: return &p.deCrackle;
    case RepairTool::deClick: return &p.deClick;
    case RepairTool::deHum: return &p.deHum;
    case RepairTool::deClip: return &p.deClip;
    case RepairTool::deNoise: return &p.deNoise;
    case RepairTool::deReverb: return &p.deReverb;
    case RepairTool::deWarble: return &p.deWarble;
    case RepairTool::transientReconstruct: return &p.transientReconstruct;
    case RepairTool::unCompress: return &p.unCompress;
    case RepairTool::spectral:
    case RepairTool::dropout:
    case RepairTool::mouthClick:
    case RepairTool::alignment: return nullptr;
    }
    return nullptr;
}

std::string repairRecipeNumber(double value, int decimals) { return text::fixed_text(value, decimals); }

}  // namespace

std::optional<RepairSpan> RepairJob::repairRegion(RepairTool tool) const {
    return repairSpanFor(tool, store_.repairSelectionStart(), store_.repairSelectionEnd(), repairAudioDuration());
}

bool RepairJob::repairSelectionIsWholeTrack() const {
    return repairSelectionCoversSong(store_.repairSelectionStart(), store_.repairSelectionEnd(), repairAudioDuration());
}

std::string RepairJob::repairAmountDisplay(RepairTool tool) const { return repairAmountText(repairAmount(tool)); }

bool RepairJob::canUseRepairTool(RepairTool tool) const {
    if (isRepairing_ || !repairRegion(tool) || !repairAmountCounts(repairAmount(tool))) return false;
    return tool != RepairTool::spectral || repairSpectralBandUsable(store_.repairTuning());
}

int RepairJob::repairHarmonicsCount() const { return repairHarmonicsFor(store_.deHumHarmonics()); }

double RepairJob::repairPreviewMatchGainDB() const {
    const auto& analysis = store_.analysis();
    return repairPreviewMatchGain(report_, store_.target().lufs,
                                  analysis ? std::optional<double>(analysis->lufs) : std::nullopt, store_.inputGainDB());
}

bool RepairJob::repairDynamicsReportIsCurrent() const {
    return dynamicsReport_.has_value() && store_.dynamicsReportSource() == effectiveInputURL();
}

model::RepairRenderParams RepairJob::repairParams(RepairTool tool, bool forApply, bool clipOnly) const {
    const settings::SettingsStore& s = store_;
    model::RepairRenderParams p;
    p.tuning = s.repairTuning().forTool(tool);
    p.mainRepair = true;
    if (double* field = repairRecipeAmountField(p, tool)) *field = repairAmount(tool);
    if (const std::optional<RepairSpan> region = repairRegion(tool)) {
        p.repairStart = region->first;
        p.repairEnd = region->second;
    }
    if (tool == RepairTool::alignment) {
        p.alignFlipPolarity = s.alignFlipPolarity();
        p.alignDelaySamples = s.alignDelaySamples();
    }
    p.deClipThresholdDB = s.deClipThresholdDB();
    p.deHumBaseHz = repairDeHumBaseHz(s.deHumBaseMode(), s.deHumCustomHz());
    p.deHumHarmonics = repairHarmonicsCount();
    p.deClickFreqBias = s.deClickFreqBias();
    p.deCrackleFreqBias = s.deCrackleFreqBias();
    p.deWarbleMaxCents = s.deWarbleMaxCents();
    p.deWarblePreserve = s.deWarblePreserve();
    p.transientMaxLiftDB = s.transientMaxLiftDB();
    p.transientFocusHz = s.transientFocusHz();
    if (tool == RepairTool::deNoise && s.deNoiseProfileLearned() && deNoiseProfileURL_) {
        p.noiseProfilePath = deNoiseProfileURL_;
    }
    // An apply never renders the removed signal.
    if (!forApply && s.repairDeltaTool() == tool) p.deltaTool = std::string(model::engineToken(tool));
    p.clipOnly = clipOnly;
    p.prerollSec = REPAIR_CLIP_PREROLL_SEC;
    p.maxClipSec = REPAIR_CLIP_MAX_SEC;
    // Only a clip preview of the repaired signal is raised to the master's level.
    const bool repairedClipPreview = clipOnly && !forApply && !p.deltaTool;
    p.previewGainDB = repairedClipPreview ? repairPreviewMatchGainDB() : 0.0;
    p.matchLoudness = repairedClipPreview && tool == RepairTool::unCompress;
    if (tool == RepairTool::unCompress && repairDynamicsReportIsCurrent()) {
        p.uncompressThresholdDB = dynamicsReport_->thresholdDB;
    }
    return p;
}

std::string RepairJob::currentRepairSignature() const {
    const settings::SettingsStore& s = store_;
    std::string key;
    // Each value after the first is joined by "_"; the tuning's signature follows directly.
    const auto add = [&key](const std::string& part) {
        if (!key.empty()) key.push_back('_');
        key.append(part);
    };
    const auto number = [&add](double value, int decimals) { add(repairRecipeNumber(value, decimals)); };
    number(s.repairSelectionStart().value_or(-1.0), 3);
    number(s.repairSelectionEnd().value_or(-1.0), 3);
    for (const double amount : {s.deClickAmt(), s.deCrackleAmt(), s.deHumAmt(), s.deClipAmt(), s.deNoiseAmt(),
                                s.deWarbleAmt(), s.transientReconstructAmt(), s.unCompressAmt()}) {
        number(amount, 3);
    }
    number(s.deClipThresholdDB(), 2);
    number(s.deWarbleMaxCents(), 1);
    number(s.deWarblePreserve(), 2);
    number(s.transientMaxLiftDB(), 1);
    number(s.transientFocusHz(), 1);
    add(std::string(model::word(s.deHumBaseMode())));
    number(s.deHumCustomHz(), 1);
    number(s.deHumHarmonics(), 0);
    number(s.deClickFreqBias(), 2);
    number(s.deCrackleFreqBias(), 2);
    add(!s.deNoiseProfileLearned() ? std::string("auto") : deNoiseProfileURL_.value_or(std::string("learned")));
    add(s.repairDeltaTool() ? std::string(model::word(*s.repairDeltaTool())) : std::string("none"));
    add(effectiveInputURL().value_or(std::string()));
    key.append(s.repairTuning().signature());
    return key;
}

std::optional<RepairSpan> RepairJob::repairPreviewWindow(RepairTool tool) const {
    const std::optional<RepairSpan> region = repairRegion(tool);
    if (!region || tool != RepairTool::unCompress || !(region->second - region->first > REPAIR_CLIP_MAX_SEC)) {
        return region;
    }
    const double head = player_->progress() * player_->duration();
    return repairUncompressPreviewWindow(*region, repairDynamicsReportIsCurrent() ? &*dynamicsReport_ : nullptr, head);
}

std::string RepairJob::repairClipSignature(RepairTool tool, bool delta) const {
    std::optional<RepairSpan> window;
    if (repairPreviewWindowStart_ < repairPreviewWindowEnd_) {
        window = RepairSpan{repairPreviewWindowStart_, repairPreviewWindowEnd_};
    } else {
        window = repairPreviewWindow(tool);
    }
    const model::RepairRenderParams p = repairParams(tool, false, true);
    std::string key;
    const auto add = [&key](const std::string& part) {
        if (!key.empty()) key.push_back('_');
        key.append(part);
    };
    const auto number = [&add](double value, int decimals) { add(repairRecipeNumber(value, decimals)); };
    add(std::string(model::word(tool)));
    add("clip");
    add(delta ? "1" : "0");
    number(window ? window->first : -1.0, 3);
    number(window ? window->second : -1.0, 3);
    number(repairAmount(tool), 3);
    number(p.deClipThresholdDB, 2);
    number(p.deWarbleMaxCents, 1);
    number(p.deWarblePreserve, 2);
    number(p.transientMaxLiftDB, 1);
    number(p.transientFocusHz, 1);
    add(std::string(model::word(store_.deHumBaseMode())));
    number(store_.deHumCustomHz(), 1);
    add(std::to_string(p.deHumHarmonics));
    number(p.deClickFreqBias, 2);
    number(p.deCrackleFreqBias, 2);
    add(p.noiseProfilePath.value_or("auto"));
    number(p.previewGainDB, 0);
    add(effectiveInputURL().value_or(std::string()));
    // What else the engine hears of this tool: its tuning (the De-noise and De-click sliders), the
    // armed alignment and the measured Uncompress threshold. Without them a change of those
    // would leave the old clip playing.
    add(p.alignFlipPolarity ? "flip" : "noflip");
    number(p.alignDelaySamples, 4);
    add(p.uncompressThresholdDB ? repairRecipeNumber(*p.uncompressThresholdDB, 4) : std::string("none"));
    key.append(p.tuning ? p.tuning->signature() : std::string());
    return key;
}

std::string RepairJob::repairReadoutSignature() const {
    const settings::SettingsStore& s = store_;
    std::string key;
    const auto add = [&key](const std::string& part) {
        if (!key.empty()) key.push_back('_');
        key.append(part);
    };
    const auto number = [&add](double value, int decimals) { add(repairRecipeNumber(value, decimals)); };
    number(s.repairSelectionStart().value_or(-1.0), 3);
    number(s.repairSelectionEnd().value_or(-1.0), 3);
    for (const double amount :
         {s.deClickAmt(), s.deCrackleAmt(), s.deHumAmt(), s.deClipAmt(), s.deNoiseAmt(), s.unCompressAmt()}) {
        number(amount, 3);
    }
    number(s.deClipThresholdDB(), 2);
    add(std::string(model::word(s.deHumBaseMode())));
    number(s.deHumCustomHz(), 1);
    number(s.deHumHarmonics(), 0);
    number(s.deClickFreqBias(), 2);
    number(s.deCrackleFreqBias(), 2);
    add(s.repairDeltaTool() ? std::string(model::word(*s.repairDeltaTool())) : std::string("none"));
    key.append(s.repairTuning().signature());
    return key;
}

void RepairJob::clearRepairReadoutsIfStale() {
    if (!repairRemovedDB_.empty()) setRepairRemovedDB({});
}

bool RepairJob::repairPreviewIsCurrent() const {
    const std::optional<RepairTool> tool = store_.repairPreviewTool();
    if (!tool || !repairPreviewURL_ || !repairPreviewSignature_) return false;
    return *repairPreviewSignature_ == repairClipSignature(*tool, store_.repairDeltaTool() == tool);
}

}  // namespace velmar::document
