// Renaming one stem from its name field in the stems card.
#include <QFileInfo>
#include <QString>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "document/app_model.h"

namespace velmar::document {

namespace {

// A stem's name fits its row and the engine's report: at most this many characters as the
// user sees them (an accented letter written as two code points is one).
constexpr int STEM_NAME_LIMIT = 48;

QString stemRenameFirstCharacters(const QString& text, int limit) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit) return text.left(finder.position());
    }
    return text;
}

}  // namespace

void StemsJob::renameStem(size_t index, const std::string& text) {
    if (index >= stems_.size()) return;
    QString name = stemRenameFirstCharacters(QString::fromStdString(text).trimmed(), STEM_NAME_LIMIT);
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
