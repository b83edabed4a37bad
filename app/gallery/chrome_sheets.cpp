#include "chrome_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "ui/main/main_window_state.h"
#include "ui/main/status_bar.h"
#include "ui/main/window_header.h"

namespace velmar::gallery {

namespace {

using namespace ui::main;

class ChromeSheetHeaderModel final : public WindowHeaderModel {
public:
    bool hasInput() const override { return loaded; }
    QString fileName() const override { return name; }
    QString documentBaseName() const override { return name; }
    bool isStemSession() const override { return stems; }
    bool hasSessionURL() const override { return url; }
    bool isSessionDirty() const override { return dirty; }
    bool isExporting() const override { return exporting; }
    bool studioWorkspaceVisible() const override { return studio; }
    AppearanceChoice appearance() const override { return AppearanceChoice::system; }
    void setAppearance(AppearanceChoice) override {}
    void renameStemSession(const QString&) override {}
    void openAudio() override {}
    void saveSession() override {}
    void showQuickFind() override {}
    void presentHelp() override {}
    void presentReview() override {}
    void showExportOptions() override {}
    bool loaded = true, stems = false, url = false, dirty = false, exporting = false, studio = true;
    QString name = QStringLiteral("Midnight Drive (final mix 3).wav");
};

class ChromeSheetStatusModel final : public StatusBarModel {
public:
    std::optional<QString> errorMessage() const override { return error; }
    std::optional<QString> liveEngineError() const override { return std::nullopt; }
    std::optional<QString> exportQualityWarning() const override { return warning; }
    bool hasActivityToast() const override { return false; }
    bool isWorking() const override { return working; }
    QString status() const override { return statusText; }
    bool hasInput() const override { return loaded; }
    std::optional<SongFormat> format() const override {
        return loaded ? std::optional<SongFormat>(SongFormat{44100, 2, 215.9}) : std::nullopt;
    }
    bool playingReference() const override { return false; }
    bool playingMastered() const override { return mastered; }
    bool masteredReady() const override { return true; }
    bool hasRenderedMaster() const override { return false; }
    std::optional<QString> error, warning;
    bool working = false, loaded = true, mastered = false;
    QString statusText = QStringLiteral("Drop a track to begin.");
};

// Holds a cell's models and state; its views go first, so no view outlives what it reads.
class ChromeSheetCell final : public QWidget {
public:
    ChromeSheetCell() {
        column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        settings = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<MainWindowState>(*settings, false);
    }
    ~ChromeSheetCell() override {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    }
    QVBoxLayout* column = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindowState> state;
    ChromeSheetHeaderModel header;
    ChromeSheetStatusModel status;
};

std::unique_ptr<QWidget> headerCell(const QString& which) {
    auto cell = std::make_unique<ChromeSheetCell>();
    ChromeSheetHeaderModel& model = cell->header;
    if (which == QStringLiteral("nothing loaded")) model.loaded = false;
    if (which == QStringLiteral("saved stems, Guided")) {
        model.stems = true;
        model.url = true;
        model.studio = false;
        model.name = QStringLiteral("Band Session");
    }
    if (which == QStringLiteral("unsaved, exporting")) {
        model.url = true;
        model.dirty = true;
        model.exporting = true;
    }
    cell->state->setWorkspaceModeRaw(model.studio ? QStringLiteral("Studio") : QStringLiteral("Guided"));
    cell->column->addWidget(new WindowHeader(model, *cell->state));
    auto* badge = new FileBadge;
    badge->setFileName(model.loaded ? std::optional<QString>(model.name) : std::nullopt);
    cell->column->addWidget(badge, 0, Qt::AlignLeft);
    if (which == QStringLiteral("unsaved, exporting"))
        cell->column->addWidget(new DetachedToolNotice(QStringLiteral("Repair Workbench"), {}, {}));
    cell->column->addStretch(1);
    return cell;
}

std::unique_ptr<QWidget> statusCell(const QString& which) {
    auto cell = std::make_unique<ChromeSheetCell>();
    ChromeSheetStatusModel& model = cell->status;
    if (which == QStringLiteral("resting")) model.loaded = false;
    if (which == QStringLiteral("working, live master")) {
        model.working = true;
        model.mastered = true;
        model.statusText = QStringLiteral("Rendering the master…");
    }
    if (which == QStringLiteral("export check"))
        model.warning = QStringLiteral("True peak reaches -0.4 dBTP, above the -1.0 dBTP ceiling.");
    if (which == QStringLiteral("error")) model.error = QStringLiteral("The file could not be read.");
    cell->column->setContentsMargins(0, 12, 0, 12);
    cell->column->addStretch(1);
    cell->column->addWidget(new StatusBar(model));
    return cell;
}

const std::vector<WidgetSheet>& chrome_sheets_list() {
    static const std::vector<WidgetSheet> sheets{
        {QStringLiteral("main-window-header.png"), QStringLiteral("Window header, file badge, detached notice"),
         QStringList{QStringLiteral("nothing loaded"), QStringLiteral("never saved"), QStringLiteral("saved stems, Guided"),
                     QStringLiteral("unsaved, exporting")},
         QSize(1080, 150), headerCell},
        {QStringLiteral("main-status-bar.png"), QStringLiteral("Status bar"),
         QStringList{QStringLiteral("resting"), QStringLiteral("working, live master"), QStringLiteral("export check"),
                     QStringLiteral("error")},
         QSize(1080, 72), statusCell},
    };
    return sheets;
}

}  // namespace

int chromeSheetCount() { return static_cast<int>(chrome_sheets_list().size()); }

QStringList writeChromeSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : chrome_sheets_list())
        if (renderWidgetSheet(sheet).save(QDir(folder).filePath(sheet.fileName), "PNG")) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
