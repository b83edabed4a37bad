#pragma once
// Text lengths as the user sees them: a "character" of a limit is one user-perceived character
// (a grapheme cluster), so an accented letter written with a combining mark, or a flag, counts once.
#include <QString>

namespace velmar::model {

qsizetype graphemeCount(const QString& text);
// The first `count` user-perceived characters of `text` (all of it when it has fewer).
QString graphemePrefix(const QString& text, qsizetype count);

}  // namespace velmar::model
