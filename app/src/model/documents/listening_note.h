#pragma once
// A time-stamped listening note on the song.
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"
#include "model/records/value_types.h"

namespace velmar::model {

struct ListeningNote {
    // A document keeps at most this many notes, and a note's text this many characters (user-
    // perceived characters: graphemes, so an emoji with its modifiers counts once).
    static constexpr std::size_t MAX_NOTES = 500;
    static constexpr std::size_t TEXT_LIMIT = 500;

    Uuid id;
    double seconds = 0.0;  // position in the song
    std::string text;
    bool resolved = false;

    // The notes as a document keeps them: of the first MAX_NOTES notes given (later ones are
    // dropped whatever they hold), those with a finite time within 0...604,800 s and an id no
    // earlier kept note has, their texts cut to TEXT_LIMIT characters, sorted by time (equal
    // times keep their order).
    static std::vector<ListeningNote> sanitized(const std::vector<ListeningNote>& notes);
    // The first `limit` characters (graphemes) of a UTF-8 text; a cut never splits one.
    static std::string cutText(const std::string& text, std::size_t limit);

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
