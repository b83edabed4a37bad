// The live Tonal EQ option on arbitrary text: read into bands (or refused) and applied to a short
// stereo buffer which must stay finite.
#include <cmath>

#include "dsp/eq_band.h"
#include "fuzz_support.h"
#include "plan/plan_option_parsers.h"
#include "processors/tonal_eq.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar;
    fuzz::refusal_allowed([&] {
        const std::optional<text::Json> records = master::parse_interactive_eq(fuzz::as_text(data, size));
        if (!records) return;
        const std::vector<dsp::EqBand> bands = master::eq_bands_from_records(*records);
        AudioBuffer impulse(2, 512);
        impulse[0][0] = 1.0;
        impulse[1][7] = -0.5;
        const AudioBuffer shaped = dsp::apply_eq(impulse, 48000.0, bands, "live");
        for (const auto& channel : shaped.channels)
            for (double v : channel) fuzz::require(std::isfinite(v), "finite EQ output");
    });
    return 0;
}
