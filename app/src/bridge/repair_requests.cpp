// The repair, spectrogram and resonance requests of the repair and cleanup features.
#include <algorithm>
#include <string>

#include <QByteArray>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "model/records/record.h"
#include "text/decimal_rounding.h"
#include "text/json_text.h"

namespace velmar::bridge {

namespace {

// The members of the repair output that the application reads; all optional.
struct RepairPrinted {
    std::optional<double> previewGainDB;
    std::optional<double> clipStartSec;
    std::optional<double> removedDB;
    std::optional<double> loudnessMatchDB;

    static constexpr auto fields() {
        using R = RepairPrinted;
        return model::FieldList{model::stored("preview_gain_db", &R::previewGainDB),
                          model::stored("clip_start_sec", &R::clipStartSec),
                          model::stored("removed_db", &R::removedDB),
                          model::stored("loudness_match_db", &R::loudnessMatchDB)};
    }
};

struct SpectrogramPrinted {
    int nFreq = 0;
    int nTime = 0;
    double fMin = 0.0;
    double fMax = 0.0;
    double minDB = 0.0;
    double maxDB = 0.0;
    std::string data;

    static constexpr auto fields() {
        using R = SpectrogramPrinted;
        return model::FieldList{model::stored("n_freq", &R::nFreq), model::stored("n_time", &R::nTime),
                          model::stored("f_min", &R::fMin),   model::stored("f_max", &R::fMax),
                          model::stored("min_db", &R::minDB), model::stored("max_db", &R::maxDB),
                          model::stored("data", &R::data)};
    }
};

std::string fixed(double x, int decimals) { return text::fixed_text(x, decimals); }
std::string shortest(double x) { return text::float_repr(x); }

// Standard base64 only: the 64-letter alphabet in groups of four, "=" padding at the very end.
std::optional<std::vector<std::uint8_t>> strictBase64(const std::string& data) {
    if (data.size() % 4 != 0) return std::nullopt;
    const std::size_t padding = data.ends_with("==") ? 2 : data.ends_with("=") ? 1 : 0;
    for (std::size_t i = 0; i + padding < data.size(); ++i) {
        const char c = data[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '/';
        if (!letter) return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(data),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

}  // namespace

std::vector<std::string> EngineRunner::repairArguments(const std::string& resolvedInput, const std::string& output,
                                                       double startSec, double endSec,
                                                       const model::RepairRenderParams& p) {
    std::vector<std::string> args = {
        "repair",
        resolvedInput,
        output,
        "--start", fixed(startSec, 4),
        "--end", fixed(endSec, 4),
        "--de-click", fixed(p.deClick, 3),
        "--de-crackle", fixed(p.deCrackle, 3),
        "--de-hum", fixed(p.deHum, 3),
        "--de-clip", fixed(p.deClip, 3),
        "--de-noise", fixed(p.deNoise, 3),
        "--de-warble", fixed(p.deWarble, 3),
        "--transient-reconstruct", fixed(p.transientReconstruct, 3),
        "--de-ess", fixed(p.deEss, 3),
        "--de-reverb", fixed(p.deReverb, 3),
        "--de-plosive", fixed(p.dePlosive, 3),
        "--uncompress", fixed(p.unCompress, 3),
        "--align-delay", fixed(p.alignDelaySamples, 4),
        "--de-clip-threshold", fixed(p.deClipThresholdDB, 3),
        "--de-hum-base", fixed(p.deHumBaseHz, 2),
        "--de-hum-harmonics", std::to_string(p.deHumHarmonics),
        "--de-click-bias", fixed(p.deClickFreqBias, 3),
        "--de-crackle-bias", fixed(p.deCrackleFreqBias, 3),
        "--de-warble-max-cents", fixed(p.deWarbleMaxCents, 1),
        "--de-warble-preserve", fixed(p.deWarblePreserve, 3),
        "--transient-max-lift", fixed(p.transientMaxLiftDB, 2),
        "--transient-focus", fixed(p.transientFocusHz, 1),
    };
    const auto add = [&](std::initializer_list<std::string> items) { args.insert(args.end(), items); };
    if (const auto& t = p.tuning) {
        add({"--click-sensitivity", shortest(t->clickSensitivity), "--click-strength", shortest(t->clickStrength),
             "--noise-max-db", shortest(t->noiseMaxDB), "--noise-sensitivity", shortest(t->noiseSensitivity),
             "--noise-preserve", shortest(t->noisePreserve), "--spectral", shortest(t->spectralAmount),
             "--spectral-low", shortest(t->spectralLow), "--spectral-high", shortest(t->spectralHigh), "--dropout",
             shortest(t->dropoutAmount), "--mouth-click", shortest(t->mouthAmount)});
        if (t->humDynamic && p.deHum > 0.0) add({"--hum-dynamic"});
        if (t->noiseAdaptive) add({"--noise-adaptive"});
        if (t->noiseMultires) add({"--noise-multires"});
        if (t->clipIterative) add({"--clip-iterative"});
        if (t->spectralReplace) add({"--spectral-replace"});
    }
    const bool stemFidelity = p.stemFidelity.value_or(false);
    if (stemFidelity) {
        add({"--stem-repair", "--stem-ess-hz", shortest(p.stemEssHz.value_or(5200.0)), "--stem-ess-max-db",
             shortest(p.stemEssMaxDB.value_or(6.0)), "--stem-reverb-max-db", shortest(p.stemReverbMaxDB.value_or(6.0)),
             "--stem-reverb-preserve", shortest(p.stemReverbPreserve.value_or(0.9))});
        if (p.stemReverbLinked == false) add({"--stem-reverb-unlinked"});
    }
    if (p.mainRepair) add({"--main-repair"});
    if ((stemFidelity || p.mainRepair) && p.repairStart && p.repairEnd) {
        add({"--repair-start", fixed(*p.repairStart, 8), "--repair-end", fixed(*p.repairEnd, 8)});
    }
    if (p.alignFlipPolarity) add({"--align-flip"});
    if (p.noiseProfilePath) add({"--noise-profile", *p.noiseProfilePath});
    if (p.deltaTool) add({"--delta", *p.deltaTool});
    if (p.clipOnly) {
        add({"--clip-only", "--preroll", fixed(p.prerollSec, 2), "--max-clip", fixed(p.maxClipSec, 1)});
        if (p.previewGainDB != 0.0) add({"--preview-gain-db", fixed(p.previewGainDB, 8)});
        if (p.matchLoudness) add({"--match-loudness"});
    }
    if (p.uncompressThresholdDB) add({"--uncompress-threshold", fixed(*p.uncompressThresholdDB, 4)});
    return args;
}

EngineRunner::RepairOutcome EngineRunner::repair(const std::string& input, const std::string& output, double startSec,
                                                 double endSec, const model::RepairRenderParams& params,
                                                 const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    const std::string printed = run(repairArguments(resolved, output, startSec, endSec, params), registerProcess);
    RepairOutcome outcome;
    try {
        const RepairPrinted read = model::decode<RepairPrinted>(printed);
        outcome.previewGainDB = read.previewGainDB;
        outcome.removedDB = read.removedDB;
        outcome.loudnessMatchDB = read.loudnessMatchDB;
        if (params.clipOnly) outcome.clipStart = read.clipStartSec;
    } catch (const model::DecodeError&) {
        // The audio was written; the numbers are only a report.
    }
    if (params.clipOnly && !outcome.clipStart) outcome.clipStart = std::max(0.0, startSec - params.prerollSec);
    return outcome;
}

std::optional<EngineRunner::SpectrogramData> EngineRunner::repairSpectrogram(
    const std::string& input, double startSec, double endSec, int nFreq, int nTime,
    const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    const std::string printed = run({"repair-spectrogram", resolved, "--start", fixed(startSec, 4), "--end",
                                     fixed(endSec, 4), "--n-freq", std::to_string(nFreq), "--n-time",
                                     std::to_string(nTime)},
                                    registerProcess);
    SpectrogramPrinted read;
    try {
        read = model::decode<SpectrogramPrinted>(printed);
    } catch (const model::DecodeError&) {
        throw EngineError::badJSON(outputText(printed));
    }
    std::optional<std::vector<std::uint8_t>> cells = strictBase64(read.data);
    if (!cells || read.nFreq < 0 || read.nTime < 0 ||
        cells->size() != static_cast<std::size_t>(read.nFreq) * static_cast<std::size_t>(read.nTime)) {
        return std::nullopt;
    }
    return SpectrogramData{read.nFreq, read.nTime, read.fMin, read.fMax, read.minDB, read.maxDB, std::move(*cells)};
}

std::vector<std::string> EngineRunner::resonanceArguments(const std::string& resolvedInput, double lowHz,
                                                          double highHz, int maxCount, double minPersistence,
                                                          double trimStart, double trimEnd,
                                                          const std::string& eqJSON, int processingRevision) {
    std::vector<std::string> args = {"resonances",
                                     resolvedInput,
                                     "--processing-revision",
                                     std::to_string(std::clamp(processingRevision, 1, 3)),
                                     "--low-hz",
                                     fixed(lowHz, 1),
                                     "--high-hz",
                                     fixed(highHz, 1),
                                     "--max-count",
                                     std::to_string(maxCount),
                                     "--min-persistence",
                                     fixed(minPersistence, 3),
                                     "--trim-start",
                                     fixed(trimStart, 3),
                                     "--trim-end",
                                     fixed(trimEnd, 3)};
    if (!eqJSON.empty()) {
        args.push_back("--eq-json");
        args.push_back(eqJSON);
    }
    return args;
}

std::vector<model::ResonanceNotch> EngineRunner::resonances(const std::string& input, double lowHz, double highHz,
                                                            int maxCount, double minPersistence, double trimStart,
                                                            double trimEnd, const std::string& eqJSON,
                                                            int processingRevision,
                                                            const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    const std::string printed = run(resonanceArguments(resolved, lowHz, highHz, maxCount, minPersistence, trimStart,
                                                       trimEnd, eqJSON, processingRevision),
                                    registerProcess);
    try {
        const model::Json document = model::parseJson(printed);
        if (!document.is_object() || !document.contains("resonances") || !document["resonances"].is_array()) {
            throw model::DecodeError("", "no resonance list");
        }
        std::vector<model::ResonanceNotch> notches;
        for (const model::Json& item : document["resonances"]) notches.push_back(model::ResonanceNotch::decodeJson(item));
        return notches;
    } catch (const model::DecodeError&) {
        throw EngineError::badJSON(outputText(printed));
    }
}

}  // namespace velmar::bridge
