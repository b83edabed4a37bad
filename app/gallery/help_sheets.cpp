#include "help_sheets.h"

#include <QDir>

#include <memory>

#include "contact_sheet.h"
#include "ui/help/help_guide_view.h"

namespace velmar::gallery {

int helpSheetCount() { return 1; }

QStringList writeHelpSheets(const QString& folder) {
    QStringList written;
    WidgetSheet guide;
    guide.fileName = QStringLiteral("help-guide.png");
    guide.title = QStringLiteral("Velmar Guide, every section");
    for (ui::help::HelpSection section : ui::help::allHelpSections) {
        const auto title = ui::help::helpSectionInfo(section).title;
        guide.states.append(QString::fromUtf8(title.data(), qsizetype(title.size())));
    }
    guide.cell = QSize(ui::help::HelpGuideView::SHEET_WIDTH, ui::help::HelpGuideView::SHEET_HEIGHT);
    guide.build = [](const QString& state) -> std::unique_ptr<QWidget> {
        ui::help::HelpGuideView::Options options{QUrl(QStringLiteral("https://example.com/support")), [](const QUrl&) {}};
        auto view = std::make_unique<ui::help::HelpGuideView>(nullptr, std::nullopt, [] {}, options);
        for (ui::help::HelpSection section : ui::help::allHelpSections) {
            const auto title = ui::help::helpSectionInfo(section).title;
            if (state == QString::fromUtf8(title.data(), qsizetype(title.size()))) view->selectSection(section);
        }
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(guide), QDir(folder).filePath(guide.fileName))) written.append(guide.fileName);
    return written;
}

}  // namespace velmar::gallery
