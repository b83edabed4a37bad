#pragma once
// A time-stamped listening note on the song.
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"
#include "model/records/value_types.h"

namespace velmar::model {

struct ListeningNote {
    // A document keeps at most this many notes.
    static constexpr std::size_t MAX_NOTES = 500;

    Uuid id;
    double seconds = 0.0;  // position in the song
    std::string text;
    bool resolved = false;

    // The notes as a document keeps them: finite times within 0...604,800 s, unique ids (the
    // first kept), texts of at most 500 characters, at most MAX_NOTES notes, in time order.
    static std::vector<ListeningNote> sanitized(const std::vector<ListeningNote>& notes);

    static constexpr auto fields() {
        return FieldList{
            stored("id", &ListeningNote::id),
            stored("seconds", &ListeningNote::seconds),
            stored("text", &ListeningNote::text),
            stored("resolved", &ListeningNote::resolved),
        };
    }
    VELMAR_RECORD_EQUALITY(ListeningNote)
};

// Codecs compiled once, in record_codecs.cpp.
VELMAR_RECORD_EXTERN(ListeningNote)

}  // namespace velmar::model
