// The import screen inside the main window's root, offscreen: its texts, the recent-sessions
// column, the card's two looks under a drag, every way in, and its layout at the launch and the
// smallest window sizes.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "document/session/recent_session_store.h"
#include "shell/home_views.h"
#include "support/offline_model.h"
#include "ui/home/recent_sessions_view.h"
#include "ui/kit/buttons.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_view.h"
#include "ui/main/import_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/tools/tool_window_store.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace import_screen_test {

class ImportScreenTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        recentPrefs = std::make_unique<QSettings>(dir.filePath("recent.ini"), QSettings::IniFormat);
        recent = std::make_unique<document::RecentSessionStore>(*recentPrefs);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        view.reset();
        store.reset();
        model.reset();
        recent.reset();
        ViewTest::TearDown();
    }
    ContentView& makeView(bool withStore = false) {
        if (withStore) {
            store = std::make_unique<tools::ToolWindowStore>(*model);
            store->setWindowFactory([this](tools::ToolWindow tool, tools::ToolWindowStore&) -> QWidget* {
                opened.push_back(tool);
                auto* window = new QWidget(nullptr, Qt::Window);
                window->setAttribute(Qt::WA_DeleteOnClose);
                return window;
            });
        }
        ContentView::Hooks hooks;
        hooks.recentSessions = recent.get();
        hooks.importActions.openAudio = [this] { calls.push_back("openAudio"); };
        hooks.importActions.openStems = [this] { calls.push_back("openStems"); };
        hooks.importActions.openSession = [this] { calls.push_back("openSession"); };
        hooks.importActions.resumeRecentSession = [this](const QUrl& url) {
            calls.push_back("resume " + url.toLocalFile().toStdString());
        };
        hooks.importActions.openSupportLink = [this] { calls.push_back("support"); };
        hooks.recentColumn = recentColumn;
        view = std::make_unique<ContentView>(*model, store.get(), false, ContentController::Actions{}, hooks);
        return *view;
    }
    // The Home list the shell gives the window; empty: the plain column.
    ImportScreen::RecentColumnFactory recentColumn;
    static std::vector<QString> texts(const QWidget& root) {
        std::vector<QString> all;
        for (const kit::TextLabel* label : root.findChildren<kit::TextLabel*>()) all.push_back(label->text());
        return all;
    }
    static bool has(const std::vector<QString>& all, const QString& text) {
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    void sendDrag(QWidget& target, bool enter) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/song.wav"))});
        if (enter) {
            QDragEnterEvent event(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&target, &event);
        } else {
            QDragLeaveEvent event;
            QApplication::sendEvent(&target, &event);
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<QSettings> recentPrefs;
    std::unique_ptr<document::RecentSessionStore> recent;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<tools::ToolWindowStore> store;
    std::unique_ptr<ContentView> view;
    std::vector<tools::ToolWindow> opened;
    std::vector<std::string> calls;
};

TEST_F(ImportScreenTest, EveryTextOfTheScreenShows) {
    ContentView& root = makeView();
    show(root, QSize(1280, 828));
    ImportScreen* screen = root.importScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->objectName(), QStringLiteral("importScreen"));
    EXPECT_TRUE(screen->isVisible());
    const std::vector<QString> all = texts(*screen);
    for (const char* text :
         {"Drop an audio file to begin",
          "Velmar analyzes loud musical sections, sets a restrained master, and plays automatically.", "Open",
          "Smart", "Export", "WAV  \u00b7  AIFF  \u00b7  FLAC  \u00b7  MP3  \u00b7  M4A", "Open \u00b7 Smart \u00b7 Export"}) {
        EXPECT_TRUE(has(all, QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(screen->browseChip()->title(), QStringLiteral("Browse for a file\u2026"));
    EXPECT_EQ(screen->browseChip()->kind(), kit::VelmarChipKind::primary);
    EXPECT_EQ(screen->stemsButton()->title(), QStringLiteral("Open Stems\u2026"));
    EXPECT_EQ(screen->sessionButton()->title(), QStringLiteral("Open Saved Session"));
    EXPECT_EQ(screen->albumButton()->title(), QStringLiteral("Album / Batch Master"));
    ASSERT_NE(kit::TipModifier::of(screen->stemsButton()), nullptr);
    EXPECT_EQ(kit::TipModifier::of(screen->stemsButton())->text(),
              QStringLiteral("Master from 2 to 12 stems instead of one finished file. Velmar sums them and masters "
                             "the sum, with a trim, EQ, compressor and repair tools on each stem."));
    EXPECT_TRUE(screen->supportLink()->text().startsWith(QStringLiteral("Enjoying Velmar?")));
    ASSERT_NE(kit::TipModifier::of(screen->supportLink()), nullptr);
    // The three step numbers sit in badges of one size, in order left to right.
    std::vector<QRect> badges;
    for (int n = 1; n <= 3; ++n) {
        const QWidget* step = screen->findChild<QWidget*>(QStringLiteral("importStep%1").arg(n));
        ASSERT_NE(step, nullptr) << n;
        badges.push_back(step->geometry());
    }
    EXPECT_LT(badges[0].right(), badges[1].left());
    EXPECT_LT(badges[1].right(), badges[2].left());
}

TEST_F(ImportScreenTest, TheRecentColumnShowsOnlyWithSomethingToResume) {
    ContentView& root = makeView();
    show(root, QSize(1280, 828));
    ImportScreen* screen = root.importScreen();
    // Nothing to resume: the card stands alone, centred.
    EXPECT_EQ(screen->recentColumn(), nullptr);
    const QRect card = screen->dropCard()->geometry();
    EXPECT_NEAR(card.center().x(), screen->width() / 2, 2);

    // Pinned only: the column shows, pinned first then the recent ones not pinned.
    const QUrl pinned = QUrl::fromLocalFile(QStringLiteral("/s/Pinned.velmar"));
    recent->setPinned({pinned});
    QApplication::processEvents();
    ASSERT_NE(screen->recentColumn(), nullptr);
    EXPECT_EQ(screen->recentColumn()->width(), 320);
    recent->setUrls({QUrl::fromLocalFile(QStringLiteral("/s/Later.velmar")), pinned});
    EXPECT_EQ(screen->recentList(),
              (std::vector<QUrl>{pinned, QUrl::fromLocalFile(QStringLiteral("/s/Later.velmar"))}));
    ASSERT_NE(screen->recentColumn(), nullptr);
    auto rows = screen->recentColumn()->findChildren<SecondaryImportButton*>();
    ASSERT_EQ(rows.size(), 2);
    rows[0]->click();
    EXPECT_EQ(calls, std::vector<std::string>{"resume /s/Pinned.velmar"});

    recent->setPinned({});
    recent->setUrls({});
    EXPECT_EQ(screen->recentColumn(), nullptr);
}

TEST_F(ImportScreenTest, TheHomeListTakesTheColumnAndKeepsItsSearchWhileTheListsChange) {
    recentColumn = shell::recentSessionsColumn();
    ContentView& root = makeView();
    show(root, QSize(1280, 828));
    ImportScreen* screen = root.importScreen();
    EXPECT_EQ(screen->recentColumn(), nullptr);
    const QUrl pinned = QUrl::fromLocalFile(QStringLiteral("/s/Final Mix.velmar"));
    recent->setPinned({pinned});
    QApplication::processEvents();
    auto* home = qobject_cast<home::RecentSessionsView*>(screen->recentColumn());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->width(), 320);
    home->setQuery(QStringLiteral("mix"));
    // Another session opened: the same list, its search kept, the new row in it.
    recent->note(QUrl::fromLocalFile(QStringLiteral("/s/Other Mix.velmar")));
    QApplication::processEvents();
    EXPECT_EQ(screen->recentColumn(), home);
    EXPECT_EQ(home->query(), QStringLiteral("mix"));
    ASSERT_EQ(home->rows().size(), 2u);
    home->rows()[0]->mainButton()->click();
    EXPECT_EQ(calls, std::vector<std::string>{"resume /s/Final Mix.velmar"});
    recent->setPinned({});
    recent->setUrls({});
    EXPECT_EQ(screen->recentColumn(), nullptr);
}

TEST_F(ImportScreenTest, ADragSwitchesTheCardsLookAndLeavingRestoresIt) {
    ContentView& root = makeView();
    show(root, QSize(1280, 828));
    ImportScreen* screen = root.importScreen();
    const ImportCardLook idle{0.08, QStringLiteral("arrow.down.circle"), 1.0, 1.0, false};
    const ImportCardLook targeted{0.16, QStringLiteral("waveform.badge.plus"), 1.1, 1.5, true};
    EXPECT_EQ(screen->cardLook(), idle);
    const QImage before = grab(*screen->dropCard(), QStringLiteral("idle"));
    sendDrag(root, true);
    EXPECT_TRUE(root.state().dropTargeted());
    EXPECT_EQ(screen->cardLook(), targeted);
    const QImage during = grab(*screen->dropCard(), QStringLiteral("targeted"));
    EXPECT_NE(before, during);
    sendDrag(root, false);
    EXPECT_FALSE(root.state().dropTargeted());
    EXPECT_EQ(screen->cardLook(), idle);
    EXPECT_EQ(grab(*screen->dropCard(), QStringLiteral("restored")), before);
}

TEST_F(ImportScreenTest, EveryWayInCallsItsOperation) {
    ContentView& root = makeView();
    show(root, QSize(1280, 828));
    ImportScreen* screen = root.importScreen();
    // The card's empty area (just inside its top-left corner) and the chip open the same panel.
    QWidget* card = screen->dropCard();
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(70, 60));
    screen->browseChip()->click();
    screen->stemsButton()->click();
    screen->sessionButton()->click();
    screen->supportLink()->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"openAudio", "openAudio", "openStems", "openSession", "support"}));
    // Without a tool-window registry the album opens as the window's sheet.
    EXPECT_FALSE(root.state().showingAlbum());
    screen->albumButton()->click();
    EXPECT_TRUE(root.state().showingAlbum());
}

TEST_F(ImportScreenTest, WithTheRegistryTheAlbumOpensInItsToolWindow) {
    ContentView& root = makeView(true);
    show(root, QSize(1280, 828));
    root.importScreen()->albumButton()->click();
    EXPECT_EQ(opened, std::vector<tools::ToolWindow>{tools::ToolWindow::album});
    EXPECT_FALSE(root.state().showingAlbum());
    store->closeAll();
}

TEST_F(ImportScreenTest, NothingIsClippedAtTheLaunchOrTheSmallestSize) {
    recent->setPinned({QUrl::fromLocalFile(QStringLiteral("/s/A.velmar"))});
    ContentView& root = makeView();
    for (const QSize size : {QSize(1280, 828), QSize(1080, 740)}) {
        show(root, size);
        ImportScreen* screen = root.importScreen();
        const QRect screenRect = screen->rect();
        const QRect card(screen->dropCard()->mapTo(screen, QPoint(0, 0)), screen->dropCard()->size());
        EXPECT_TRUE(screenRect.contains(card)) << size.width();
        ASSERT_NE(screen->recentColumn(), nullptr);
        const QRect column(screen->recentColumn()->mapTo(screen, QPoint(0, 0)), screen->recentColumn()->size());
        EXPECT_TRUE(screenRect.contains(column)) << size.width();
        EXPECT_FALSE(card.intersects(column)) << size.width();
        for (QWidget* child : screen->dropCard()->findChildren<QWidget*>()) {
            if (!child->isVisible()) continue;
            const QRect inCard(child->mapTo(screen->dropCard(), QPoint(0, 0)), child->size());
            EXPECT_TRUE(screen->dropCard()->rect().contains(inCard)) << child->objectName().toStdString();
        }
        // The support link sits 22 points above the bottom edge.
        const QRect link(screen->supportLink()->mapTo(screen, QPoint(0, 0)), screen->supportLink()->size());
        EXPECT_EQ(screenRect.bottom() - link.bottom(), 22) << size.width();
        EXPECT_LE(card.bottom(), link.top()) << size.width();
        grabOpaque(root, QStringLiteral("screen%1").arg(size.width()));
    }
}

}  // namespace import_screen_test
}  // namespace velmar::ui::main
