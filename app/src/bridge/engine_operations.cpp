// The engine's diagnosis, encoding and export-measurement operations: prepare the input, run
// the sub-command once, decode what it printed.
#include <filesystem>
#include <string>
#include <system_error>

#include "bridge/audio_decode.h"
#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "bridge/export_container.h"
#include "bridge/input_file_check.h"
#include "model/records/file_url.h"
#include "model/records/record.h"
#include "model/source/stem_session.h"
#include "text/decimal_rounding.h"
#include "text/json_text.h"

namespace velmar::bridge {

namespace {

template <class Report>
Report decodeReport(const std::string& output) {
    try {
        return model::decode<Report>(output);
    } catch (const model::DecodeError&) {  // not JSON, or not the report
        throw EngineError::badJSON(outputText(output));
    }
}

// Removes a temporary measured file on every way out; the finished export itself is never
// removed.
class TemporaryMeasuredFile {
public:
    TemporaryMeasuredFile(std::string path, bool temporary) : path_(std::move(path)), temporary_(temporary) {}
    ~TemporaryMeasuredFile() {
        if (!temporary_) return;
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TemporaryMeasuredFile(const TemporaryMeasuredFile&) = delete;
    TemporaryMeasuredFile& operator=(const TemporaryMeasuredFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool temporary_;
};

}  // namespace

model::ClipThresholdSuggestion EngineRunner::suggestClipThreshold(const std::string& input, double startSec,
                                                                  double endSec,
                                                                  const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    return decodeReport<model::ClipThresholdSuggestion>(run({"repair-suggest-clip", resolved, "--start",
                                                             text::fixed_text(startSec, 4), "--end",
                                                             text::fixed_text(endSec, 4)},
                                                            registerProcess));
}

model::DynamicsReport EngineRunner::measureDynamics(const std::string& input,
                                                    const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    return decodeReport<model::DynamicsReport>(run({"repair-measure-dynamics", resolved}, registerProcess));
}

model::AlignmentReport EngineRunner::analyzeAlignment(const std::string& input,
                                                      const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    return decodeReport<model::AlignmentReport>(run({"repair-analyze-alignment", resolved}, registerProcess));
}

model::SourceCheckReport EngineRunner::sourceCheck(const std::string& input,
                                                   const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    return decodeReport<model::SourceCheckReport>(run({"repair-source-check", resolved}, registerProcess));
}

model::ArtifactReport EngineRunner::scanArtifacts(const std::string& input,
                                                  const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    return decodeReport<model::ArtifactReport>(run({"artifact-scan", resolved}, registerProcess));
}

model::RepairScanReport EngineRunner::scanRepairs(const std::string& input,
                                                  const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(input, nativeExtensions());
    return model::decode<model::RepairScanReport>(run({"repair-scan", resolved}, registerProcess));
}

model::StemReport EngineRunner::stemSum(const std::vector<model::Stem>& stems, const std::string& output,
                                        const RegisterProcess& registerProcess) const {
    std::vector<model::Stem> given = stems;
    for (model::Stem& stem : given) {
        const std::string path = model::localFilePath(stem.url);
        // The engine would wait for ever on a stem that is a FIFO or a device.
        refuseSpecialFile(path);
        // A name that is not UTF-8 cannot travel in the engine's JSON: it reads that stem
        // through a plain link to it.
        if (!model::isUtf8Text(path)) stem.url = model::fileURL(decodeCache_->resolvedPath(path, nativeExtensions()));
    }
    const std::optional<std::string> description = model::StemSession::json(given);
    if (!description) throw EngineError::badJSON("could not encode stems");
    return decodeReport<model::StemReport>(run({"stem-sum", output, "--stems", *description}, registerProcess));
}

std::vector<std::string> EngineRunner::reviewMasterArguments(const std::string& resolvedInput,
                                                              const MasterRenderRequest& request) {
    return {"review-master", resolvedInput, request.output,
            "--trim-start", text::float_repr(request.trimStart), "--trim-end", text::float_repr(request.trimEnd),
            "--fade-in", text::float_repr(request.fadeIn), "--fade-out", text::float_repr(request.fadeOut)};
}

model::MasterReviewEvidence EngineRunner::reviewMaster(const MasterRenderRequest& request,
                                                       const RegisterProcess& registerProcess) const {
    const std::string resolved = decodeCache_->resolvedPath(request.input, nativeExtensions());
    return decodeReport<model::MasterReviewEvidence>(run(reviewMasterArguments(resolved, request), registerProcess));
}

void EngineRunner::encodeFLAC(const std::string& input, const std::string& output,
                              const RegisterProcess& registerProcess) const {
    run({"encode", input, output, "--format", "flac"}, registerProcess);
}

model::ExportQualityMeasurement EngineRunner::measureExport(const std::string& file, model::ExportFormat format,
                                                            double ceilingDBTP,
                                                            const RegisterProcess& registerProcess,
                                                            std::stop_token stop) const {
    ExportQualityAssessment::validateContainer(file, format);
    const bool lossy = format == model::ExportFormat::mp3High || format == model::ExportFormat::aacHigh;
    const TemporaryMeasuredFile measured(lossy ? AudioDecode::decodeToWAV(file, tempFolder_, stop) : file, lossy);
    if (stop.stop_requested()) throw OperationCancelled();
    const std::string output =
        run({"verify-export", measured.path(), "--ceiling-db", text::fixed_text(ceilingDBTP, 2)}, registerProcess);
    if (stop.stop_requested()) throw OperationCancelled();
    return decodeReport<model::ExportQualityMeasurement>(output);
}

model::ExportQualityMeasurement EngineRunner::measureDecodedExport(const std::string& file, const std::string& decoded,
                                                                   model::ExportFormat format, double ceilingDBTP,
                                                                   const RegisterProcess& registerProcess,
                                                                   std::stop_token stop) const {
    ExportQualityAssessment::validateContainer(file, format);
    if (stop.stop_requested()) throw OperationCancelled();
    const std::string output =
        run({"verify-export", decoded, "--ceiling-db", text::fixed_text(ceilingDBTP, 2)}, registerProcess);
    if (stop.stop_requested()) throw OperationCancelled();
    return decodeReport<model::ExportQualityMeasurement>(output);
}

}  // namespace velmar::bridge
