#pragma once
// An observation: a plain-language explanation the application shows beside a suggestion.
#include <string>

#include "text/json_text.h"

namespace velmar::master {

struct Observation {
    std::string tag;     // short heading
    std::string detail;  // one sentence

    // {"tag": ..., "detail": ...}, the entry of a suggestion's `observations` list.
    text::Json to_json() const { return text::Json{{"tag", tag}, {"detail", detail}}; }
};

}  // namespace velmar::master
