#pragma once
// What opening a session document does with its values, as pure functions: the files to
// open (with the missing-file resolver's answers), and every value of the document with its
// absent-value meaning and its clamp resolved. The application model applies the plan; an
// optional field of the plan that holds no value leaves the model's current value in place.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "model/documents/custom_preset_settings.h"
#include "model/documents/listening_note.h"
#include "model/documents/pending_import.h"
#include "model/documents/session_document.h"
#include "model/documents/session_files.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/reference_match.h"
#include "model/processing/setting_enums.h"
#include "model/reports/analysis.h"
#include "model/reports/engine_document.h"
#include "model/reports/smart_genre_guidance.h"
#include "model/reports/suggestion.h"
#include "model/source/repair_workbench.h"
#include "model/source/stem.h"

namespace velmar::model {

// The song and reference files a single-track session opens.
// Paths are the files' own bytes (a Linux name need not be UTF-8).
struct SessionFiles {
    std::string audioPath;
    std::optional<std::string> referencePath;  // none: open without a reference
};

// Asks for a missing file: the role and the stored path; answers how to go on.
using MissingFileResolver = std::function<MissingFileResolution(SessionFileRole, const QString& storedPath)>;

// The files of a single-track session. A song that `exists` denies goes to the resolver as
// "song" (relocated: that file; skip or cancel: SessionLoadError(userCancelled)); a present
// reference that does not exist goes to it as "reference" (relocated: that file; skip: no
// reference; cancel: SessionLoadError(userCancelled)).
SessionFiles resolveSessionFiles(const VelmarSession& session, const std::function<bool(const std::string&)>& exists,
                                 const MissingFileResolver& resolver);

// One restored stem of a stem session and the name of its repaired copy, if any.
struct RestoredStem {
    Stem stem;  // new id; url and sourceURL the stored source path until a copy replaces it
    std::optional<std::string> repairedFileName;
};

// A saved stem with every absent key given its value and every number in range.
// `defaultEQ` is the stem's default EQ, whose band identifiers the restored bands keep.
RestoredStem restoredStem(const SavedStem& saved, const std::vector<EQBandParam>& defaultEQ);

// The values of rows whose absence leaves the model's current value (none: unchanged).
struct RepairLoadValues {
    std::optional<double> deClickAmt;               // 0..1, not finite 0
    std::optional<double> deCrackleAmt;
    std::optional<double> deHumAmt;
    std::optional<double> deClipAmt;
    std::optional<double> deNoiseAmt;
    std::optional<double> deWarbleAmt;
    std::optional<double> transientReconstructAmt;
    std::optional<double> deWarbleMaxCents;         // 5..80, not finite 35
    std::optional<double> deWarblePreserve;         // 0..1, not finite 0.72
    std::optional<double> transientMaxLiftDB;       // 0.5..8, not finite 3
    std::optional<double> transientFocusHz;         // 30..5000, not finite 120
    std::optional<double> unCompressAmt;            // 0..1, not finite 0
    std::optional<double> deClipThresholdDB;        // -6..0, not finite -0.13
    std::optional<DeHumBaseMode> deHumBaseMode;
    std::optional<double> deHumCustomHz;            // 40..70, not finite 60
    std::optional<double> deHumHarmonics;           // 1..12 rounded, not finite 8
    std::optional<double> deClickFreqBias;          // 0..1, not finite 0.5
    std::optional<double> deCrackleFreqBias;        // 0..1, not finite 0.5
};

struct SessionLoadPlan {
    // A non-empty stem list rebuilds the stem session instead of opening `audioPath`.
    bool stemSession = false;
    std::vector<RestoredStem> stems;
    std::optional<double> stemHeadroomDB;
    std::optional<std::string> stemSessionName;

    CustomPresetSettings settings;  // applied as the loaded song's settings

    std::vector<AuditionRegion> auditionRegions;  // absent: none
    ReferenceCuePair referenceCues;               // absent or out of range: 0, 0, disabled
    std::vector<ListeningNote> listeningNotes;    // absent: none
    std::optional<StereoStemEQState> stereoStemEQ;
    // The document's, else the settings'; kept only when well formed and the restored
    // dynamic EQ has a band in balance mode.
    std::optional<DynamicEQProfile> adaptiveBalancePreviousDynamicEQ;

    std::optional<double> limiterPushDB;  // 0..6, not finite 0; none: unchanged
    std::optional<LimiterReleaseStyle> limiterReleaseStyle;
    std::optional<DitherMode> ditherMode;
    std::optional<ExportSampleRate> exportSampleRate;
    ExportMetadata exportMetadata;                                          // absent: all empty
    ArtifactRepairDepth artifactRepairDepth = ArtifactRepairDepth::balanced;
    bool alignFlipPolarity = false;
    double alignDelaySamples = 0.0;                                         // -2048..2048
    ResonanceScanLength resonanceScanLength = ResonanceScanLength::section;
    ResonanceScanHearing resonanceScanHearing = ResonanceScanHearing::source;
    ReferenceMatchProfile referenceMatchProfile;  // absent: all four sections, 0.65; amount 0.25..1
    std::optional<std::vector<EQBandParam>> eqBandsBeforeReferenceMatch;   // dropped unless valid
    std::optional<ReferenceMatchSnapshot> referenceMatchSnapshot;          // dropped unless valid
    bool referenceProfileMatched = false;  // the stored flag, and only with a restored snapshot
    std::optional<SmartAnalysisPermissions> smartAnalysisPermissions;
    SmartGenreGuidance smartGenreGuidance;

    RepairLoadValues repair;
    // Companion files, plain names inside the package.
    std::optional<std::string> repairedAudioFileName;
    std::optional<std::string> noiseProfileFileName;
    // Applied only when the noise profile is restored: the stored flag, true when absent.
    bool deNoiseProfileLearned = true;
    std::optional<SavedRepairWorkbench> repairWorkbench;
    std::optional<double> repairSelectionStart;  // both or neither
    std::optional<double> repairSelectionEnd;

    std::optional<EngineDocument<Analysis>> analysis;     // none when absent, empty or unreadable
    std::optional<std::string> smartRecommendationJSON;   // none when absent or empty
    std::optional<std::vector<std::string>> analyzedStemSignature;
    std::optional<double> chainLoudnessDeltaDB;  // -12..12, not finite 0; none: unchanged
    double limiterCeilingLoweringDB = 0.0;       // -6..0, not finite or absent 0
    double postLimiterLoweringDB = 0.0;          // -12..0, not finite or absent 0
    std::vector<SavedMasterVersion> versionSlots;
    std::optional<Uuid> loadedVersionID;
};

// The plan for a decoded document. `songDurationSec` is the loaded song's duration (none
// when unknown); `defaultStemEQ` the default EQ of a new stem. A companion file name that is
// not a plain name (isPlainCompanionName) anywhere in the document refuses the whole
// document with SessionLoadError(unsafeDocument): nothing of it is applied.
SessionLoadPlan planSessionLoad(const VelmarSession& session, std::optional<double> songDurationSec,
                                const std::vector<EQBandParam>& defaultStemEQ);

// Whether a tonal EQ band list may be restored as the bands before a reference match:
// 1 to 8 bands, each with a finite frequency inside its type's range, a finite gain of at
// most 24 dB either way and, when present, a finite Q of 0.3..100.
bool isRestorableEQBandList(const std::vector<EQBandParam>& bands);

}  // namespace velmar::model
