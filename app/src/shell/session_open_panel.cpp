#include "shell/session_open_panel.h"

#include <QFileInfo>

#include "shell/qt_prompter.h"

namespace velmar::shell {

SessionOpenDialog::SessionOpenDialog(QWidget* parent, const QString& message, const QString& prompt)
    : QFileDialog(parent, message) {
    // The platform's own panel would browse into the package; Qt's lets us take it.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilter(QStringLiteral("Velmar Session (*.velmar *.VELMAR)"));
    setLabelText(QFileDialog::Accept, prompt);
    // A double-click on a package enters it: take it as the choice instead.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (!isVisible() || !isSessionPackage(folder)) return;
        chosen_ = QFileInfo(folder).absoluteFilePath();
        QDialog::accept();
    });
}

bool SessionOpenDialog::isSessionPackage(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.fileName().endsWith(QStringLiteral(".velmar"), Qt::CaseInsensitive);
}

void SessionOpenDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.size() == 1 && isSessionPackage(files.front())) {
        chosen_ = QFileInfo(files.front()).absoluteFilePath();
        QDialog::accept();
        return;
    }
    // A plain file (an older session) ends the panel through the dialog's own checks.
    const int before = result();
    QFileDialog::accept();
    if (result() == QDialog::Accepted && before != QDialog::Accepted && !selectedFiles().isEmpty()) {
        chosen_ = selectedFiles().front();
    }
}

std::optional<std::string> QtFilePanels::openSession(const OpenPanel& panel) {
    SessionOpenDialog dialog(parent_, QString::fromStdString(panel.message), QString::fromStdString(panel.prompt));
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen()) return std::nullopt;
    return dialog.chosen()->toStdString();
}

}  // namespace velmar::shell
