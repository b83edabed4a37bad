#pragma once
// The model's observable document state, one table: every field's type, name and start value,
// the `DocProp` views observe it by, and the equality rule of its notification. Each job's fields
// stand in the job's own table (workflow, session, repair, Smart), joined here into the one
// enumeration.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "document/core/repair_fields.h"
#include "document/core/session_fields.h"
#include "document/core/smart_fields.h"
#include "document/core/stem_repair_preview.h"
#include "document/core/workflow_fields.h"
#include "model/documents/custom_preset.h"
#include "model/processing/preset.h"
#include "model/processing/setting_enums.h"
#include "model/reports/delivery.h"
#include "model/reports/master_report.h"

namespace velmar::document {

inline constexpr const char* RESTING_STATUS = "Drop a track to begin.";

// X(Type, name, Name, start): observable document state.
#define VELMAR_DOCUMENT_FIELDS(X)                                                                  \
    X(std::string, status, Status, RESTING_STATUS)                                                 \
    X(std::optional<std::string>, errorMessage, ErrorMessage, std::nullopt)                        \
    X(bool, isWorking, IsWorking, false)                                                           \
    X(bool, canUndo, CanUndo, false)                                                               \
    X(bool, canRedo, CanRedo, false)                                                               \
    X(bool, smartApplyFlash, SmartApplyFlash, false)                                               \
    X(uint64_t, historyRevision, HistoryRevision, 0)                                               \
    X(bool, isAuditioningMastered, IsAuditioningMastered, true)                                    \
    X(std::optional<std::string>, inputURL, InputURL, std::nullopt)                                \
    X(std::optional<std::string>, masteredURL, MasteredURL, std::nullopt)                          \
    X(std::optional<std::string>, currentSessionURL, CurrentSessionURL, std::nullopt)              \
    X(bool, isSessionDirty, IsSessionDirty, false)                                                 \
    X(std::string, initialProcessingStage, InitialProcessingStage, "Analyzing Audio")              \
    X(std::optional<model::MasterReport>, report, Report, std::nullopt)                            \
    X(std::vector<model::DeliveryCheck>, deliveryChecks, DeliveryChecks, {})                       \
    X(bool, isExportCurrent, IsExportCurrent, false)                                               \
    X(model::ExportMetadata, exportMetadata, ExportMetadata, model::ExportMetadata{})              \
    X(std::vector<model::Preset>, presets, Presets, {})                                            \
    X(std::vector<model::CustomPreset>, customPresets, CustomPresets, {})                          \
    X(std::string, selectedPresetID, SelectedPresetID, "universal")                                \
    X(model::SmartIntent, smartIntent, SmartIntent, model::SmartIntent::balanced)                  \
    X(model::SmartAnalysisPermissions, smartAnalysisPermissions, SmartAnalysisPermissions,         \
      model::SmartAnalysisPermissions::all())                                                      \
    X(bool, automaticallyChecksForUpdates, AutomaticallyChecksForUpdates, true)                    \
    X(bool, smartPersonalizationEnabled, SmartPersonalizationEnabled, true)                        \
    X(std::optional<StemRepairPreview>, stemRepairPreview, StemRepairPreview, std::nullopt)         \
    VELMAR_WORKFLOW_FIELDS(X)                                                                      \
    VELMAR_SESSION_FIELDS(X)                                                                       \
    VELMAR_REPAIR_FIELDS(X)                                                                        \
    VELMAR_SMART_FIELDS(X)                                                                         \
    /* Analysis assists: whether Adaptive Balance holds the Dynamic EQ, kept current from the */  \
    /* settings (session save and presets read it by name). */                                    \
    X(bool, isAdaptiveBalanceActive, IsAdaptiveBalanceActive, false)

// Whether values of T compare; a list or an optional value compares when its elements do.
template <class T>
struct DocumentEquatable : std::bool_constant<requires(const T& a) { { a == a } -> std::convertible_to<bool>; }> {};
template <class T>
struct DocumentEquatable<std::vector<T>> : DocumentEquatable<T> {};
template <class T>
struct DocumentEquatable<std::optional<T>> : DocumentEquatable<T> {};

// Values of a type without equality (the engine's report) always count as changed.
template <class T>
bool documentValuesEqual(const T& a, const T& b) {
    if constexpr (DocumentEquatable<T>::value) {
        return a == b;
    } else {
        return false;
    }
}

enum class DocProp : uint8_t {
#define VELMAR_DOCUMENT_ENUM(Type, name, Name, start) name,
    VELMAR_DOCUMENT_FIELDS(VELMAR_DOCUMENT_ENUM)
#undef VELMAR_DOCUMENT_ENUM
};

}  // namespace velmar::document
