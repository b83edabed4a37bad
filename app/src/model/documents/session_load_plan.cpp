#include "model/documents/session_load_plan.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "model/records/file_url.h"
#include "model/records/value_rules.h"

namespace velmar::model {
namespace {

constexpr double REFERENCE_MATCH_DEFAULT_AMOUNT = 0.65;
constexpr double REFERENCE_MATCH_MIN_AMOUNT = 0.25;
constexpr double MAX_EQ_GAIN_DB = 24.0;
constexpr std::size_t MAX_RESTORED_EQ_BANDS = 8;
constexpr std::size_t MAX_STEM_EQ_BANDS = 7;
constexpr double MIN_REPAIR_SELECTION_SEC = 0.01;
constexpr double STEM_EQ_DEFAULT_Q = 0.7;

constexpr std::string_view SESSION_LOAD_PLAN_SATURATION_CHARACTERS[] = {"tape", "tube", "transformer", "warm", "hot"};

struct FrequencyRange {
    double lo;
    double hi;
};

// The frequencies a tonal EQ band of each type may hold.
FrequencyRange frequencyRange(EQBandType type) {
    switch (type) {
        case EQBandType::highpass: return {20.0, 600.0};
        case EQBandType::lowShelf: return {30.0, 1000.0};
        case EQBandType::bell: return {60.0, 16000.0};
        case EQBandType::highShelf: return {2000.0, 18000.0};
        case EQBandType::lowpass: return {1000.0, 22000.0};
    }
    return {20.0, 22000.0};
}

bool isRestorableBand(const EQBandParam& band) {
    const FrequencyRange range = frequencyRange(band.type);
    if (!std::isfinite(band.freq) || band.freq < range.lo || band.freq > range.hi) return false;
    if (!std::isfinite(band.gain) || std::abs(band.gain) > MAX_EQ_GAIN_DB) return false;
    if (band.q && (!std::isfinite(*band.q) || *band.q < EQ_MIN_Q || *band.q > EQ_MAX_Q)) return false;
    return true;
}

// Present values clamped, a value that is not finite taking `fallback`; absent stays absent.
std::optional<double> clampedIfPresent(const std::optional<double>& value, double lo, double hi, double fallback) {
    if (!value) return std::nullopt;
    return clampOr(*value, lo, hi, fallback);
}

// A stored number or, when absent or not finite, `fallback`; then clamped.
double storedOr(const std::optional<double>& value, double fallback, double lo, double hi) {
    return clampOr(value.value_or(fallback), lo, hi, fallback);
}

void requirePlainName(const std::optional<std::string>& name) {
    if (name && !isPlainCompanionName(*name)) throw SessionLoadError(SessionLoadError::Kind::unsafeDocument);
}

void requirePlainNames(const std::map<int, std::string>& names) {
    for (const auto& [index, name] : names) requirePlainName(name);
}

// Refuses a document that names any companion file other than by a plain name.
void checkCompanionNames(const VelmarSession& session) {
    requirePlainName(session.repairedAudioFileName);
    requirePlainName(session.noiseProfileFileName);
    if (session.repairWorkbench) requirePlainName(session.repairWorkbench->baselineFileName);
    if (session.stems) {
        for (const SavedStem& stem : *session.stems) requirePlainName(stem.repairedFileName);
    }
    if (session.versionSlots) {
        for (const SavedMasterVersion& version : *session.versionSlots) {
            requirePlainName(version.repairedSourceFileName);
            requirePlainName(version.noiseProfileFileName);
            requirePlainNames(version.repairHistorySourceFileNames);
            requirePlainNames(version.repairHistoryNoiseProfileFileNames);
            requirePlainNames(version.stemRepairedFileNames);
        }
    }
}

SmartGenreGuidance restoredGuidance(const std::optional<SmartGenreGuidance>& stored) {
    SmartGenreGuidance guidance;
    if (!stored || !stored->primary || *stored->primary == MusicGenreFamily::unknown) return guidance;
    guidance.primary = stored->primary;
    if (stored->secondary && *stored->secondary != MusicGenreFamily::unknown && stored->secondary != stored->primary) {
        guidance.secondary = stored->secondary;
    }
    guidance.primaryWeight = clampOr(stored->primaryWeight, SmartGenreGuidance::MIN_PRIMARY_WEIGHT,
                                     SmartGenreGuidance::MAX_PRIMARY_WEIGHT, SmartGenreGuidance::DEFAULT_PRIMARY_WEIGHT);
    return guidance;
}

ReferenceMatchProfile restoredReferenceMatchProfile(const std::optional<ReferenceMatchProfile>& stored) {
    ReferenceMatchProfile profile;
    if (stored) {
        profile.sections = stored->sections;
        profile.amount = stored->amount;
    } else {
        profile.sections = {ReferenceMatchSection::tone, ReferenceMatchSection::dynamics, ReferenceMatchSection::stereo,
                            ReferenceMatchSection::loudness};
        profile.amount = REFERENCE_MATCH_DEFAULT_AMOUNT;
    }
    profile.amount = clampOr(profile.amount, REFERENCE_MATCH_MIN_AMOUNT, 1.0, REFERENCE_MATCH_DEFAULT_AMOUNT);
    return profile;
}

// Whole number of hum harmonics: below 1 is 1, above 12 is 12, then rounded.
std::optional<double> restoredHumHarmonics(const std::optional<double>& stored) {
    if (!stored) return std::nullopt;
    if (!std::isfinite(*stored)) return 8.0;
    return std::round(std::min(std::max(*stored, 1.0), 12.0));
}

RepairLoadValues restoredRepairValues(const VelmarSession& s) {
    RepairLoadValues r;
    r.deClickAmt = clampedIfPresent(s.deClickAmt, 0.0, 1.0, 0.0);
    r.deCrackleAmt = clampedIfPresent(s.deCrackleAmt, 0.0, 1.0, 0.0);
    r.deHumAmt = clampedIfPresent(s.deHumAmt, 0.0, 1.0, 0.0);
    r.deClipAmt = clampedIfPresent(s.deClipAmt, 0.0, 1.0, 0.0);
    r.deNoiseAmt = clampedIfPresent(s.deNoiseAmt, 0.0, 1.0, 0.0);
    r.deWarbleAmt = clampedIfPresent(s.deWarbleAmt, 0.0, 1.0, 0.0);
    r.transientReconstructAmt = clampedIfPresent(s.transientReconstructAmt, 0.0, 1.0, 0.0);
    r.deWarbleMaxCents = clampedIfPresent(s.deWarbleMaxCents, 5.0, 80.0, 35.0);
    r.deWarblePreserve = clampedIfPresent(s.deWarblePreserve, 0.0, 1.0, 0.72);
    r.transientMaxLiftDB = clampedIfPresent(s.transientMaxLiftDB, 0.5, 8.0, 3.0);
    r.transientFocusHz = clampedIfPresent(s.transientFocusHz, 30.0, 5000.0, 120.0);
    r.unCompressAmt = clampedIfPresent(s.unCompressAmt, 0.0, 1.0, 0.0);
    r.deClipThresholdDB = clampedIfPresent(s.deClipThresholdDB, -6.0, 0.0, -0.13);
    r.deHumBaseMode = s.deHumBaseMode;
    r.deHumCustomHz = clampedIfPresent(s.deHumCustomHz, 40.0, 70.0, 60.0);
    r.deHumHarmonics = restoredHumHarmonics(s.deHumHarmonics);
    r.deClickFreqBias = clampedIfPresent(s.deClickFreqBias, 0.0, 1.0, 0.5);
    r.deCrackleFreqBias = clampedIfPresent(s.deCrackleFreqBias, 0.0, 1.0, 0.5);
    return r;
}

}  // namespace

bool isRestorableEQBandList(const std::vector<EQBandParam>& bands) {
    if (bands.empty() || bands.size() > MAX_RESTORED_EQ_BANDS) return false;
    return std::all_of(bands.begin(), bands.end(), isRestorableBand);
}

SessionFiles resolveSessionFiles(const VelmarSession& session, const std::function<bool(const std::string&)>& exists,
                                 const MissingFileResolver& resolver) {
    SessionFiles files;
    files.audioPath = session.audioPath;
    if (!exists(files.audioPath)) {
        const MissingFileResolution answer = resolver(SessionFileRole::song, QString::fromStdString(files.audioPath));
        if (answer.kind != MissingFileResolution::Kind::relocated) {
            throw SessionLoadError(SessionLoadError::Kind::userCancelled);
        }
        files.audioPath = localFilePath(answer.url);
    }
    if (session.referencePath) {
        const std::string& stored = *session.referencePath;
        if (exists(stored)) {
            files.referencePath = stored;
        } else {
            const MissingFileResolution answer = resolver(SessionFileRole::reference, QString::fromStdString(stored));
            switch (answer.kind) {
                case MissingFileResolution::Kind::relocated: files.referencePath = localFilePath(answer.url); break;
                case MissingFileResolution::Kind::skip: break;
                case MissingFileResolution::Kind::cancel: throw SessionLoadError(SessionLoadError::Kind::userCancelled);
            }
        }
    }
    return files;
}

RestoredStem restoredStem(const SavedStem& saved, const std::vector<EQBandParam>& defaultEQ) {
    Stem stem;
    stem.id = Uuid::random();
    stem.sourceURL = fileURL(saved.sourcePath);
    stem.url = stem.sourceURL;
    stem.name = saved.name;
    stem.gainDB = clampOr(saved.gainDB, -24.0, 24.0, 0.0);

    const std::size_t bandCount = std::min(saved.eq.size(), MAX_STEM_EQ_BANDS);
    for (std::size_t i = 0; i < bandCount; ++i) {
        EQBandParam band = saved.eq[i];
        if (i < defaultEQ.size()) band.id = defaultEQ[i].id;
        band.freq = clampOr(band.freq, 20.0, 20000.0, 1000.0);
        band.gain = clampOr(band.gain, -24.0, 24.0, 0.0);
        band.q = clampOr(band.q.value_or(STEM_EQ_DEFAULT_Q), 0.05, 100.0, STEM_EQ_DEFAULT_Q);
        stem.eq.push_back(std::move(band));
    }

    stem.compression = clampOr(saved.compression, 0.0, 1.0, 0.0);
    stem.compressionMode = saved.compressionMode == "glue" ? "glue" : "punchy";
    stem.compressionMix = storedOr(saved.compressionMix, 1.0, 0.0, 1.0);
    stem.resonance = storedOr(saved.resonance, 0.0, 0.0, 1.0);
    stem.resonanceMode = saved.resonanceMode.value_or("balanced");
    stem.resonanceMaxReductionDB = saved.resonanceMaxReductionDB
                                       ? clampOr(*saved.resonanceMaxReductionDB, 0.5, 18.0, 3.0)
                                       : std::clamp(defaultStemResonanceMaxReductionDB(stem.resonance), 0.5, 18.0);
    stem.resonanceFocus = storedOr(saved.resonanceFocus, 0.2, 0.0, 1.0);
    stem.resonanceResponse = saved.resonanceResponse.value_or("natural");
    stem.resonanceLowHz = storedOr(saved.resonanceLowHz, 200.0, 40.0, 4000.0);
    stem.resonanceHighHz = storedOr(saved.resonanceHighHz, 8000.0, 200.0, 20000.0);
    stem.saturation = storedOr(saved.saturation, 0.0, 0.0, 1.0);
    const std::string character = saved.saturationCharacter.value_or("tape");
    const bool knownCharacter = std::find(std::begin(SESSION_LOAD_PLAN_SATURATION_CHARACTERS), std::end(SESSION_LOAD_PLAN_SATURATION_CHARACTERS),
                                          character) != std::end(SESSION_LOAD_PLAN_SATURATION_CHARACTERS);
    stem.saturationCharacter = knownCharacter ? character : "tape";
    stem.saturationMix = storedOr(saved.saturationMix, 1.0, 0.0, 1.0);
    stem.saturationTrimDB = storedOr(saved.saturationTrimDB, 0.0, -12.0, 12.0);
    stem.saturationAutoGain = saved.saturationAutoGain.value_or(true);
    stem.saturationDrive2x = saved.saturationDrive2x.value_or(false);
    stem.bakedRepair = saved.bakedRepair;
    stem.repairHistory = saved.repairHistory.value_or(std::vector<StemRepairRecord>{});
    return RestoredStem{std::move(stem), saved.repairedFileName};
}

SessionLoadPlan planSessionLoad(const VelmarSession& session, std::optional<double> songDurationSec,
                                const std::vector<EQBandParam>& defaultStemEQ) {
    checkCompanionNames(session);

    SessionLoadPlan plan;
    if (session.stems && !session.stems->empty()) {
        plan.stemSession = true;
        for (const SavedStem& saved : *session.stems) plan.stems.push_back(restoredStem(saved, defaultStemEQ));
    }
    plan.stemHeadroomDB = session.stemHeadroomDB;
    plan.stemSessionName = session.stemSessionName;
    plan.settings = session.settings;

    plan.auditionRegions = session.auditionRegions.value_or(std::vector<AuditionRegion>{});
    plan.referenceCues = session.referenceCues.value_or(ReferenceCuePair{}).sanitized();
    plan.listeningNotes = session.listeningNotes.value_or(std::vector<ListeningNote>{});
    plan.stereoStemEQ = session.stereoStemEQ;

    const std::optional<DynamicEQProfile>& previous = session.adaptiveBalancePreviousDynamicEQ
                                                          ? session.adaptiveBalancePreviousDynamicEQ
                                                          : session.settings.adaptiveBalancePreviousDynamicEQ;
    const std::vector<DynamicEQBandMode> restoredModes =
        DynamicEQBands::expandFour(session.settings.dynEqMode, std::span(DynamicEQBands::DEFAULT_MODE));
    const bool balanceActive = std::find(restoredModes.begin(), restoredModes.end(), DynamicEQBandMode::balance) !=
                               restoredModes.end();
    if (previous && balanceActive && previous->isWellFormed()) plan.adaptiveBalancePreviousDynamicEQ = previous;

    plan.limiterPushDB = clampedIfPresent(session.limiterPushDB, 0.0, 6.0, 0.0);
    plan.limiterReleaseStyle = session.limiterReleaseStyle;
    plan.ditherMode = session.ditherMode;
    plan.exportSampleRate = session.exportSampleRate;
    plan.exportMetadata = session.exportMetadata.value_or(ExportMetadata{});
    plan.artifactRepairDepth = session.artifactRepairDepth.value_or(ArtifactRepairDepth::balanced);
    plan.alignFlipPolarity = session.alignFlipPolarity.value_or(false);
    plan.alignDelaySamples = storedOr(session.alignDelaySamples, 0.0, -2048.0, 2048.0);
    plan.resonanceScanLength = session.resonanceScanLength.value_or(ResonanceScanLength::section);
    plan.resonanceScanHearing = session.resonanceScanHearing.value_or(ResonanceScanHearing::source);
    plan.referenceMatchProfile = restoredReferenceMatchProfile(session.referenceMatchProfile);
    if (session.eqBandsBeforeReferenceMatch && isRestorableEQBandList(*session.eqBandsBeforeReferenceMatch)) {
        plan.eqBandsBeforeReferenceMatch = session.eqBandsBeforeReferenceMatch;
    }
    if (session.referenceMatchSnapshot && session.referenceMatchSnapshot->isWellFormed()) {
        plan.referenceMatchSnapshot = session.referenceMatchSnapshot;
    }
    plan.referenceProfileMatched = session.referenceProfileMatched.value_or(false) && plan.referenceMatchSnapshot;
    plan.smartAnalysisPermissions = session.smartAnalysisPermissions;
    plan.smartGenreGuidance = restoredGuidance(session.smartGenreGuidance);

    plan.repair = restoredRepairValues(session);
    plan.repairedAudioFileName = session.repairedAudioFileName;
    plan.noiseProfileFileName = session.noiseProfileFileName;
    plan.deNoiseProfileLearned = session.deNoiseProfileLearned.value_or(true);
    plan.repairWorkbench = session.repairWorkbench;

    if (songDurationSec && std::isfinite(*songDurationSec) && *songDurationSec > 0.0 && session.repairSelectionStart &&
        session.repairSelectionEnd && std::isfinite(*session.repairSelectionStart) &&
        std::isfinite(*session.repairSelectionEnd)) {
        const double duration = *songDurationSec;
        const double start = std::clamp(std::min(*session.repairSelectionStart, *session.repairSelectionEnd), 0.0, duration);
        const double end = std::clamp(std::max(*session.repairSelectionStart, *session.repairSelectionEnd), 0.0, duration);
        if (end - start > MIN_REPAIR_SELECTION_SEC) {
            plan.repairSelectionStart = start;
            plan.repairSelectionEnd = end;
        }
    }

    if (session.analysisJSON && !session.analysisJSON->empty()) {
        try {
            plan.analysis = EngineDocument<Analysis>::fromText(*session.analysisJSON);
        } catch (const DecodeError&) {
            // An analysis that no longer reads is ignored; the song is analysed again.
        }
    }
    if (session.smartRecommendationJSON && !session.smartRecommendationJSON->empty()) {
        plan.smartRecommendationJSON = session.smartRecommendationJSON;
    }
    plan.analyzedStemSignature = session.analyzedStemSignature;
    plan.chainLoudnessDeltaDB = clampedIfPresent(session.chainLoudnessDeltaDB, -12.0, 12.0, 0.0);
    plan.limiterCeilingLoweringDB = storedOr(session.limiterCeilingLoweringDB, 0.0, -6.0, 0.0);
    plan.postLimiterLoweringDB = storedOr(session.postLimiterLoweringDB, 0.0, -12.0, 0.0);
    plan.versionSlots = session.versionSlots.value_or(std::vector<SavedMasterVersion>{});
    plan.loadedVersionID = session.loadedVersionID;
    return plan;
}

}  // namespace velmar::model
