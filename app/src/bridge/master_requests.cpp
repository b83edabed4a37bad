// The master render: the worker first when asked, a one-shot `master` (or `smart-verify`)
// run with the same arguments otherwise or after any failure on the worker path.
#include <chrono>
#include <string>

#include "bridge/decoded_input_cache.h"
#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "model/records/file_url.h"
#include "model/records/json_io.h"

namespace velmar::bridge {
namespace {

std::int64_t wallClockMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::optional<std::string> EngineRunner::engineStemsJSON(const std::optional<std::string>& stemsJSON) const {
    // A plain path never starts with "file:" (the writer may escape the slashes after it).
    if (!stemsJSON || stemsJSON->find("\"file:") == std::string::npos) return stemsJSON;
    model::Json stems;
    try {
        stems = model::parseJson(*stemsJSON);
    } catch (const std::exception&) {
        return stemsJSON;
    }
    if (!stems.is_array()) return stemsJSON;
    for (model::Json& stem : stems) {
        const auto path = stem.find("path");
        if (!stem.is_object() || path == stem.end() || !path->is_string()) continue;
        const std::string text = path->get<std::string>();
        if (text.rfind("file:///", 0) != 0) continue;
        *path = decodeCache_->resolvedPath(model::storedPathBytes(text), nativeExtensions());
    }
    return model::writeJson(stems, model::WriteOptions{.escapeSlash = false});
}

std::string EngineRunner::masterData(const MasterRenderRequest& request, bool useWorker,
                                     const std::optional<SmartVerificationOptions>& verification,
                                     const RegisterProcess& registerProcess) const {
    return masterDataThrough(useWorker ? masterWorker_.get() : nullptr, request, verification, registerProcess, {});
}

std::string EngineRunner::masterDataThrough(MasterWorker* worker, const MasterRenderRequest& request,
                                            const std::optional<SmartVerificationOptions>& verification,
                                            const RegisterProcess& registerProcess, std::stop_token stop) const {
    const std::string resolved = decodeCache_->resolvedPath(request.input, nativeExtensions());
    MasterRenderRequest given = request;
    given.stems.engineJSON = engineStemsJSON(request.stems.engineJSON);
    const std::vector<std::string> args = masterArguments(given, resolved, verification);
    if (worker && !verification) {
        // The worker only accelerates: whatever goes wrong there, the one-shot run below
        // renders the same settings, unless the render was stopped.
        try {
            const model::Json object = masterWorkerRequest(given, resolved, wallClockMilliseconds());
            const std::string requestJSON = model::writeJson(object, model::WriteOptions{.escapeSlash = false});
            std::string reply = worker->render(requestJSON, MasterWorker::DEFAULT_TIMEOUT_SEC, stop);
            (void)model::decode<model::MasterReport>(reply);
            return reply;
        } catch (const model::EncodeError&) {
        } catch (const MasterWorker::WorkerError&) {
            if (stop.stop_requested()) throw;
        } catch (const model::DecodeError&) {
        }
    }
    if (stop.stop_requested()) throw MasterWorker::WorkerError("worker cancelled");
    return run(args, registerProcess);
}

model::MasterReport EngineRunner::masterOn(MasterWorker& worker, const MasterRenderRequest& request,
                                           std::stop_token stop, const RegisterProcess& registerProcess) const {
    const std::string output = masterDataThrough(&worker, request, std::nullopt, registerProcess, stop);
    try {
        return model::decode<model::MasterReport>(output);
    } catch (const model::DecodeError&) {
        throw EngineError::badJSON(outputText(output));
    }
}

std::unique_ptr<MasterWorker> EngineRunner::makeMasterWorker() const {
    return std::make_unique<MasterWorker>(executablePath_, engineDir_, leadingArgs_, tempFolder_.path());
}

model::MasterReport EngineRunner::master(const MasterRenderRequest& request, bool useWorker,
                                         const RegisterProcess& registerProcess) const {
    const std::string output = masterData(request, useWorker, std::nullopt, registerProcess);
    try {
        return model::decode<model::MasterReport>(output);
    } catch (const model::DecodeError&) {
        throw EngineError::badJSON(outputText(output));
    }
}

model::SmartVerificationReport EngineRunner::verifySmart(const MasterRenderRequest& request,
                                                         const SmartVerificationOptions& options,
                                                         const RegisterProcess& registerProcess) const {
    const std::string output = masterData(request, false, options, registerProcess);
    try {
        return model::decode<model::SmartVerificationReport>(output);
    } catch (const model::DecodeError&) {
        throw EngineError::badJSON(outputText(output));
    }
}

}  // namespace velmar::bridge
