#pragma once
// The render fingerprint: the input, the stems and every setting a render depends on, most of
// them quantised to the step below which a change is not worth a new render, written as JSON
// with sorted keys. Two fingerprints are compared byte for byte; equal bytes mean the last
// render still matches. Memory only: never stored or sent anywhere.
#include <cstdint>
#include <optional>
#include <string>

#include "model/processing/live_settings.h"

namespace velmar::document {

struct RenderFingerprintInputs {
    model::LiveSettings settings;
    double intensity = 1.0;                  // strength, which the live settings do not hold
    std::optional<std::string> inputPath;    // the effective input; none in a stem session on its sum
};

// The fingerprint's bytes; none when a quantised value is not finite or leaves the signed 64-bit
// range, or a nested value cannot be written (a non-finite number in Clarity, Precision or a notch).
std::optional<std::string> renderFingerprintData(const RenderFingerprintInputs& inputs);

// The colour and analog-depth stage as one text, numbers with a point whatever the locale.
std::string saturatorFingerprint(const model::LiveSettings& settings);

// value x scale rounded half away from zero; none when that is not finite or outside int64.
std::optional<int64_t> quantiseForFingerprint(double value, double scale);

}  // namespace velmar::document
