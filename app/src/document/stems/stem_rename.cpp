// Renaming one stem from its name field in the stems card.
#include <QFileInfo>
#include <QString>
#include <QUrl>

#include "document/app_model.h"

namespace velmar::document {

void StemsJob::renameStem(size_t index, const std::string& text) {
    if (index >= stems_.size()) return;
    QString name = QString::fromStdString(text).trimmed();
    if (name.isEmpty()) {
        // The original file names the stem (a repaired stem plays a working copy).
        const model::Stem& stem = stems_[index];
        const QUrl& source = stem.sourceURL.isEmpty() ? stem.url : stem.sourceURL;
        name = QFileInfo(source.isLocalFile() ? source.toLocalFile() : source.path()).completeBaseName();
    }
    const std::string chosen = name.toStdString();
    if (stems_[index].name == chosen) return;
    checkpoint();
    modifyStems([index, &chosen](std::vector<model::Stem>& stems) { stems[index].name = chosen; });
    updateSessionDirtyState();
}

}  // namespace velmar::document
