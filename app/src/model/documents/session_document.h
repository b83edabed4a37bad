#pragma once
// The saved session document (`session.json`): the document root `VelmarSession`, the
// stems of a stem session (`SavedStem`) and the saved versions (`SavedMasterVersion`).
//
// Only `version`, `audioPath`, `savedAt` and `settings` are required in the root, the first
// six keys in a stem, and the snapshot and three file-name maps in a version. Nothing is
// given a default or clamped while reading: `planSessionLoad` (session_load_plan.h) decides
// what an absent or out-of-range value means. File names of companion files are plain names
// inside the package; `planSessionLoad` refuses any other.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/documents/custom_preset_settings.h"
#include "model/documents/listening_note.h"
#include "model/documents/mastering_state.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/reference_match.h"
#include "model/processing/setting_enums.h"
#include "model/records/record.h"
#include "model/records/value_types.h"
#include "model/reports/smart_genre_guidance.h"
#include "model/reports/suggestion.h"
#include "model/source/repair_workbench.h"
#include "model/source/stem.h"
#include "model/source/stem_repair.h"

namespace velmar::model {

// One stem of a stem session as stored; the stem's identity and working file are not kept.
struct SavedStem {
    std::string sourcePath; // absolute path of the stem's source file
    std::string name;
    double gainDB = 0.0;
    std::vector<EQBandParam> eq;
    double compression = 0.0;
    std::string compressionMode;
    std::optional<double> compressionMix;
    std::optional<double> resonance;
    std::optional<std::string> resonanceMode;
    std::optional<double> resonanceMaxReductionDB;
    std::optional<double> resonanceFocus;
    std::optional<std::string> resonanceResponse;
    std::optional<double> resonanceLowHz;
    std::optional<double> resonanceHighHz;
    std::optional<double> saturation;
    std::optional<std::string> saturationCharacter;
    std::optional<double> saturationMix;
    std::optional<double> saturationTrimDB;
    std::optional<bool> saturationAutoGain;
    std::optional<bool> saturationDrive2x;
    std::optional<StemRepair> bakedRepair;
    std::optional<std::vector<StemRepairRecord>> repairHistory;
    std::optional<std::string> repairedFileName; // companion file name

    static constexpr auto fields() {
        using R = SavedStem;
        return FieldList{
            stored("sourcePath", &R::sourcePath),
            stored("name", &R::name),
            stored("gainDB", &R::gainDB),
            stored("eq", &R::eq),
            stored("compression", &R::compression),
            stored("compressionMode", &R::compressionMode),
            stored("compressionMix", &R::compressionMix),
            stored("resonance", &R::resonance),
            stored("resonanceMode", &R::resonanceMode),
            stored("resonanceMaxReductionDB", &R::resonanceMaxReductionDB),
            stored("resonanceFocus", &R::resonanceFocus),
            stored("resonanceResponse", &R::resonanceResponse),
            stored("resonanceLowHz", &R::resonanceLowHz),
            stored("resonanceHighHz", &R::resonanceHighHz),
            stored("saturation", &R::saturation),
            stored("saturationCharacter", &R::saturationCharacter),
            stored("saturationMix", &R::saturationMix),
            stored("saturationTrimDB", &R::saturationTrimDB),
            stored("saturationAutoGain", &R::saturationAutoGain),
            stored("saturationDrive2x", &R::saturationDrive2x),
            stored("bakedRepair", &R::bakedRepair),
            stored("repairHistory", &R::repairHistory),
            stored("repairedFileName", &R::repairedFileName),
        };
    }
    VELMAR_RECORD_EQUALITY(SavedStem)
};

// One saved version with the companion files it needs. The three maps are keyed by position
// (in the version's repair history, or stem index) and are required, possibly empty.
struct SavedMasterVersion {
    MasterSnapshot snapshot;
    std::optional<std::string> repairedSourceFileName;
    std::optional<std::string> noiseProfileFileName;
    std::map<int, std::string> repairHistorySourceFileNames;
    std::map<int, std::string> repairHistoryNoiseProfileFileNames;
    std::map<int, std::string> stemRepairedFileNames;

    static constexpr auto fields() {
        using R = SavedMasterVersion;
        return FieldList{
            stored("snapshot", &R::snapshot),
            stored("repairedSourceFileName", &R::repairedSourceFileName),
            stored("noiseProfileFileName", &R::noiseProfileFileName),
            stored("repairHistorySourceFileNames", &R::repairHistorySourceFileNames),
            stored("repairHistoryNoiseProfileFileNames", &R::repairHistoryNoiseProfileFileNames),
            stored("stemRepairedFileNames", &R::stemRepairedFileNames),
        };
    }
};

// The session's stored keys in the order sessions have always been written; a setting added later
// is written after them.
inline constexpr std::array<std::string_view, 59> kVelmarSessionKeyOrder{
    "auditionRegions", "referenceCues", "listeningNotes", "stereoStemEQ", "version", "audioPath", "referencePath",
    "savedAt", "settings", "adaptiveBalancePreviousDynamicEQ", "limiterPushDB", "limiterReleaseStyle", "ditherMode",
    "exportSampleRate", "exportMetadata", "artifactRepairDepth", "alignFlipPolarity", "alignDelaySamples",
    "resonanceScanLength", "resonanceScanHearing", "referenceMatchProfile", "eqBandsBeforeReferenceMatch",
    "referenceMatchSnapshot", "referenceProfileMatched", "smartAnalysisPermissions", "smartGenreGuidance",
    "deClickAmt", "deCrackleAmt", "deHumAmt", "deClipAmt", "deNoiseAmt", "deWarbleAmt", "transientReconstructAmt",
    "deWarbleMaxCents", "deWarblePreserve", "transientMaxLiftDB", "transientFocusHz", "unCompressAmt",
    "deClipThresholdDB", "deHumBaseMode", "deHumCustomHz", "deHumHarmonics", "deClickFreqBias", "deCrackleFreqBias",
    "deNoiseProfileLearned", "repairedAudioFileName", "noiseProfileFileName", "repairWorkbench",
    "repairSelectionStart", "repairSelectionEnd", "analysisJSON", "smartRecommendationJSON", "analyzedStemSignature",
    "stems", "stemHeadroomDB", "stemSessionName", "chainLoudnessDeltaDB", "versionSlots", "loadedVersionID",
};

struct VelmarSession {
    // The version this application writes; any version reads the same way.
    static constexpr int CURRENT_VERSION = 5;

    std::optional<std::vector<AuditionRegion>> auditionRegions;
    std::optional<ReferenceCuePair> referenceCues;
    std::optional<std::vector<ListeningNote>> listeningNotes;
    std::optional<StereoStemEQState> stereoStemEQ;
    std::int64_t version = 0;  // any integer: the value selects no other layout
    std::string audioPath; // absolute path of the song's audio file
    std::optional<std::string> referencePath;
    Date savedAt;
    CustomPresetSettings settings;
    // The mastering settings a session keeps beside its preset settings, as mastering_settings.h
    // declares them for the session (optional: sessions written before a setting existed still read);
    // the table comes with mastering_state.h.
#define VELMAR_SESSION_SETTINGS_MEMBER(name, Type, neutral, live, state, preset, request, engine, option, suggestion, \
                                       key, apply, lo, hi, store, Name, flags, fingerprint, sec, rule, near, session, ...) \
    VELMAR_SETTING_MEMBER_##session(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_SESSION_SETTINGS_MEMBER)
#undef VELMAR_SESSION_SETTINGS_MEMBER
    std::optional<ExportMetadata> exportMetadata;
    std::optional<double> alignDelaySamples;
    std::optional<ReferenceMatchProfile> referenceMatchProfile;
    std::optional<std::vector<EQBandParam>> eqBandsBeforeReferenceMatch;
    std::optional<ReferenceMatchSnapshot> referenceMatchSnapshot;
    std::optional<bool> referenceProfileMatched;
    std::optional<SmartAnalysisPermissions> smartAnalysisPermissions;
    std::optional<SmartGenreGuidance> smartGenreGuidance;
    std::optional<std::string> repairedAudioFileName; // companion file name
    std::optional<std::string> noiseProfileFileName; // companion file name
    std::optional<SavedRepairWorkbench> repairWorkbench;
    std::optional<double> repairSelectionStart;
    std::optional<double> repairSelectionEnd;
    std::optional<std::string> analysisJSON; // the engine's analysis text, byte for byte
    std::optional<std::string> smartRecommendationJSON;
    std::optional<std::vector<std::string>> analyzedStemSignature;
    std::optional<std::vector<SavedStem>> stems;
    std::optional<double> stemHeadroomDB;
    std::optional<std::string> stemSessionName;
    std::optional<double> chainLoudnessDeltaDB;
    // The live limiter's ceiling below the target's and the lowering after it (dB, <= 0), beside
    // the chain delta; written after the members above.
    std::optional<double> limiterCeilingLoweringDB;
    std::optional<double> postLimiterLoweringDB;
    std::optional<std::vector<SavedMasterVersion>> versionSlots;
    std::optional<Uuid> loadedVersionID;

    // The settings' fields and the session's own, in any order; `fields` puts them in the session's key order.
    static constexpr auto storedFields() {
        using R = VelmarSession;
#define VELMAR_SESSION_SETTINGS_FIELD(name, Type, neutral, live, state, preset, request, engine, option, suggestion, \
                                      key, apply, lo, hi, store, Name, flags, fingerprint, sec, rule, near, session, ...) \
    VELMAR_SETTING_FIELD_##session(R, name)
        return FieldList{
            VELMAR_MASTERING_SETTINGS(VELMAR_SESSION_SETTINGS_FIELD)
            stored("auditionRegions", &R::auditionRegions),
            stored("referenceCues", &R::referenceCues),
            stored("listeningNotes", &R::listeningNotes),
            stored("stereoStemEQ", &R::stereoStemEQ),
            stored("version", &R::version),
            stored("audioPath", &R::audioPath),
            stored("referencePath", &R::referencePath),
            stored("savedAt", &R::savedAt),
            stored("settings", &R::settings),
            stored("exportMetadata", &R::exportMetadata),
            stored("alignDelaySamples", &R::alignDelaySamples),
            stored("referenceMatchProfile", &R::referenceMatchProfile),
            stored("eqBandsBeforeReferenceMatch", &R::eqBandsBeforeReferenceMatch),
            stored("referenceMatchSnapshot", &R::referenceMatchSnapshot),
            stored("referenceProfileMatched", &R::referenceProfileMatched),
            stored("smartAnalysisPermissions", &R::smartAnalysisPermissions),
            stored("smartGenreGuidance", &R::smartGenreGuidance),
            stored("repairedAudioFileName", &R::repairedAudioFileName),
            stored("noiseProfileFileName", &R::noiseProfileFileName),
            stored("repairWorkbench", &R::repairWorkbench),
            stored("repairSelectionStart", &R::repairSelectionStart),
            stored("repairSelectionEnd", &R::repairSelectionEnd),
            stored("analysisJSON", &R::analysisJSON),
            stored("smartRecommendationJSON", &R::smartRecommendationJSON),
            stored("analyzedStemSignature", &R::analyzedStemSignature),
            stored("stems", &R::stems),
            stored("stemHeadroomDB", &R::stemHeadroomDB),
            stored("stemSessionName", &R::stemSessionName),
            stored("chainLoudnessDeltaDB", &R::chainLoudnessDeltaDB),
            stored("versionSlots", &R::versionSlots),
            stored("loadedVersionID", &R::loadedVersionID),
            stored("limiterCeilingLoweringDB", &R::limiterCeilingLoweringDB),
            stored("postLimiterLoweringDB", &R::postLimiterLoweringDB),
        };
#undef VELMAR_SESSION_SETTINGS_FIELD
    }
    static constexpr auto fields() { return fieldsInKeyOrder<VelmarSession, kVelmarSessionKeyOrder>(); }
};

// Codecs compiled once, in record_codecs.cpp.
VELMAR_RECORD_EXTERN(SavedStem)
VELMAR_RECORD_EXTERN(SavedMasterVersion)
VELMAR_RECORD_EXTERN(VelmarSession)

}  // namespace velmar::model
