#include "shell/qt_prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace velmar::shell {

const std::vector<std::string>& audioFilePatterns() {
    static const std::vector<std::string> patterns = {"*.wav", "*.wave", "*.aif", "*.aiff", "*.aifc", "*.flac",
                                                      "*.ogg", "*.oga", "*.opus", "*.mp3", "*.m4a", "*.mp4",
                                                      "*.aac", "*.caf"};
    return patterns;
}

namespace {

QString qtPrompterText(const std::string& text) { return QString::fromStdString(text); }

QString qtPrompterAudioFilter() {
    QStringList patterns;
    for (const std::string& pattern : audioFilePatterns()) {
        patterns << QString::fromStdString(pattern) << QString::fromStdString(pattern).toUpper();
    }
    return QStringLiteral("Audio (%1)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

AlertBox makeAlertBox(const Alert& alert, QWidget* parent) {
    AlertBox made;
    made.box = std::make_unique<QMessageBox>(parent);
    QMessageBox& box = *made.box;
    switch (alert.style) {
    case Alert::Style::informational: box.setIcon(QMessageBox::Information); break;
    case Alert::Style::warning: box.setIcon(QMessageBox::Warning); break;
    case Alert::Style::critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setWindowTitle(QStringLiteral("Velmar"));
    // Alert texts carry file names, error descriptions and update notes from a server: shown as
    // written, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(qtPrompterText(alert.message));
    box.setInformativeText(qtPrompterText(alert.informative));
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
    std::vector<QAbstractButton*>& buttons = made.buttons;
    for (const std::string& title : alert.buttons) {
        buttons.push_back(box.addButton(qtPrompterText(title), QMessageBox::ActionRole));
    }
    if (alert.returnButton >= 0 && static_cast<size_t>(alert.returnButton) < buttons.size()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons[static_cast<size_t>(alert.returnButton)]));
    }
    // Escape answers "Cancel" where the alert has one, or the button the alert names.
    if (alert.escapeButton >= 0 && static_cast<size_t>(alert.escapeButton) < buttons.size()) {
        box.setEscapeButton(buttons[static_cast<size_t>(alert.escapeButton)]);
    } else if (!alert.buttons.empty() && alert.buttons.back() == "Cancel") {
        box.setEscapeButton(buttons.back());
    }
    if (!alert.choices.empty()) {
        made.choices = new QComboBox(&box);
        made.choices->setFixedSize(420, 28);
        for (const std::string& item : alert.choices) made.choices->addItem(qtPrompterText(item));
        // Under the informative text, in its column; the buttons move one row down.
        auto* grid = qobject_cast<QGridLayout*>(box.layout());
        QWidget* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        auto* buttonBox = box.findChild<QDialogButtonBox*>();
        const int textAt = grid && informative ? grid->indexOf(informative) : -1;
        const int buttonsAt = grid && buttonBox ? grid->indexOf(buttonBox) : -1;
        if (textAt >= 0 && buttonsAt >= 0) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(buttonsAt, &row, &column, &rows, &columns);
            int textRow = 0, textColumn = 0, textRows = 0, textColumns = 0;
            grid->getItemPosition(textAt, &textRow, &textColumn, &textRows, &textColumns);
            grid->removeWidget(buttonBox);
            grid->addWidget(made.choices, row, textColumn, 1, textColumns, Qt::AlignLeft);
            grid->addWidget(buttonBox, row + 1, column, rows, columns);
        } else if (grid) {
            grid->addWidget(made.choices, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return made;
}

int QtPrompter::ask(const Alert& alert) {
    int chosen = -1;
    return askChoosing(alert, chosen);
}

int QtPrompter::askChoosing(const Alert& alert, int& chosen) {
    AlertBox made = makeAlertBox(alert, parent_);
    made.box->exec();
    chosen = made.choices ? made.choices->currentIndex() : -1;
    const std::vector<QAbstractButton*>& buttons = made.buttons;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (made.box->clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    // Closed with Escape or the window's close button: the alert's escape button, else the last
    // (Cancel, where there is one).
    if (alert.escapeButton >= 0 && static_cast<size_t>(alert.escapeButton) < buttons.size()) return alert.escapeButton;
    return buttons.empty() ? -1 : static_cast<int>(buttons.size()) - 1;
}

void QtPrompter::beep() { QApplication::beep(); }

void QtPrompter::showAbout(const AboutInfo& about) {
    const QString html =
        QStringLiteral("<div style=\"text-align:center; line-height:140%\"><p><b>%1</b></p>"
                       "<p>Version %2 (%3)</p><p>%4</p><p>&nbsp;</p><p><a href=\"%5\">%6</a></p></div>")
            .arg(qtPrompterText(about.name).toHtmlEscaped(), qtPrompterText(about.version).toHtmlEscaped(),
                 qtPrompterText(about.build).toHtmlEscaped(), qtPrompterText(about.credits).toHtmlEscaped(),
                 qtPrompterText(about.siteAddress).toHtmlEscaped(), qtPrompterText(about.siteText).toHtmlEscaped());
    QMessageBox box(parent_);
    box.setWindowTitle(QStringLiteral("About %1").arg(qtPrompterText(about.name)));
    box.setTextFormat(Qt::RichText);
    box.setText(html);
    box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) label->setOpenExternalLinks(true);
    box.exec();
}

std::vector<std::string> QtFilePanels::openAudio(const OpenPanel& panel) {
    QFileDialog dialog(parent_, qtPrompterText(panel.message));
    dialog.setFileMode(panel.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(qtPrompterAudioFilter());
    dialog.setLabelText(QFileDialog::Accept, qtPrompterText(panel.prompt));
    if (!panel.suggestedName.empty()) dialog.selectFile(qtPrompterText(panel.suggestedName));
    std::vector<std::string> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdString());
    return chosen;
}

std::optional<std::string> QtFilePanels::saveSession(const SavePanel& panel) {
    QFileDialog dialog(parent_, qtPrompterText(panel.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Velmar Session (*.velmar)"));
    dialog.setDefaultSuffix(QStringLiteral("velmar"));
    dialog.setLabelText(QFileDialog::Accept, qtPrompterText(panel.prompt));
    dialog.selectFile(qtPrompterText(panel.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtFilePanels::saveExport(const ExportSavePanel& panel) {
    // A panel without a title of its own carries its message there.
    QFileDialog dialog(parent_, qtPrompterText(panel.title.empty() ? panel.message : panel.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList patterns;
    for (const std::string& pattern : panel.patterns) patterns.push_back(qtPrompterText(pattern));
    if (!patterns.isEmpty()) {
        dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
        // "*.wav" → "wav": a name typed without its extension gets it.
        const QString first = patterns.front();
        if (first.startsWith(QStringLiteral("*."))) dialog.setDefaultSuffix(first.mid(2));
    }
    if (!panel.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, qtPrompterText(panel.prompt));
    dialog.selectFile(qtPrompterText(panel.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtFilePanels::chooseFolder(const FolderPanel& panel) {
    QFileDialog dialog(parent_, qtPrompterText(panel.message));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!panel.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, qtPrompterText(panel.prompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtFilePanels::openRoomResponse(const OpenPanel& panel) {
    QFileDialog dialog(parent_, qtPrompterText(panel.message));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("WAV audio (*.wav *.wave *.WAV *.WAVE)"));
    if (!panel.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, qtPrompterText(panel.prompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> QtFilePanels::openHeadphoneProfile(const OpenPanel& panel) {
    QFileDialog dialog(parent_, qtPrompterText(panel.message));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Plain text (*.txt *.text *.TXT)"));
    if (!panel.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, qtPrompterText(panel.prompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace velmar::shell
