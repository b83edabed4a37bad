// Mute and solo marks of a stem session: which stems the live mix lets through. Solo and mute are
// independent marks (soloing does not unmute, muting does not unsolo); while any stem is soloed
// exactly the soloed stems are heard. Monitoring only: no undo step, no change of a stem, the sum
// or a render. Every write of either set re-sends the monitor gains (stem_monitor.cpp).
#include <algorithm>

#include "document/app_model.h"

namespace velmar::document {

namespace {

bool stemMarked(const std::vector<model::Uuid>& ids, const model::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The set with `id` added, or taken out when it was there.
std::vector<model::Uuid> stemMarkToggled(std::vector<model::Uuid> ids, const model::Uuid& id) {
    if (stemMarked(ids, id)) {
        std::erase(ids, id);
    } else {
        ids.push_back(id);
    }
    return ids;
}

}  // namespace

bool StemsJob::isMonitored(const model::Stem& stem) const {
    if (!soloedStems_.empty()) return stemMarked(soloedStems_, stem.id);
    return !stemMarked(mutedStems_, stem.id);
}

int StemsJob::monitoredStemCount() const {
    return static_cast<int>(
        std::count_if(stems_.begin(), stems_.end(), [this](const model::Stem& stem) { return isMonitored(stem); }));
}

bool StemsJob::isMonitorAltered() const { return !mutedStems_.empty() || !soloedStems_.empty(); }

void StemsJob::toggleMute(const model::Stem& stem) { setMutedStems(stemMarkToggled(mutedStems_, stem.id)); }

void StemsJob::toggleSolo(const model::Stem& stem) { setSoloedStems(stemMarkToggled(soloedStems_, stem.id)); }

void StemsJob::clearMonitorOverrides() {
    setSoloedStems({});
    setMutedStems({});
}

}  // namespace velmar::document
