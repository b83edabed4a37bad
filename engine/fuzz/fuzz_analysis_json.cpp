// The application's saved analysis (`--analysis-json`) on arbitrary text: when it is a document
// the master road would reuse (an object with `lufs` and `spectral_balance`), the master plan is
// built from it with the default options and run over a short stereo buffer. Each step succeeds
// or refuses the input with the engine's own failure.
#include <cmath>

#include "cli/command_line.h"
#include "fuzz_support.h"
#include "plan/master_plan.h"
#include "render/render_chain.h"
#include "text/json_text.h"

namespace {

using namespace velmar;

const text::Json& master_record() {
    static const text::Json record = [] {
        text::Json made = text::Json::object();
        made["input"] = "in.wav";
        made["output"] = "out.wav";
        made["intensity"] = 0.5;
        cli::fill_defaults(made, "master");
        cli::normalise_intensity(made);
        return made;
    }();
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const text::Json& record = master_record();
    fuzz::refusal_allowed([&] {
        const text::Json analysis = text::parse_json(fuzz::as_text(data, size));
        if (!analysis.is_object() || !analysis.contains("lufs") || !analysis.contains("spectral_balance")) return;
        text::Json plan = master::build_master_plan(analysis, record);
        AudioBuffer audio(2, 4410);
        for (std::size_t i = 0; i < audio.frames(); ++i) {
            audio[0][i] = 0.25 * std::sin(0.0627 * static_cast<double>(i));
            audio[1][i] = 0.25 * std::sin(0.0311 * static_cast<double>(i));
        }
        master::process(std::move(audio), 44100, plan);
    });
    return 0;
}
