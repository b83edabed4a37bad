// The recent and pinned sessions: order, limits, which locations count and as what, both
// preference keys, and what a later launch reads back from the preferences file.
#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/session/recent_session_store.h"

namespace velmar::document {
namespace recent_session_store_test {

QUrl file(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

std::vector<std::string> paths(const std::vector<QUrl>& urls) {
    std::vector<std::string> result;
    for (const QUrl& url : urls) result.push_back(url.toLocalFile().toStdString());
    return result;
}

QStringList stored(QSettings& prefs, const char* key) { return prefs.value(QString::fromLatin1(key)).toStringList(); }

class RecentSessionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }
    // What the next launch reads: the preferences written to disk and read by a fresh store.
    std::unique_ptr<RecentSessionStore> relaunched() {
        prefs->sync();
        next = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        return std::make_unique<RecentSessionStore>(*next);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<QSettings> next;
};

TEST_F(RecentSessionStoreTest, NotingTheSameSessionTwiceKeepsOneEntryAtTheFront) {
    RecentSessionStore store(*prefs);
    QSignalSpy changed(&store, &RecentSessionStore::urlsChanged);
    store.note(file("/s/A.velmar"));
    store.note(file("/s/B.velmar"));
    store.note(file("/s/A.velmar"));
    EXPECT_EQ(paths(store.urls()), (std::vector<std::string>{"/s/A.velmar", "/s/B.velmar"}));
    EXPECT_EQ(stored(*prefs, RecentSessionStore::RECENT_KEY), (QStringList{"/s/A.velmar", "/s/B.velmar"}));
    EXPECT_EQ(changed.count(), 3);
    store.note(file("/s/A.velmar"));  // already first: the list is the same, nobody is told
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(store.pinned().empty());
}

TEST_F(RecentSessionStoreTest, AnEleventhSessionDropsTheOldest) {
    RecentSessionStore store(*prefs);
    std::vector<std::string> expected;
    for (int i = 1; i <= 11; ++i) {
        store.note(file("/s/" + std::to_string(i) + ".velmar"));
        expected.insert(expected.begin(), "/s/" + std::to_string(i) + ".velmar");
    }
    expected.pop_back();  // "/s/1.velmar", the least recent
    EXPECT_EQ(paths(store.urls()), expected);
    EXPECT_EQ(stored(*prefs, RecentSessionStore::RECENT_KEY).size(), 10);
}

TEST_F(RecentSessionStoreTest, OnlySessionFilesCountAndDotSegmentsAreResolved) {
    RecentSessionStore store(*prefs);
    for (const QUrl& refused : {file("/s/song.wav"), file("/s/velmar"), file("/s/notes.velmar.txt"),
                                QUrl(QStringLiteral("https://example.org/s/A.velmar")), QUrl()}) {
        store.note(refused);
        store.togglePin(refused);
        EXPECT_TRUE(store.urls().empty()) << refused.toString().toStdString();
        EXPECT_TRUE(store.pinned().empty());
    }
    // Nothing qualified, so nothing was written.
    EXPECT_FALSE(prefs->contains(RecentSessionStore::RECENT_KEY));
    EXPECT_FALSE(prefs->contains(RecentSessionStore::PINNED_KEY));

    store.note(file("/s/Loud.VELMAR"));
    store.note(file("/s/mixes/../B.velmar"));
    store.note(file("/s/./B.velmar/"));
    EXPECT_EQ(paths(store.urls()), (std::vector<std::string>{"/s/B.velmar", "/s/Loud.VELMAR"}));
    store.remove(file("/s/x/../Loud.VELMAR"));
    EXPECT_EQ(paths(store.urls()), std::vector<std::string>{"/s/B.velmar"});
}

TEST_F(RecentSessionStoreTest, PinsAreNewestFirstAndAnEleventhDropsTheOldest) {
    RecentSessionStore store(*prefs);
    store.togglePin(file("/s/A.velmar"));
    store.togglePin(file("/s/B.velmar"));
    EXPECT_EQ(paths(store.pinned()), (std::vector<std::string>{"/s/B.velmar", "/s/A.velmar"}));
    store.togglePin(file("/s/A.velmar"));
    store.togglePin(file("/s/A.velmar"));  // twice: back, but now first
    EXPECT_EQ(paths(store.pinned()), (std::vector<std::string>{"/s/A.velmar", "/s/B.velmar"}));
    store.togglePin(file("/s/B.velmar"));
    EXPECT_EQ(paths(store.pinned()), std::vector<std::string>{"/s/A.velmar"});
    for (int i = 1; i <= 10; ++i) store.togglePin(file("/p/" + std::to_string(i) + ".velmar"));
    EXPECT_EQ(store.pinned().size(), 10u);
    EXPECT_EQ(paths(store.pinned()).front(), "/p/10.velmar");
    EXPECT_EQ(paths(store.pinned()).back(), "/p/1.velmar");  // "/s/A.velmar" fell off
    EXPECT_EQ(stored(*prefs, RecentSessionStore::PINNED_KEY).size(), 10);
    EXPECT_TRUE(store.urls().empty());
    EXPECT_FALSE(prefs->contains(RecentSessionStore::RECENT_KEY));
}

TEST_F(RecentSessionStoreTest, RemovingTakesASessionOutOfBothListsAndRewritesBothKeys) {
    RecentSessionStore store(*prefs);
    store.note(file("/s/A.velmar"));
    store.note(file("/s/B.velmar"));
    store.togglePin(file("/s/A.velmar"));
    store.remove(file("/s/A.velmar"));
    EXPECT_EQ(paths(store.urls()), std::vector<std::string>{"/s/B.velmar"});
    EXPECT_TRUE(store.pinned().empty());
    EXPECT_EQ(stored(*prefs, RecentSessionStore::RECENT_KEY), QStringList{"/s/B.velmar"});
    EXPECT_TRUE(stored(*prefs, RecentSessionStore::PINNED_KEY).isEmpty());

    // In neither list: both keys are still written, unchanged.
    QSettings fresh(dir.filePath("fresh.ini"), QSettings::IniFormat);
    RecentSessionStore empty(fresh);
    empty.remove(file("/s/C.wav"));
    EXPECT_TRUE(fresh.contains(RecentSessionStore::RECENT_KEY));
    EXPECT_TRUE(fresh.contains(RecentSessionStore::PINNED_KEY));
}

TEST_F(RecentSessionStoreTest, TheNextLaunchReadsBothListsBack) {
    {
        RecentSessionStore store(*prefs);
        store.note(file("/s/Only.velmar"));  // a single entry, the form the file keeps differently
        store.togglePin(file("/s/P1.velmar"));
        store.togglePin(file("/s/P2.velmar"));
    }
    auto again = relaunched();
    EXPECT_EQ(paths(again->urls()), std::vector<std::string>{"/s/Only.velmar"});
    EXPECT_EQ(paths(again->pinned()), (std::vector<std::string>{"/s/P2.velmar", "/s/P1.velmar"}));
    // Emptied lists read back empty.
    again->remove(file("/s/Only.velmar"));
    again->togglePin(file("/s/P1.velmar"));
    again->togglePin(file("/s/P2.velmar"));
    next->sync();
    QSettings last(dir.filePath("prefs.ini"), QSettings::IniFormat);
    RecentSessionStore third(last);
    EXPECT_TRUE(third.urls().empty());
    EXPECT_TRUE(third.pinned().empty());
}

TEST_F(RecentSessionStoreTest, StoredValuesThatAreNotSessionListsLoadEmptyAndAreKeptAside) {
    prefs->setValue(RecentSessionStore::RECENT_KEY, 42);
    prefs->setValue(RecentSessionStore::PINNED_KEY,
                    QStringList{"/s/song.wav", "/s/A.velmar", "relative/B.velmar", "/s/x/../A.velmar", "/s/C.Velmar"});
    RecentSessionStore store(*prefs);
    EXPECT_TRUE(store.urls().empty());
    EXPECT_EQ(paths(store.pinned()), (std::vector<std::string>{"/s/A.velmar", "/s/C.Velmar"}));
    store.note(file("/s/New.velmar"));
    EXPECT_EQ(prefs->value(RecentSessionStore::RECENT_UNREADABLE_KEY).toInt(), 42);
    EXPECT_EQ(stored(*prefs, RecentSessionStore::RECENT_KEY), QStringList{"/s/New.velmar"});

    QSettings mapped(dir.filePath("mapped.ini"), QSettings::IniFormat);
    mapped.setValue(RecentSessionStore::RECENT_KEY, QVariantMap{{"a", "/s/A.velmar"}});
    mapped.setValue(RecentSessionStore::PINNED_KEY, QVariantList{QString("/s/A.velmar"), 3});
    RecentSessionStore odd(mapped);
    EXPECT_TRUE(odd.urls().empty());
    EXPECT_TRUE(odd.pinned().empty());
}

}  // namespace recent_session_store_test
}  // namespace velmar::document
