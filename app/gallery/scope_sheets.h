#pragma once
// Contact sheets of the stereo scopes and activity cards: the band field (live, paused, no
// signal), the Clarity card in each of its states and the gain-reduction card's history states.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeScopeSheets(const QString& folder);
int scopeSheetCount();

}  // namespace velmar::gallery
