#pragma once
// One named user preset and the stored list of them in the user's preferences.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/documents/custom_preset_settings.h"
#include "model/records/record.h"
#include "model/records/value_types.h"

class QSettings;

namespace velmar::model {

struct CustomPreset {
    Uuid id;            // identity; assigned once when the preset is first saved
    std::string name;   // stored without leading and trailing white space
    Date createdAt;     // first saved
    Date updatedAt;     // last changed (settings replaced or renamed)
    CustomPresetSettings settings;

    static constexpr auto fields() {
        return FieldList{
            stored("id", &CustomPreset::id),
            stored("name", &CustomPreset::name),
            stored("createdAt", &CustomPreset::createdAt),
            stored("updatedAt", &CustomPreset::updatedAt),
            stored("settings", &CustomPreset::settings),
        };
    }
    VELMAR_RECORD_EQUALITY(CustomPreset)
};

// The list most recently updated first; presets with equal `updatedAt` keep their order.
void sortByUpdate(std::vector<CustomPreset>& presets);

// The list of custom presets in the user's preferences: one compact JSON array of presets,
// stored as binary data under "velmar.customPresets.v1". Main thread only.
class CustomPresetStore {
public:
    static constexpr const char* STORAGE_KEY = "velmar.customPresets.v1";
    // Where stored data that could not be read are kept before the next write replaces them.
    static constexpr const char* UNREADABLE_KEY = "velmar.customPresets.v1.unreadable";

    // `preferences` is not owned and must outlive the store.
    explicit CustomPresetStore(QSettings& preferences);

    // The stored list sorted by `sortByUpdate`; empty when nothing is stored or the data do
    // not read as a list of presets (one bad preset is enough). Unreadable data stay in
    // place and are copied to UNREADABLE_KEY by the next `persist`.
    std::vector<CustomPreset> load();

    // Writes the whole list to the preferences file and returns whether it is stored there.
    // When it cannot be encoded (a number that is not finite) nothing is written and the
    // stored list stays as it was; when the file cannot be written (a full or read-only disk)
    // the list stays pending in memory and the next write tries again. Either way `unsaved`
    // then tells why, until a write succeeds.
    bool persist(const std::vector<CustomPreset>& presets);
    // Why the list last given to `persist` is not stored, in the user's words without a full
    // stop ("the disk is full"); nothing when it is.
    const std::optional<std::string>& unsaved() const { return unsaved_; }

private:
    QSettings& preferences_;
    bool storedDataUnreadable_ = false;
    std::optional<std::string> unsaved_;
};

// Codecs compiled once, in custom_preset.cpp.
VELMAR_RECORD_EXTERN(CustomPreset)

}  // namespace velmar::model
