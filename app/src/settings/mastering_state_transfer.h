#pragma once
// The document's mastering settings as one `MasteringState` and back: the capture that undo,
// saved versions and Smart keep, and the application that makes a kept state current again,
// repairing what a stored state may get wrong on the way in (absent parts, out-of-range values,
// files that are gone).
//
// Most of a state lives in the settings store; the rest (preset and intent, stems, the repaired
// source, the noise profile, the repair history, the reference-match snapshot) belongs to the
// document, which the application reaches through `MasteringStateDocument`.
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

#include "model/documents/mastering_state.h"
#include "settings/settings_store.h"

namespace velmar::settings {

// The document's side of a mastering state. Setters store and run the value's own change hook
// (the stems' hook, the monitor sets' hook) as assigning the property would.
class MasteringStateDocument {
public:
    virtual ~MasteringStateDocument() = default;

    virtual std::string selectedPresetID() const = 0;
    virtual void setSelectedPresetID(const std::string& id) = 0;
    virtual model::SmartIntent smartIntent() const = 0;
    virtual void setSmartIntent(model::SmartIntent intent) = 0;
    // The learned noise profile's file, none without one.
    virtual std::optional<std::string> deNoiseProfilePath() const = 0;
    virtual void setDeNoiseProfilePath(const std::optional<std::string>& path) = 0;
    // Kept without notifying anybody.
    virtual std::optional<model::ReferenceMatchSnapshot> referenceMatchSnapshot() const = 0;
    virtual void storeReferenceMatchSnapshot(const std::optional<model::ReferenceMatchSnapshot>& snapshot) = 0;
    virtual std::vector<model::Stem> stems() const = 0;
    virtual void setStems(const std::vector<model::Stem>& stems) = 0;
    virtual std::optional<std::string> stemSessionName() const = 0;
    virtual void setStemSessionName(const std::optional<std::string>& name) = 0;
    // Drops every muted or soloed stem that is not among `present`.
    virtual void keepMonitoredStems(const std::vector<model::Uuid>& present) = 0;
    virtual std::vector<model::RepairHistoryEntry> repairHistory() const = 0;
    virtual void setRepairHistory(const std::vector<model::RepairHistoryEntry>& history) = 0;
    // The source before each repair of the history, in order (none where it was not kept).
    virtual void setRepairUndoStack(const std::vector<std::optional<QUrl>>& stack) = 0;
    // The repaired working source, none while the input file itself is the source.
    virtual std::optional<std::string> repairedSourcePath() const = 0;
    virtual void setRepairedSourcePath(const std::optional<std::string>& path) = 0;
    // Reloads the effective source into live playback after the repaired source changed.
    virtual void reloadAfterRepairSourceChange(const std::string& status) = 0;
    // Whether `path` names an existing file; the file system by default.
    virtual bool fileExists(const std::string& path) const;
};

// The status shown when an applied state brings back another repaired source.
inline constexpr const char* RESTORED_PRIOR_SOURCE_STATUS = "Restored prior source.";

// Every mastering setting of the document: Clarity and Precision sanitized, the processing
// revision and the intent always present, the smoothness mid-only flag from the stereo word.
// The same settings always give an equal state.
model::MasteringState captureMasteringState(const SettingsStore& store, const MasteringStateDocument& document);

// Makes `state` the current settings, in the order later steps rely on: an absent revision is
// 1 and a present one is held to 1..3; absent Clarity and Precision take their defaults, and
// both pass their sanitizers, as does the repair tuning; the EQ routing is normalized; the
// Clarity and smoothness listening, the auditioned notch and the saturator solo end; a matched
// reference profile needs its snapshot; an empty noise-profile path forgets the learned
// profile; a stem whose processed copy is gone falls back to its source file; a repaired source
// that no longer exists is dropped, and a changed repaired source is reloaded. Listening
// toggles the state does not name are left as they are.
void applyMasteringState(const model::MasteringState& state, SettingsStore& store, MasteringStateDocument& document);

}  // namespace velmar::settings
