#include "model/documents/listening_note.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QString>
#include <QTextBoundaryFinder>

#include "model/processing/reference_match.h"

namespace velmar::model {

std::string ListeningNote::cutText(const std::string& text, std::size_t limit) {
    // Cheap exits first: a text of at most `limit` UTF-16 units has at most `limit` graphemes.
    if (text.size() <= limit) return text;
    const QString whole = QString::fromStdString(text);
    if (std::size_t(whole.size()) <= limit) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, whole);
    std::size_t count = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++count == limit) {
            const qsizetype end = finder.position();
            if (end >= whole.size()) return text;
            return whole.left(end).toStdString();
        }
    }
    return text;
}

std::vector<ListeningNote> ListeningNote::sanitized(const std::vector<ListeningNote>& notes) {
    std::vector<ListeningNote> out;
    std::set<Uuid> seen;
    // Only the first MAX_NOTES of the input are looked at, whatever they hold.
    const std::size_t considered = std::min(notes.size(), MAX_NOTES);
    for (std::size_t i = 0; i < considered; ++i) {
        ListeningNote note = notes[i];
        if (!std::isfinite(note.seconds) || note.seconds < 0.0 || note.seconds > ReferenceCuePair::MAX_CUE_SECONDS) {
            continue;
        }
        if (!seen.insert(note.id).second) continue;
        note.text = cutText(note.text, TEXT_LIMIT);
        out.push_back(std::move(note));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return out;
}

}  // namespace velmar::model
