#include "model/documents/listening_note.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <QString>

#include "model/processing/reference_match.h"

namespace velmar::model {
namespace {

// A note's text keeps at most this many characters.
constexpr std::size_t LISTENING_NOTE_TEXT_LIMIT = 500;

}  // namespace

std::vector<ListeningNote> ListeningNote::sanitized(const std::vector<ListeningNote>& notes) {
    std::vector<ListeningNote> out;
    std::set<Uuid> seen;
    for (ListeningNote note : notes) {
        if (!std::isfinite(note.seconds) || note.seconds < 0.0 || note.seconds > ReferenceCuePair::MAX_CUE_SECONDS) {
            continue;
        }
        if (!seen.insert(note.id).second) continue;
        const std::u32string codePoints = QString::fromStdString(note.text).toStdU32String();
        if (codePoints.size() > LISTENING_NOTE_TEXT_LIMIT) {
            note.text = QString::fromStdU32String(codePoints.substr(0, LISTENING_NOTE_TEXT_LIMIT)).toStdString();
        }
        out.push_back(std::move(note));
        if (out.size() == MAX_NOTES) break;
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return out;
}

}  // namespace velmar::model
