// The Home list: pinned sessions before the recent ones (each once), the rows before and after
// their summaries, the search over names at once and over sources once read (case and accents
// ignored), the summaries read from real session documents (stems, a missing stem, an empty stem
// list, a missing or textual "savedAt", a link, a document one byte over the limit), the pins at
// the limit, "Remove from Home", the list's height, and only the latest pass installed.
#include "ui/home/recent_sessions_view.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "document/session/recent_session_store.h"
#include "ui/kit/text.h"
#include "view_test.h"

namespace velmar::ui::home {
namespace recent_sessions_view_test {

class RecentSessionsViewTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        prefs = std::make_unique<QSettings>(folder.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
        store = std::make_unique<document::RecentSessionStore>(*prefs);
    }

    QUrl session(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name + QStringLiteral(".velmar"))); }

    // A package folder holding `document` as its session.json.
    QUrl package(const QString& name, const QByteArray& document) const {
        const QUrl url = session(name);
        QDir().mkpath(url.toLocalFile());
        QFile file(url.toLocalFile() + QStringLiteral("/session.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
        return url;
    }

    QString audio(const QString& name) const {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        return path;
    }

    // The view with its passes kept until the test runs them.
    std::unique_ptr<RecentSessionsView> makeView(std::vector<QUrl>* resumed = nullptr) {
        auto view = std::make_unique<RecentSessionsView>(
            *store, [resumed](const QUrl& url) {
                if (resumed) resumed->push_back(url);
            },
            nullptr, [this](std::function<void()> work) { passes.push_back(std::move(work)); });
        show(*view, QSize(RecentSessionsView::WIDTH, 600));
        return view;
    }
    // Runs the pass at `index` on this thread and delivers its result.
    void runPass(size_t index) {
        passes.at(index)();
        QCoreApplication::processEvents();
    }

    static std::vector<QString> names(const RecentSessionsView& view) {
        std::vector<QString> shown;
        for (const RecentSessionRow* row : view.rows()) shown.push_back(recentSessionName(row->url()));
        return shown;
    }

    QTemporaryDir folder;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::RecentSessionStore> store;
    std::vector<std::function<void()>> passes;
};

QByteArray songDocument(const QString& audioPath, double savedAt = 789000000.0) {
    return QByteArray("{\"audioPath\":\"") + audioPath.toUtf8() + "\",\"savedAt\":" + QByteArray::number(savedAt, 'f', 1) +
           ",\"otherKey\":[1,2]}";
}

TEST_F(RecentSessionsViewTest, PinnedSessionsComeFirstAndARecentOnePinnedIsListedOnce) {
    store->setPinned({session("P1"), session("P2"), session("P3")});
    store->setUrls({session("R1"), session("P2"), session("R2")});
    auto view = makeView();
    EXPECT_EQ(names(*view), (std::vector<QString>{"P1", "P2", "P3", "R1", "R2"}));
    // Before any summary: every row reads the session and offers to open it.
    for (const RecentSessionRow* row : view->rows()) {
        EXPECT_EQ(row->look().sourceLine, QStringLiteral("Reading session…"));
        EXPECT_EQ(row->look().statusLine, QStringLiteral("Open session"));
        EXPECT_EQ(row->look().icon, QStringLiteral("waveform"));
    }
    EXPECT_EQ(view->row(session("P2"))->look().pinSymbol, QStringLiteral("pin.fill"));
    EXPECT_EQ(view->row(session("R1"))->look().pinSymbol, QStringLiteral("pin"));
    EXPECT_EQ(view->row(session("R1"))->look().pinLabel, QStringLiteral("Pin R1"));
    // Four rows or more: the list stops growing at 330.
    EXPECT_EQ(view->list()->height(), 330);
}

TEST_F(RecentSessionsViewTest, TheSearchTrimsIgnoresCaseAndFindsSourcesOnceRead) {
    const QString song = audio(QStringLiteral("Café Song.wav"));
    store->setUrls({package(QStringLiteral("Final Mix"), songDocument(song)), session("Other")});
    auto view = makeView();
    for (const char* query : {" mix ", "MIX", "final"}) {
        view->setQuery(QString::fromUtf8(query));
        EXPECT_EQ(names(*view), std::vector<QString>{"Final Mix"}) << query;
    }
    // Only spaces: every session, and the clear button.
    view->setQuery(QStringLiteral("   "));
    EXPECT_EQ(view->rows().size(), 2u);
    EXPECT_TRUE(view->clearButton()->isVisibleTo(view.get()));
    // A source word finds nothing before the summaries arrive, then finds its session; accents
    // do not matter.
    view->setQuery(QStringLiteral("cafe song"));
    EXPECT_TRUE(view->rows().empty());
    ASSERT_EQ(passes.size(), 1u);
    runPass(0);
    EXPECT_EQ(names(*view), std::vector<QString>{"Final Mix"});
    view->setQuery(QStringLiteral("no such words"));
    EXPECT_TRUE(view->rows().empty());
    EXPECT_TRUE(view->emptyLabel()->isVisibleTo(view.get()));
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No matching sessions"));
    EXPECT_EQ(view->list()->height(), 102);
    view->clearButton()->click();
    EXPECT_EQ(view->query(), QString());
    EXPECT_EQ(view->rows().size(), 2u);
    EXPECT_EQ(view->list()->height(), 204);
}

TEST_F(RecentSessionsViewTest, SummariesComeFromTheSessionHeader) {
    const QString song = audio(QStringLiteral("Song.wav"));
    const QString kick = audio(QStringLiteral("Kick.wav"));
    const QString bass = audio(QStringLiteral("Bass.wav"));
    const QString keys = audio(QStringLiteral("Keys.wav"));
    const QString vox = audio(QStringLiteral("Vox.wav"));
    const QByteArray fourStems =
        "{\"audioPath\":\"" + song.toUtf8() + "\",\"savedAt\":789000000,\"stems\":[" + "{\"sourcePath\":\"" +
        kick.toUtf8() + "\",\"name\":\"Kick\"},{\"sourcePath\":\"" + bass.toUtf8() + "\",\"name\":\"Bass\"}," +
        "{\"sourcePath\":\"" + keys.toUtf8() + "\",\"name\":\"Keys\"},{\"sourcePath\":\"" + vox.toUtf8() +
        "\",\"name\":\"Vox\"}]}";
    const QByteArray missingStem = "{\"audioPath\":\"" + song.toUtf8() + "\",\"savedAt\":1,\"stems\":[" +
                                   "{\"sourcePath\":\"" + kick.toUtf8() + "\",\"name\":\"Kick\"},{\"sourcePath\":\"" +
                                   folder.filePath(QStringLiteral("Gone.wav")).toUtf8() + "\",\"name\":\"Gone\"}]}";
    struct Case {
        const char* name;
        QByteArray document;
        SessionHomeSummary expected;
    };
    const std::vector<Case> cases = {
        {"Song", songDocument(song, 789000000.5), {QStringLiteral("Song.wav"), model::Date{789000000.5}, false, false}},
        {"Four", fourStems, {QStringLiteral("4 stems"), model::Date{789000000}, false, false}},
        {"Missing", missingStem, {QStringLiteral("2 stems"), model::Date{1}, true, false}},
        {"EmptyStems", "{\"audioPath\":\"" + song.toUtf8() + "\",\"savedAt\":2,\"stems\":[]}",
         {QStringLiteral("Song.wav"), model::Date{2}, false, false}},
        {"NullStems", "{\"audioPath\":\"" + song.toUtf8() + "\",\"savedAt\":2,\"stems\":null}",
         {QStringLiteral("Song.wav"), model::Date{2}, false, false}},
        {"EmptyAudio", "{\"audioPath\":\"\",\"savedAt\":3}", {QString(), model::Date{3}, true, false}},
        {"NoSavedAt", "{\"audioPath\":\"" + song.toUtf8() + "\"}", SessionHomeSummary::unavailableSummary()},
        {"TextSavedAt", "{\"audioPath\":\"" + song.toUtf8() + "\",\"savedAt\":\"yesterday\"}",
         SessionHomeSummary::unavailableSummary()},
        {"StemWithoutName", "{\"audioPath\":\"a\",\"savedAt\":1,\"stems\":[{\"sourcePath\":\"a\"}]}",
         SessionHomeSummary::unavailableSummary()},
        {"NotJson", "{\"audioPath\":", SessionHomeSummary::unavailableSummary()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SessionHomeSummary::read(package(QString::fromUtf8(c.name), c.document)), c.expected) << c.name;
    }
    EXPECT_EQ(SessionHomeSummary::read(session("Nowhere")), SessionHomeSummary::unavailableSummary());
    // A single-file session of the older layout reads the same.
    const QString single = folder.filePath(QStringLiteral("Single.velmar"));
    {
        QFile file(single);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(songDocument(song, 5));
    }
    EXPECT_EQ(SessionHomeSummary::read(QUrl::fromLocalFile(single)),
              (SessionHomeSummary{QStringLiteral("Song.wav"), model::Date{5}, false, false}));
}

TEST_F(RecentSessionsViewTest, ALinkedOrOversizedDocumentIsUnavailable) {
    const QString song = audio(QStringLiteral("Song.wav"));
    // session.json as a link to a readable document.
    const QString real = folder.filePath(QStringLiteral("real.json"));
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(songDocument(song));
    }
    const QUrl linked = session(QStringLiteral("Linked"));
    QDir().mkpath(linked.toLocalFile());
    ASSERT_TRUE(QFile::link(real, linked.toLocalFile() + QStringLiteral("/session.json")));
    EXPECT_EQ(SessionHomeSummary::read(linked), SessionHomeSummary::unavailableSummary());
    // A document of exactly 16 MiB is read; one byte more is refused.
    QByteArray document = songDocument(song);
    QByteArray padded = document;
    padded.insert(padded.size() - 1, QByteArray(16777216 - document.size() - 8, ' '));
    padded.insert(padded.size() - 1, ",\"p\":0  ");
    ASSERT_EQ(padded.size(), 16777216);
    EXPECT_EQ(SessionHomeSummary::read(package(QStringLiteral("AtLimit"), padded)).source, QStringLiteral("Song.wav"));
    padded.insert(padded.size() - 1, " ");
    EXPECT_EQ(SessionHomeSummary::read(package(QStringLiteral("OverLimit"), padded)),
              SessionHomeSummary::unavailableSummary());
}

TEST_F(RecentSessionsViewTest, RowsShowTheirSummaryStates) {
    const QString song = audio(QStringLiteral("Song.wav"));
    const QUrl saved = package(QStringLiteral("Demo Mix"), songDocument(song));
    const QUrl missing = package(QStringLiteral("Lost"), songDocument(folder.filePath(QStringLiteral("Gone.wav"))));
    const QUrl broken = package(QStringLiteral("Broken"), "{}");
    store->setUrls({saved, missing, broken});
    std::vector<QUrl> resumed;
    auto view = makeView(&resumed);
    runPass(0);
    const RecentSessionRowLook& savedLook = view->row(saved)->look();
    EXPECT_EQ(savedLook.sourceLine, QStringLiteral("Song.wav"));
    EXPECT_TRUE(savedLook.statusLine.startsWith(QStringLiteral("Saved "))) << savedLook.statusLine.toStdString();
    EXPECT_EQ(savedLook.mainLabel, QStringLiteral("Resume Demo Mix"));
    EXPECT_EQ(savedLook.mainHelp, saved.toLocalFile());
    const RecentSessionRowLook& lost = view->row(missing)->look();
    EXPECT_EQ(lost.icon, QStringLiteral("folder.badge.questionmark"));
    EXPECT_EQ(lost.statusLine, QStringLiteral("Locate audio…"));
    EXPECT_TRUE(lost.statusAccent);
    EXPECT_EQ(lost.mainLabel, QStringLiteral("Locate audio for Lost"));
    EXPECT_EQ(lost.mainHelp, QStringLiteral("Open this session to locate the missing source audio."));
    const RecentSessionRowLook& unavailable = view->row(broken)->look();
    EXPECT_EQ(unavailable.sourceLine, QStringLiteral("Session unavailable"));
    EXPECT_EQ(unavailable.statusLine, QStringLiteral("Open session"));
    EXPECT_EQ(unavailable.icon, QStringLiteral("waveform"));
    // Locate audio and Resume alike resume the session.
    view->row(missing)->mainButton()->click();
    view->row(broken)->mainButton()->click();
    EXPECT_EQ(resumed, (std::vector<QUrl>{missing, broken}));
}

TEST_F(RecentSessionsViewTest, TenPinsDisableTheOtherPinsAndRemovalLeavesBothLists) {
    std::vector<QUrl> pins;
    for (int i = 0; i < 10; ++i) pins.push_back(session(QStringLiteral("Pin%1").arg(i)));
    store->setPinned(pins);
    store->setUrls({session("Loose"), pins[3]});
    auto view = makeView();
    EXPECT_FALSE(view->row(session("Loose"))->pinButton()->isEnabled());
    EXPECT_TRUE(view->row(pins[0])->pinButton()->isEnabled());
    EXPECT_EQ(view->row(pins[0])->look().pinLabel, QStringLiteral("Unpin Pin0"));
    view->row(pins[0])->pinButton()->click();
    EXPECT_EQ(store->pinned().size(), 9u);
    EXPECT_TRUE(view->row(session("Loose"))->pinButton()->isEnabled());
    // Removing a pinned session takes it out of both lists.
    view->row(pins[3])->removeFromHome();
    EXPECT_EQ(view->row(pins[3]), nullptr);
    EXPECT_TRUE(std::find(store->pinned().begin(), store->pinned().end(), pins[3]) == store->pinned().end());
    EXPECT_TRUE(std::find(store->urls().begin(), store->urls().end(), pins[3]) == store->urls().end());
}

TEST_F(RecentSessionsViewTest, OnlyTheLatestPassIsInstalled) {
    const QString song = audio(QStringLiteral("Song.wav"));
    const QUrl first = package(QStringLiteral("First"), songDocument(song));
    store->setUrls({first});
    auto view = makeView();
    ASSERT_EQ(passes.size(), 1u);
    // The list changes before the first pass has run: a second pass, the first cancelled.
    const QUrl second = package(QStringLiteral("Second"), songDocument(song));
    store->note(second);
    ASSERT_EQ(passes.size(), 2u);
    runPass(0);
    EXPECT_TRUE(view->summaries().empty());
    EXPECT_EQ(view->row(first)->look().sourceLine, QStringLiteral("Reading session…"));
    runPass(1);
    EXPECT_EQ(view->summaries().size(), 2u);
    EXPECT_EQ(view->row(first)->look().sourceLine, QStringLiteral("Song.wav"));
    // A change of the query starts no pass.
    view->setQuery(QStringLiteral("first"));
    EXPECT_EQ(passes.size(), 2u);
    // The view goes before its pass delivers: nothing is installed anywhere.
    store->note(first);
    ASSERT_EQ(passes.size(), 3u);
    view.reset();
    runPass(2);
}

TEST_F(RecentSessionsViewTest, SearchMatchingFoldsCaseAndAccentsOnly) {
    EXPECT_TRUE(homeSearchMatches(QStringLiteral("Final Mix Song.wav"), QStringLiteral("MIX")));
    EXPECT_TRUE(homeSearchMatches(QStringLiteral("Résumé 4 stems"), QStringLiteral("resume 4 STEMS")));
    EXPECT_FALSE(homeSearchMatches(QStringLiteral("Final Mix"), QStringLiteral("Mix2")));
    EXPECT_TRUE(homeSearchMatches(QStringLiteral("Session 4 stems"), QStringLiteral("4 stems")));
    EXPECT_FALSE(homeSearchMatches(QStringLiteral("Session 3 stems"), QStringLiteral("4 stems")));
}

}  // namespace recent_sessions_view_test
}  // namespace velmar::ui::home
