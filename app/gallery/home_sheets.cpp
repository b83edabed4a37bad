#include "home_sheets.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "document/session/recent_session_store.h"
#include "ui/history/change_history_view.h"
#include "ui/home/first_run_view.h"
#include "ui/home/quick_find.h"
#include "ui/home/recent_sessions_view.h"
#include "ui/main/import_analysis_sheet.h"

namespace velmar::gallery {

namespace {

model::PendingImport homeSheetsRequest(const QString& state) {
    model::PendingImport request;
    request.id = model::Uuid::random();
    if (state == QStringLiteral("five stems")) {
        request.kind = model::PendingImport::Kind::stems;
        for (const char* name : {"Drums", "Bass", "Keys", "Guitar", "Vocals"}) {
            request.urls.push_back(QUrl::fromLocalFile(QStringLiteral("/music/%1.wav").arg(QString::fromUtf8(name))));
        }
    } else if (state == QStringLiteral("a long name")) {
        request.urls.push_back(QUrl::fromLocalFile(
            QStringLiteral("/music/A Very Long Song Title Recorded Live At The Old Theatre On A Rainy Night Master "
                           "v12.wav")));
    } else {
        request.urls.push_back(QUrl::fromLocalFile(QStringLiteral("/music/Song Final Mix.wav")));
    }
    return request;
}

// The Home list over a store of its own, its summaries given at once.
class HomeSheetsRecentCell final : public QWidget {
public:
    explicit HomeSheetsRecentCell(const QString& state) {
        preferences_ = std::make_unique<QSettings>(scratch_.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        store_ = std::make_unique<document::RecentSessionStore>(*preferences_);
        const auto url = [](const char* name) {
            return QUrl::fromLocalFile(QStringLiteral("/home/user/Sessions/%1.velmar").arg(QString::fromUtf8(name)));
        };
        store_->setPinned({url("Night Drive"), url("Final Mix")});
        store_->setUrls({url("Demo Mix"), url("Final Mix"), url("Old Band Take")});
        const bool read = state != QStringLiteral("reading");
        ui::home::RecentSessionsView::Reader reader = [](const QUrl& session) {
            const QString name = ui::home::recentSessionName(session);
            if (name == QStringLiteral("Night Drive")) {
                return ui::home::SessionHomeSummary{QStringLiteral("4 stems"), model::Date{788000000}, false, false};
            }
            if (name == QStringLiteral("Final Mix")) {
                return ui::home::SessionHomeSummary{QStringLiteral("Final Mix.wav"), model::Date{789000000}, true,
                                                    false};
            }
            if (name == QStringLiteral("Old Band Take")) return ui::home::SessionHomeSummary::unavailableSummary();
            return ui::home::SessionHomeSummary{QStringLiteral("Demo.wav"), model::Date{787000000}, false, false};
        };
        std::vector<std::function<void()>>* held = &held_;
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        view_ = new ui::home::RecentSessionsView(
            *store_, [](const QUrl&) {}, this, [held](std::function<void()> work) { held->push_back(std::move(work)); },
            reader);
        column->addWidget(view_, 0, Qt::AlignTop);
        column->addStretch(1);
        if (read) {
            for (auto& work : held_) work();
            QCoreApplication::processEvents();
        }
        if (state == QStringLiteral("no match")) view_->setQuery(QStringLiteral("orchestra"));
    }

private:
    QTemporaryDir scratch_;
    std::unique_ptr<QSettings> preferences_;
    std::unique_ptr<document::RecentSessionStore> store_;
    std::vector<std::function<void()>> held_;
    ui::home::RecentSessionsView* view_ = nullptr;
};

// A history as the gallery shows it.
class HomeSheetsHistory final : public ui::history::ChangeHistoryModel {
public:
    explicit HomeSheetsHistory(const QString& state) {
        if (state == QStringLiteral("start")) return;
        model::MasteringState first;
        model::MasteringState second = first;
        second.selectedPresetID = "warm";
        model::MasteringState third = second;
        third.inputGainDB += 1.5;
        third.trimStart += 0.4;
        model::MasteringState fourth = third;
        fourth.compression += 0.2;
        undo_ = {first};
        current_ = second;
        redo_ = {fourth, third};
        busy_ = state == QStringLiteral("exporting");
    }
    std::vector<model::MasteringState> undoStack() const override { return undo_; }
    std::vector<model::MasteringState> redoStack() const override { return redo_; }
    model::MasteringState currentMasteringState() const override { return current_; }
    bool historyBusy() const override { return busy_; }
    void moveToHistoryStep(int64_t) override {}
    void closeHistoryWindow() override {}
    void showVersions() override {}
    void observe(QObject*, std::function<void()>) override {}

private:
    std::vector<model::MasteringState> undo_;
    std::vector<model::MasteringState> redo_;
    model::MasteringState current_;
    bool busy_ = false;
};

class HomeSheetsHistoryCell final : public QWidget {
public:
    explicit HomeSheetsHistoryCell(const QString& state) : history_(state) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ui::history::ChangeHistoryView(history_, this));
    }

private:
    HomeSheetsHistory history_;
};

std::vector<WidgetSheet> homeSheets() {
    std::vector<WidgetSheet> sheets;
    sheets.push_back({QStringLiteral("home-import-question.png"), QStringLiteral("Import question"),
                      {QStringLiteral("a track"), QStringLiteral("five stems"), QStringLiteral("a long name")},
                      QSize(430, 400), [](const QString& state) -> std::unique_ptr<QWidget> {
                          return std::make_unique<ui::main::ImportAnalysisSheet>(homeSheetsRequest(state),
                                                                                 [](bool) {}, [] {});
                      }});
    sheets.push_back({QStringLiteral("home-recent-sessions.png"), QStringLiteral("Home list"),
                      {QStringLiteral("reading"), QStringLiteral("summaries"), QStringLiteral("no match")},
                      QSize(352, 620), [](const QString& state) -> std::unique_ptr<QWidget> {
                          return std::make_unique<HomeSheetsRecentCell>(state);
                      }});
    sheets.push_back({QStringLiteral("home-quick-find.png"), QStringLiteral("Quick Find"),
                      {QStringLiteral("every destination"), QStringLiteral("bass, second selected"),
                       QStringLiteral("no match")},
                      QSize(540, 560), [](const QString& state) -> std::unique_ptr<QWidget> {
                          auto view = std::make_unique<ui::home::QuickFindView>([](ui::home::QuickFindDestination) {},
                                                                                [] {});
                          if (state == QStringLiteral("bass, second selected")) {
                              view->setQuery(QStringLiteral("bass"));
                              view->move(1);
                          }
                          if (state == QStringLiteral("no match")) view->setQuery(QStringLiteral("orchestra"));
                          return view;
                      }});
    sheets.push_back({QStringLiteral("home-first-run.png"), QStringLiteral("First-run introduction"),
                      {QStringLiteral("page 1"), QStringLiteral("page 2"), QStringLiteral("page 4")}, QSize(520, 420),
                      [](const QString& state) -> std::unique_ptr<QWidget> {
                          auto view = std::make_unique<ui::home::FirstRunView>([] {});
                          const int advances = state == QStringLiteral("page 4") ? 3
                                               : state == QStringLiteral("page 2") ? 1
                                                                                   : 0;
                          for (int i = 0; i < advances; ++i) view->advance();
                          return view;
                      }});
    sheets.push_back({QStringLiteral("history-change-history.png"), QStringLiteral("Change History"),
                      {QStringLiteral("start"), QStringLiteral("three edits, two undos"), QStringLiteral("exporting")},
                      QSize(760, 600), [](const QString& state) -> std::unique_ptr<QWidget> {
                          return std::make_unique<HomeSheetsHistoryCell>(state);
                      }});
    return sheets;
}

}  // namespace

int homeSheetCount() { return 5; }

QStringList writeHomeSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : homeSheets()) {
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
