#pragma once
// The Smart Analysis the application runs: the model's own run (AppModel::runSmartAnalysis).
// The shell installs it in the model's services; tests that only need a load to register an
// analysis put a fake in its place.
#include <memory>

#include "document/core/smart_analysis_run.h"

namespace velmar::document {

std::shared_ptr<SmartAnalysisRun> standardSmartAnalysis();

}  // namespace velmar::document
