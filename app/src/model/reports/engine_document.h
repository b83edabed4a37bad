#pragma once
// A record read from a document that velmar-engine printed, kept together with the exact
// text the engine printed. The text is what travels on (back to the engine, into a saved
// session): it keeps every key the record does not model, so it is never rebuilt from the
// record.
#include <string>

#include "model/records/record.h"

namespace velmar::model {

template <class T>
struct EngineDocument {
    T record;
    std::string text;  // the engine's standard output, byte for byte

    // Reads `text` strictly as one T; throws DecodeError and keeps nothing on failure.
    static EngineDocument fromText(const std::string& text) { return EngineDocument{decode<T>(text), text}; }
};

}  // namespace velmar::model
