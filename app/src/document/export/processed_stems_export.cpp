// The processed-stems export: the master as a 24-bit WAV through the single-format export road,
// whose final render also writes every stem as its processing left it into the same folder.
#include <filesystem>

#include "document/app_model.h"

namespace velmar::document {

void ExportJob::exportProcessedStems(const std::string& folder) {
    if (!inputURL_ || !engine_ || stems().empty() || isExporting_) return;
    const std::string destination = (std::filesystem::path(folder) / (model().documentFileBaseName() + "_master.wav")).string();
    // The next final render takes the folder (and clears it): a reused master never has stems.
    setPendingProcessedStemsDirectory(folder);
    exportTo(destination, model::ExportFormat::wav24);
}

}  // namespace velmar::document
