#pragma once
// The render worker's loop: after a ready line, one JSON master request per input line and one
// reply line per request, until a shutdown request or the end of the input. A request that
// fails, cannot be read or is no request at all gets an error reply and the loop goes on.
#include <cstddef>
#include <exception>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "text/json_fields.h"
#include "text/json_text.h"

namespace velmar::master {

// The JSON kind a request value of one option must have; text/json_fields.h says which JSON
// values count as each kind.
using RequestValueKind = text::FieldKind;

// One master option as a request may give it.
struct RequestOption {
    std::string name;            // the option's destination name
    text::Json default_value;    // taken when the request leaves the option out; null = none
    RequestValueKind kind = RequestValueKind::Text;
};

// A failure as the reply reports it.
struct WorkerFailure {
    std::string message;     // the failure's own message
    std::string diagnostic;  // the text a one-shot run would print on standard error
};

inline constexpr std::size_t MAX_REQUEST_LINE_BYTES = std::size_t{64} << 20;

struct WorkerSetup {
    // Every master option, `input` and `output` included (they have no default).
    std::vector<RequestOption> options;
    std::function<WorkerFailure(const std::exception_ptr&)> describe_failure;
    std::size_t render_cache_budget = 0;
    std::size_t decoded_input_budget = 0;
    // Longest request line read, in bytes (newline not counted); a longer one is skipped to its
    // end and answered with an error, so that no line holds the worker's memory.
    std::size_t max_line_bytes = MAX_REQUEST_LINE_BYTES;
};

// Characters of the diagnostic text an error reply carries (its end).
inline constexpr std::size_t TRACE_CHARS = 800;

// Runs the worker on `in` and `out` until a shutdown request or the end of `in`. Every reply is
// one line, flushed at once; diagnostics go to standard error. Returns normally (exit 0).
void serve(std::istream& in, std::ostream& out, const WorkerSetup& setup);

// The error, if any, of giving `value` to an option of `kind` ("" when the value is accepted);
// null is accepted only where the option has no default.
std::string request_value_error(const RequestOption& option, const text::Json& value);

}  // namespace velmar::master
