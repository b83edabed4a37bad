#pragma once
// A render request as work for velmar-engine: the `master` (or `smart-verify`) argument list
// and the same settings as one request object for the render worker.
//
// Command-line numbers are fixed-point texts with "." whatever the C locale, rounded as each
// option asks; the worker gets the unrounded numbers. Both forms are built from one list of
// options, so they always carry the same settings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/master_render_request.h"
#include "model/processing/resonance_notch.h"
#include "model/records/json_io.h"

namespace velmar::bridge {

// What a Smart verification may test: the candidate sections allowed and the adaptive
// balance plan as JSON. The depth and range lists are not passed to the engine here.
struct SmartVerificationOptions {
    std::vector<std::string> allowed;
    std::string adaptiveJSON;
    std::vector<double> adaptiveDepths;
    std::vector<double> adaptiveRanges;
};

// Bass mono sent to the engine: the request's value when finite and at least 20 Hz, at most
// 500 Hz; 0 (off) otherwise.
double effectiveBassMono(double bassMono);
// The processing revision limited to 1..3.
std::int64_t effectiveProcessingRevision(std::int64_t revision);
// The static cuts as the engine reads them: the enabled notches deeper than 0.01 dB, at most
// the first four, each "freq:q:depth:field" ("2500.0:4.00:3.00:mid"), joined by commas.
std::string notchText(const std::vector<model::ResonanceNotch>& notches);
// The Precision text: sanitized, with the temporal part off unless dynamics is on, stereo
// recover and stereoize off unless stereo is on, spectrum match off unless tone is on.
std::string precisionText(const MasterRenderRequest& request);

// "master", the resolved input, the output, the 98 main options in order, then the tail
// options under their conditions. With verification: "smart-verify" first and
// "--smart-allowed" <allowed joined by commas> "--smart-adaptive" <plan> at the end.
std::vector<std::string> masterArguments(const MasterRenderRequest& request, const std::string& resolvedInput,
                                         const std::optional<SmartVerificationOptions>& verification = {});

// The worker's request object: one member per option under the engine's option name
// (numbers unrounded, switches as integers, bare options as booleans; stereo_stem_eq always),
// plus "input" (the resolved input), "output" and "id". Never the verification options.
model::Json masterWorkerRequest(const MasterRenderRequest& request, const std::string& resolvedInput,
                                std::int64_t id);

}  // namespace velmar::bridge
