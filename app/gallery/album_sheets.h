#pragma once
// The Album / Batch Master window in the stages of a job (empty, planned, running, done) and the
// trim and fade editor of one track.
#include <QString>
#include <QStringList>

namespace velmar::gallery {

QStringList writeAlbumSheets(const QString& folder);
int albumSheetCount();

}  // namespace velmar::gallery
