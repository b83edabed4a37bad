// The JSON reader on arbitrary text: a document is read or refused with JSONDecodeError, and
// what is read writes out as text that reads back to the same text.
#include "fuzz_support.h"
#include "text/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmar;
    text::Json document;
    try {
        document = text::parse_json(fuzz::as_text(data, size));
    } catch (const EngineError& error) {
        fuzz::require(error.kind() == "JSONDecodeError", "only JSONDecodeError refuses text");
        return 0;
    }
    const std::string written = text::dump_json(document, text::NonFinitePolicy::Write);
    fuzz::require(text::dump_json(text::parse_json(written), text::NonFinitePolicy::Write) == written,
                  "written text reads back to itself");
    const std::string indented = text::dump_json(document, text::NonFinitePolicy::Write, 2);
    fuzz::require(text::dump_json(text::parse_json(indented), text::NonFinitePolicy::Write) == written,
                  "indented text reads back to the same document");
    fuzz::refusal_allowed([&] { text::dump_json(document, text::NonFinitePolicy::Refuse); });
    return 0;
}
