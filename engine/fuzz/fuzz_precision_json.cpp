// The precision settings option on arbitrary text: refused (JSONDecodeError, ValueError) or read
// into settings whose normalised object normalises to itself.
#include "fuzz_support.h"
#include "processors/precision_settings.h"
#include "text/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar;
    fuzz::refusal_allowed([&] {
        const text::Json normalised = dsp::normalize_precision(text::parse_json(fuzz::as_text(data, size)));
        fuzz::require(dsp::normalize_precision(normalised) == normalised, "normalising is idempotent");
    });
    return 0;
}
