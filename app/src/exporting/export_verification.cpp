#include "exporting/export_verification.h"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "bridge/audio_decode.h"
#include "exporting/export_error.h"
#include "exporting/export_placement.h"
#include "exporting/flac_encoder.h"
#include "exporting/lossy_export.h"
#include "exporting/wav16_encoder.h"

namespace velmar::exporting {
namespace {

// The decode of a lossy check file that the engine measures.
constexpr std::string_view VERIFICATION_DECODE_PREFIX = "velmar_checked_decode_";

void verificationThrowIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw bridge::OperationCancelled();
}

// Removes the check file however the step ends; after the placement it no longer exists.
struct VerificationCheckFile {
    std::string path;
    ~VerificationCheckFile() { ::unlink(path.c_str()); }
};

void encodeCheckFile(model::ExportFormat format, const std::string& source, const std::string& check, float ceiling,
                     model::DitherMode dither, const model::ExportMetadata& metadata,
                     const bridge::EngineRunner* engine, const bridge::RegisterProcess& registerProcess,
                     const std::stop_token& stop, const ExportTools& tools, const std::string& decoded) {
    switch (format) {
        case model::ExportFormat::wav24: copyExportAtomically(source, check, "wav"); break;
        case model::ExportFormat::wav16: encodeWAV16(source, check, dither, registerProcess); break;
        case model::ExportFormat::mp3High:
            encodeMP3(source, check, metadata, ceiling, registerProcess, stop, tools, decoded);
            break;
        case model::ExportFormat::aacHigh:
            encodeAAC(source, check, metadata, ceiling, registerProcess, stop, tools, decoded);
            break;
        case model::ExportFormat::flacHigh: encodeFLAC(source, check, engine, registerProcess); break;
    }
}

}  // namespace

std::string checkFileExtension(model::ExportFormat format) {
    switch (format) {
        case model::ExportFormat::wav24:
        case model::ExportFormat::wav16: return "wav";
        case model::ExportFormat::mp3High: return "mp3";
        case model::ExportFormat::aacHigh: return "m4a";
        case model::ExportFormat::flacHigh: return "flac";
    }
    return "wav";
}

bridge::ExportQualityAssessment encodeAndVerifyExport(
    model::ExportFormat format, const std::string& source, const std::string& destination,
    const model::Analysis& expected, double ceilingDBTP, model::DitherMode dither,
    const model::ExportMetadata& metadata, const bridge::EngineRunner* engine,
    const bridge::RegisterProcess& registerProcess, std::stop_token stop, const ExportTools& tools) {
    verificationThrowIfCancelled(stop);
    if (engine == nullptr) throw ExportError(MISSING_ENCODER_CODE, VERIFICATION_ENGINE_UNAVAILABLE);
    ExportDestination target(destination);
    const VerificationCheckFile check{target.workPath(CHECK_FILE_PREFIX, checkFileExtension(format))};

    // A lossy file is decoded once: the true-peak loop's last measurement keeps its decode for
    // the engine's measurement. It lives in the engine's private temporary folder and goes on
    // every way out.
    const bool lossy = format == model::ExportFormat::mp3High || format == model::ExportFormat::aacHigh;
    std::optional<bridge::PrivateTempFile> decoded;
    if (lossy) {
        decoded = engine->tempFolder().createFile(VERIFICATION_DECODE_PREFIX, ".wav");
        decoded->closeFd();
    }
    const std::string decodedPath = decoded ? decoded->path() : std::string();

    const auto ceiling = static_cast<float>(ceilingDBTP);
    try {
        encodeCheckFile(format, source, check.path, ceiling, dither, metadata, engine, registerProcess, stop, tools,
                        decodedPath);
    } catch (...) {
        // A program ended by the export's handle fails like any other; it was the cancellation.
        verificationThrowIfCancelled(stop);
        throw;
    }
    verificationThrowIfCancelled(stop);

    bridge::ExportQualityAssessment assessment;
    try {
        const model::ExportQualityMeasurement measurement =
            lossy ? engine->measureDecodedExport(check.path, decodedPath, format, ceilingDBTP, registerProcess, stop)
                  : engine->measureExport(check.path, format, ceilingDBTP, registerProcess, stop);
        assessment = bridge::ExportQualityAssessment::evaluate(measurement, expected, format, ceilingDBTP);
    } catch (const bridge::ExportContainerError& error) {
        throw ExportError(bridge::ExportContainerError::CODE, error.what());
    } catch (const bridge::ExportVerificationError& error) {
        throw ExportError(bridge::ExportVerificationError::CODE, error.what());
    } catch (...) {
        verificationThrowIfCancelled(stop);
        throw;
    }
    verificationThrowIfCancelled(stop);
    finalizeExportFile(check.path, target.path());
    target.keep();
    return assessment;
}

}  // namespace velmar::exporting
