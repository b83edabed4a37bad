#pragma once
// Small values of opening sessions and importing files: the missing-file resolver's answer
// and the files that wait for the Smart Analysis question. Memory only: no JSON form.
#include <string>
#include <vector>

#include <QUrl>

#include "model/records/value_types.h"

namespace velmar::model {

// Which stored file the missing-file resolver is asked about.
enum class SessionFileRole { song, reference, stem, other };

// The resolver's answer: use another file, go on without the file, or stop opening.
struct MissingFileResolution {
    enum class Kind { relocated, skip, cancel };

    Kind kind = Kind::cancel;
    QUrl url;  // the new file, for relocated

    static MissingFileResolution relocated(QUrl url) { return {Kind::relocated, std::move(url)}; }
    static MissingFileResolution skip() { return {Kind::skip, {}}; }
    static MissingFileResolution cancel() { return {Kind::cancel, {}}; }

    friend bool operator==(const MissingFileResolution&, const MissingFileResolution&) = default;
};

// Files that wait for the Smart Analysis question after opening or dropping audio.
struct PendingImport {
    enum class Kind { track, stems };

    Uuid id;
    std::vector<QUrl> urls;
    Kind kind = Kind::track;

    // "Analyze this track?" for a track; "Analyze these N stems?" for stems.
    std::string title() const;
    // "N stems" for stems; for a track the file name of the first URL, or "this track"
    // when there is none.
    std::string subject() const;

    friend bool operator==(const PendingImport&, const PendingImport&) = default;
};

}  // namespace velmar::model
