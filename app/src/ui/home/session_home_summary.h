#pragma once
// The one-line description of a saved session that the Home list shows: what it was made from,
// when it was saved, and whether its source audio is still there. Read from the header of the
// session document; every failure gives the unavailable summary. Blocks on the file system: call
// it off the main thread. The audio paths the header names are only looked up, never opened.
#include <QString>
#include <QUrl>

#include <optional>

#include "model/records/value_types.h"

namespace velmar::ui::home {

struct SessionHomeSummary {
    QString source;
    std::optional<model::Date> savedAt;
    bool missingAudio = false;
    bool unavailable = false;

    static SessionHomeSummary unavailableSummary();
    // The summary of the session at `url` (a package folder or an older single-file session).
    static SessionHomeSummary read(const QUrl& url);
    // The same over the document's bytes (what `read` does once it has them).
    static SessionHomeSummary fromDocument(const QByteArray& bytes);

    friend bool operator==(const SessionHomeSummary&, const SessionHomeSummary&) = default;
};

}  // namespace velmar::ui::home
