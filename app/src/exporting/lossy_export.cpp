#include "exporting/lossy_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "bridge/audio_decode.h"
#include "exporting/aac_encoder.h"
#include "exporting/codec_pcm.h"
#include "exporting/codec_pcm_stream.h"
#include "exporting/export_error.h"
#include "exporting/export_placement.h"
#include "exporting/file_true_peak.h"
#include "exporting/mp3_encoder.h"

namespace velmar::exporting {
namespace {

void lossyThrowIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw bridge::OperationCancelled();
}

// The loop's work folder, removed with everything in it however the loop ends.
class LossyWorkFolder {
public:
    explicit LossyWorkFolder(const ExportDestination& destination)
        : path_(destination.workPath(LOSSY_WORK_FOLDER_PREFIX, "")) {
        path_.pop_back();  // workPath ends "<UUID>." for an empty extension
        if (::mkdir(path_.c_str(), 0700) != 0) {
            const int error = errno;
            path_.clear();
            destination.throwFileError(error, destination.folder());
        }
    }
    ~LossyWorkFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    LossyWorkFolder(const LossyWorkFolder&) = delete;
    LossyWorkFolder& operator=(const LossyWorkFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

void verifyLossyExport(const std::string& source, const std::string& destination, float ceilingDB,
                       const LossyEncode& encode, const LossyMeasure& measure, std::stop_token stop,
                       LossySourceKind corrected) {
    ExportDestination target(destination);
    const LossyWorkFolder work(target);
    const std::string candidate = work.file("candidate" + std::filesystem::path(target.name()).extension().string());
    const float ceiling = std::pow(10.0f, std::min(ceilingDB, 0.0f) / 20.0f);
    float gainDB = 0.0f;
    for (int attempt = 0;;) {
        lossyThrowIfCancelled(stop);
        std::string attemptSource = source;
        // The streamed copy, ended (and its failure, the cause of the encoder's, thrown) before
        // the encoder's outcome is looked at.
        std::optional<CodecPCMStream> stream;
        const auto finishStream = [&stream] {
            if (stream) stream->finish();
        };
        if (gainDB < 0.0f) attemptSource = work.file("source-" + std::to_string(attempt) + ".wav");
        if (gainDB < 0.0f && corrected == LossySourceKind::stream && CodecPCMStream::fits(source)) {
            try {
                stream.emplace(source, attemptSource, gainDB, stop);
            } catch (const std::system_error&) {
                // No FIFO here: the copy is written as a file after all.
            }
        }
        if (gainDB < 0.0f && !stream) {
            try {
                writeCodecPCM(source, attemptSource, gainDB, stop);
            } catch (const ExportError& error) {
                // libsndfile's failed write of the copy says no more than that.
                if (error.code() == CORRECTED_COPY_UNPREPARED_CODE && programRanOutOfSpace(work.path(), "", true)) {
                    throw diskFullError(target.folder());
                }
                throw;
            }
        }
        ::unlink(candidate.c_str());
        try {
            encode(attemptSource, candidate);
        } catch (const ExportError& error) {
            finishStream();
            lossyThrowIfCancelled(stop);
            // The candidate lives in the work folder; the user chose the folder around it.
            if (error.description() == diskFullError(work.path()).description()) throw diskFullError(target.folder());
            throw;
        } catch (...) {
            finishStream();
            // An encoder ended by the export's handle fails like any other; it was the cancellation.
            lossyThrowIfCancelled(stop);
            throw;
        }
        finishStream();
        lossyThrowIfCancelled(stop);

        const std::optional<float> peak = measure(candidate);
        if (!peak || !std::isfinite(*peak) || *peak < 0.0f) {
            lossyThrowIfCancelled(stop);
            throw ExportError(UNCHECKED_AUDIO_CODE, UNCHECKED_AUDIO);
        }
        if (*peak <= ceiling) {
            lossyThrowIfCancelled(stop);
            finalizeExportFile(candidate, target.path());
            target.keep();
            return;
        }
        ++attempt;
        gainDB = gainDB + 20.0f * std::log10(ceiling / *peak) - LOSSY_SAFETY_MARGIN_DB;
        if (attempt == LOSSY_MAX_ENCODES) throw ExportError(PEAK_OVER_CEILING_CODE, PEAK_OVER_CEILING);
    }
}

namespace {

// Every candidate's decode also goes to `decodedCopy` (when asked for): the loop ends right
// after measuring the candidate it places, so the copy then holds that file's decode.
LossyMeasure lossyTruePeakMeasure(const bridge::RegisterProcess& registerProcess, const std::stop_token& stop,
                                  const ExportTools& tools, const std::string& decodedCopy) {
    return [&registerProcess, stop, &tools, &decodedCopy](const std::string& file) {
        return fileTruePeak(file, LOSSY_TRUE_PEAK_OVERSAMPLE, tools.ffmpeg, registerProcess, stop, decodedCopy);
    };
}

}  // namespace

void encodeMP3(const std::string& source, const std::string& destination, const model::ExportMetadata& metadata,
               float ceilingDB, const bridge::RegisterProcess& registerProcess, std::stop_token stop,
               const ExportTools& tools, const std::string& decodedCopy) {
    verifyLossyExport(
        source, destination, ceilingDB,
        [&](const std::string& from, const std::string& to) {
            encodeMP3Unchecked(from, to, metadata, registerProcess, tools);
        },
        lossyTruePeakMeasure(registerProcess, stop, tools, decodedCopy), stop, LossySourceKind::stream);
}

void encodeAAC(const std::string& source, const std::string& destination, const model::ExportMetadata& metadata,
               float ceilingDB, const bridge::RegisterProcess& registerProcess, std::stop_token stop,
               const ExportTools& tools, const std::string& decodedCopy) {
    verifyLossyExport(
        source, destination, ceilingDB,
        [&](const std::string& from, const std::string& to) {
            encodeAACUnchecked(from, to, metadata, registerProcess, tools);
        },
        lossyTruePeakMeasure(registerProcess, stop, tools, decodedCopy), stop, LossySourceKind::stream);
}

}  // namespace velmar::exporting
