// The live settings as one value, the input of render requests and render fingerprints.
// Every setting the store holds under a live-settings member's name is copied; the document's
// own values (the preset, the analysis text) follow. The live-settings work replaces this body
// with the store's own accessor.
#include "document/app_model.h"

namespace velmar::document {

model::LiveSettings AppModel::liveSettingsForRender() const {
    model::LiveSettings out;
    const auto copy = [this](auto& into) {
#define VELMAR_LIVE_SEAM_COPY(Type, name, Name, start, flags)                      \
    if constexpr (requires { into.name = store_.name(); }) into.name = store_.name();
        VELMAR_SETTINGS_FIELDS(VELMAR_LIVE_SEAM_COPY)
#undef VELMAR_LIVE_SEAM_COPY
    };
    copy(out);
    out.selectedPresetID = selectedPresetID_;
    out.analysisRawJSON = analysisRawJSON_;
    return out;
}

}  // namespace velmar::document
