// The static resonance notch option on arbitrary text: it never fails, gives at most four notch
// records, and the notches keep a short stereo buffer finite.
#include <cmath>

#include "fuzz_support.h"
#include "plan/plan_option_parsers.h"
#include "processors/resonance_notches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar;
    const text::Json records = master::parse_resonance_notches(fuzz::as_text(data, size));
    fuzz::require(records.is_array() && records.size() <= master::MAX_RESONANCE_NOTCHES, "at most four notches");
    const std::vector<dsp::ResonanceNotch> notches = master::notches_from_records(records);
    AudioBuffer impulse(2, 512);
    impulse[0][0] = 1.0;
    impulse[1][3] = 0.5;
    for (double rate : {8000.0, 48000.0}) {
        const AudioBuffer cut = dsp::apply_resonance_notches(impulse, rate, notches);
        for (const auto& channel : cut.channels)
            for (double v : channel) fuzz::require(std::isfinite(v), "finite notch output");
    }
    return 0;
}
