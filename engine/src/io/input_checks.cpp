#include "io/input_checks.h"

#include "core/engine_error.h"
#include "io/os_error.h"

namespace velmar::io {

void check_sample_rate(int rate_hz, const std::string& path) {
    if (rate_hz >= MIN_SAMPLE_RATE_HZ && rate_hz <= MAX_SAMPLE_RATE_HZ) return;
    throw value_error("The audio file " + quoted(path) + " has a sample rate of " + std::to_string(rate_hz) +
                      " Hz; rates from " + std::to_string(MIN_SAMPLE_RATE_HZ) + " to " +
                      std::to_string(MAX_SAMPLE_RATE_HZ) + " Hz are supported.");
}

void check_has_frames(std::int64_t frames, const std::string& path) {
    if (frames > 0) return;
    throw value_error("The audio file " + quoted(path) + " contains no audio frames.");
}

}  // namespace velmar::io
