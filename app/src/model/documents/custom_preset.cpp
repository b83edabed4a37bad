#include "model/documents/custom_preset.h"

#include "model/documents/preferences_write.h"

#include <algorithm>

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace velmar::model {

void sortByUpdate(std::vector<CustomPreset>& presets) {
    std::stable_sort(presets.begin(), presets.end(), [](const CustomPreset& a, const CustomPreset& b) {
        return a.updatedAt.secondsSinceReferenceDate > b.updatedAt.secondsSinceReferenceDate;
    });
}

CustomPresetStore::CustomPresetStore(QSettings& preferences) : preferences_(preferences) {}

std::vector<CustomPreset> CustomPresetStore::load() {
    storedDataUnreadable_ = false;
    if (!preferences_.contains(STORAGE_KEY)) return {};
    const QByteArray data = preferences_.value(STORAGE_KEY).toByteArray();
    try {
        std::vector<CustomPreset> presets = decode<std::vector<CustomPreset>>(data.toStdString());
        sortByUpdate(presets);
        return presets;
    } catch (const DecodeError&) {
        storedDataUnreadable_ = true;
        return {};
    }
}

bool CustomPresetStore::persist(const std::vector<CustomPreset>& presets) {
    std::string text;
    try {
        text = encode(presets);
    } catch (const EncodeError&) {
        unsaved_ = "a setting is not a number";
        return false;
    }
    if (storedDataUnreadable_) {
        // Keep what could not be read instead of losing it to the overwrite.
        preferences_.setValue(UNREADABLE_KEY, preferences_.value(STORAGE_KEY));
        storedDataUnreadable_ = false;
    }
    preferences_.setValue(STORAGE_KEY, QByteArray::fromStdString(text));
    unsaved_ = storePreferences(preferences_);
    return !unsaved_;
}

VELMAR_RECORD_INSTANTIATE(CustomPreset)

}  // namespace velmar::model
