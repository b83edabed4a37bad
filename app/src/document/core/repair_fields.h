#pragma once
// The reference track's and the repair tools' document state that the settings store does not
// hold: the reference's drawing and analysis flag, the dynamics measurement's before/after, the
// restoration scan, the repair preview, applying repairs, the spectrogram and the zoomed repair
// waveform (observed), and the preview's players, files and window, the spectrogram's identity
// and the cached song peak of the zoom waveform (plain).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/processing/resonance_notch.h"
#include "model/processing/setting_enums.h"
#include "model/reports/engine_diagnosis.h"
#include "model/source/repair_scan_report.h"
#include "model/source/repair_spectrogram.h"
#include "model/source/repair_workbench.h"
#include "playback/loading/waveform_peaks.h"
#include "playback/output/file_player.h"

namespace velmar::document {

// The whole song's peak of a file, for scaling its zoomed windows.
struct RepairGlobalPeak {
    std::string path;
    float value = 0.0f;
    bool operator==(const RepairGlobalPeak&) const = default;
};

// The level each tool removed in its last preview or applied repair, dB.
using RepairRemovedLevels = std::map<model::RepairTool, double>;

// X(Type, name, Name, start), as the model's document fields.
#define VELMAR_REPAIR_FIELDS(X)                                                                    \
    X(playback::WaveformPeaks, referenceWave, ReferenceWave, playback::WaveformPeaks{})            \
    X(bool, isAnalyzingReference, IsAnalyzingReference, false)                                     \
    X(bool, isRepairPreviewRendering, IsRepairPreviewRendering, false)                             \
    X(bool, repairPreviewActive, RepairPreviewActive, false)                                       \
    X(bool, repairPreviewShowingOriginal, RepairPreviewShowingOriginal, false)                     \
    X(double, repairPreviewProgress, RepairPreviewProgress, 0.0)                                   \
    X(bool, repairPreviewLiveUpdating, RepairPreviewLiveUpdating, false)                           \
    X(std::optional<double>, repairPreviewLoudnessMatchDB, RepairPreviewLoudnessMatchDB, std::nullopt) \
    X(playback::WaveformPeaks, repairZoomWave, RepairZoomWave, playback::WaveformPeaks{})          \
    X(std::optional<model::DynamicsReport>, dynamicsReport, DynamicsReport, std::nullopt)          \
    X(std::optional<double>, dynamicsPreviousLRA, DynamicsPreviousLRA, std::nullopt)              \
    X(std::optional<std::vector<double>>, dynamicsPreviousTimeline, DynamicsPreviousTimeline, std::nullopt) \
    X(std::vector<model::RepairFinding>, repairFindings, RepairFindings, {})                       \
    X(std::optional<std::string>, repairScanSource, RepairScanSource, std::nullopt)                \
    X(bool, repairScanCapped, RepairScanCapped, false)                                             \
    X(bool, isScanningRepairs, IsScanningRepairs, false)                                           \
    X(bool, isRepairing, IsRepairing, false)                                                       \
    X(std::optional<model::RepairTool>, repairingTool, RepairingTool, std::nullopt)                \
    X(RepairRemovedLevels, repairRemovedDB, RepairRemovedDB, {})                                   \
    X(std::optional<model::RepairSpectrogram>, repairSpectrogram, RepairSpectrogram, std::nullopt)

// X(Type, name, Name, start): stored silently.
#define VELMAR_REPAIR_PLAIN_FIELDS(X)                                                              \
    X(std::shared_ptr<playback::FilePlayer>, repairPreviewPlayer, RepairPreviewPlayer, nullptr)    \
    X(std::shared_ptr<playback::FilePlayer>, repairPreviewOutgoingPlayer, RepairPreviewOutgoingPlayer, nullptr) \
    X(std::optional<std::string>, repairPreviewURL, RepairPreviewURL, std::nullopt)                \
    X(std::optional<std::string>, repairPreviewOriginalURL, RepairPreviewOriginalURL, std::nullopt) \
    X(std::optional<std::string>, repairPreviewOriginalKey, RepairPreviewOriginalKey, std::nullopt) \
    X(std::optional<std::string>, repairPreviewSignature, RepairPreviewSignature, std::nullopt)    \
    X(bool, repairPreviewIsClip, RepairPreviewIsClip, false)                                       \
    X(double, repairPreviewClipStart, RepairPreviewClipStart, 0.0)                                 \
    X(double, repairPreviewWindowStart, RepairPreviewWindowStart, 0.0)                             \
    X(double, repairPreviewWindowEnd, RepairPreviewWindowEnd, 0.0)                                 \
    X(double, repairPreviewLoopEnd, RepairPreviewLoopEnd, 0.0)                                     \
    X(std::optional<std::string>, repairSpectrogramSignature, RepairSpectrogramSignature, std::nullopt) \
    X(std::optional<RepairGlobalPeak>, repairGlobalPeak, RepairGlobalPeak, std::nullopt)

}  // namespace velmar::document
