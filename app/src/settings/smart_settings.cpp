#include "settings/smart_settings.h"

#include <type_traits>

namespace velmar::settings {

SmartSettings readSmartSettings(const SettingsStore& store, const std::string& selectedPresetID) {
    SmartSettings s;
    s.live = store.liveSettings();
    s.live.selectedPresetID = selectedPresetID;
    s.intensity = store.intensity();
    return s;
}

void assignLiveSettings(SettingsStore& store, const model::LiveSettings& live) {
    // The field table names every setting once; a live value of the same name and type is
    // written, so a setting added to both is written without a line here.
    [&store](const auto& v) {
#define VELMAR_ASSIGN_LIVE_SETTING(Type, name, Name, start, flags)                           \
    if constexpr (requires { v.name; }) {                                                    \
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v.name)>, Type>) {         \
            store.set##Name(v.name);                                                         \
        }                                                                                    \
    }
        VELMAR_SETTINGS_FIELDS(VELMAR_ASSIGN_LIVE_SETTING)
#undef VELMAR_ASSIGN_LIVE_SETTING
    }(live);
}

}  // namespace velmar::settings
