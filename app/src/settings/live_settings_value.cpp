#include "settings/settings_store.h"

namespace velmar::settings {

// A mastering_settings.h row that the store holds and the live settings hold plainly is read as
// it is; the preset, the analysis text and the stems are the document's.
#define LIVE_SETTINGS_VALUE_ROW(v, name, Type, neutral, live, state, preset, request, engine, option, suggestion, \
                                key, apply, lo, hi, store, ...)                                                 \
    LIVE_SETTINGS_VALUE_##live##_##store(v, name)
#define LIVE_SETTINGS_VALUE_REQ_REQ(v, name) v.name = name##_;
#define LIVE_SETTINGS_VALUE_REQ_OWN(v, name) v.name = name##_;
#define LIVE_SETTINGS_VALUE_REQ_NO(v, name)
#define LIVE_SETTINGS_VALUE_NO_REQ(v, name)
#define LIVE_SETTINGS_VALUE_NO_OWN(v, name)
#define LIVE_SETTINGS_VALUE_NO_OPT(v, name)
#define LIVE_SETTINGS_VALUE_NO_NO(v, name)

model::LiveSettings SettingsStore::liveSettings() const {
    model::LiveSettings v;
    VELMAR_MASTERING_SETTINGS_WITH(LIVE_SETTINGS_VALUE_ROW, v)
    return v;
}

#undef LIVE_SETTINGS_VALUE_ROW
#undef LIVE_SETTINGS_VALUE_REQ_REQ
#undef LIVE_SETTINGS_VALUE_REQ_OWN
#undef LIVE_SETTINGS_VALUE_REQ_NO
#undef LIVE_SETTINGS_VALUE_NO_REQ
#undef LIVE_SETTINGS_VALUE_NO_OWN
#undef LIVE_SETTINGS_VALUE_NO_OPT
#undef LIVE_SETTINGS_VALUE_NO_NO

}  // namespace velmar::settings
