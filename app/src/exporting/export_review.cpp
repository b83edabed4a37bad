#include "exporting/export_review.h"

#include "text/json_text.h"

namespace velmar::exporting {

std::string hotspotIdentity(const model::ExportQualityHotspot& hotspot) {
    return hotspot.kind + "-" + text::float_repr(hotspot.timeSec);
}

std::vector<std::string> ExportCompletion::warnings() const {
    std::vector<std::string> all = masterNotes;
    const bool named = files.size() >= 2;
    for (const FinishedExportReview& file : files) {
        for (const std::string& warning : file.assessment.warnings) {
            all.push_back(named ? file.name + ": " + warning : warning);
        }
    }
    return all;
}

std::size_t ExportCompletion::momentCount() const {
    std::size_t count = 0;
    for (const FinishedExportReview& file : files) count += file.assessment.hotspots.size();
    return count;
}

}  // namespace velmar::exporting
