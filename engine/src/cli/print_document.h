#pragma once
// The one way a handler writes its result document to standard output.
#include <string_view>

#include "text/json_text.h"

namespace velmar::cli {

// Writes `document` with the non-finite policy of `command` (one line, or `indent` blanks per
// level when indent >= 0), a newline, and flushes standard output. The text is complete before
// anything is written, so a refused document prints nothing. A failed write throws OSError.
void print_document(std::string_view command, const text::Json& document, int indent = -1);

}  // namespace velmar::cli
