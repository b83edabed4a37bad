#pragma once
// An observation: a plain-language explanation the application shows beside a suggestion.
#include <string>

#include "io/json_text.h"

namespace velmar::master {

struct Observation {
    std::string tag;     // short heading
    std::string detail;  // one sentence

    // {"tag": ..., "detail": ...}, the entry of a suggestion's `observations` list.
    io::Json to_json() const { return io::Json{{"tag", tag}, {"detail", detail}}; }
};

}  // namespace velmar::master
