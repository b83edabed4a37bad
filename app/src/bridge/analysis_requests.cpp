// The two engine requests on every song's road: `analyze` (measurement and Smart suggestion)
// and `repair-learn-noise` (a noise-floor profile of a region).
#include <algorithm>
#include <string>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "text/decimal_rounding.h"

namespace velmar::bridge {

std::vector<std::string> EngineRunner::analyzeArguments(const std::string& resolvedInput, model::SmartIntent intent,
                                                        int processingRevision) {
    const int revision = std::clamp(processingRevision, 1, 3);
    // The analysis always covers the whole file, whatever trims the document holds.
    const std::string noTrim = text::fixed_text(0.0, 3);
    return {"analyze",
            resolvedInput,
            "--intent",
            std::string(model::word(intent)),
            "--processing-revision",
            std::to_string(revision),
            "--trim-start",
            noTrim,
            "--trim-end",
            noTrim};
}

std::vector<std::string> EngineRunner::learnNoiseArguments(const std::string& resolvedInput, const std::string& output,
                                                           double startSec, double endSec) {
    return {"repair-learn-noise", resolvedInput, output,
            "--start", text::fixed_text(startSec, 4),
            "--end", text::fixed_text(endSec, 4)};
}

model::EngineDocument<model::Analysis> EngineRunner::analyze(const std::string& input, model::SmartIntent intent,
                                                             int processingRevision,
                                                             const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    const std::string output = run(analyzeArguments(resolved, intent, processingRevision), registerProcess);
    try {
        return model::EngineDocument<model::Analysis>::fromText(output);
    } catch (const model::DecodeError&) {
        throw EngineError::badJSON(outputText(output));
    }
}

void EngineRunner::learnNoise(const std::string& input, const std::string& output, double startSec, double endSec,
                              const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    run(learnNoiseArguments(resolved, output, startSec, endSec), registerProcess);
}

}  // namespace velmar::bridge
