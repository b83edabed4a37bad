// Opening session files: the size cap with its exact boundary, symbolic links and other
// non-regular files refused with the exact messages, package and single-file layouts, plain
// companion names, and the pending-import texts.
#include "model/documents/session_files.h"

#include <string>

#include <unistd.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "model/documents/pending_import.h"

namespace velmar::model {
namespace session_files_test {

class SessionFilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    void write(const QString& name, const QByteArray& data) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }

    static SessionLoadError::Kind loadErrorOf(const QString& p) {
        try {
            readSessionData(p);
        } catch (const SessionLoadError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no SessionLoadError for " << p.toStdString();
        return SessionLoadError::Kind::userCancelled;
    }

    QTemporaryDir dir_;
};

TEST_F(SessionFilesTest, DocumentOfExactlyTheLimitReadsAndOneByteMoreIsTooLarge) {
    write("limit.json", QByteArray(SESSION_DOCUMENT_LIMIT, ' '));
    EXPECT_EQ(readSessionData(path("limit.json")).size(), 16777216);

    write("over.json", QByteArray(16777217, ' '));
    EXPECT_EQ(loadErrorOf(path("over.json")), SessionLoadError::Kind::documentTooLarge);
    try {
        readSessionData(path("over.json"));
    } catch (const SessionLoadError& error) {
        EXPECT_STREQ(error.what(), "This Velmar session is too large to open safely.");
    }
}

TEST_F(SessionFilesTest, SymbolicLinkAndNonRegularFilesAreUnsafe) {
    write("real.json", "{}");
    ASSERT_EQ(::symlink(QFile::encodeName(path("real.json")).constData(),
                        QFile::encodeName(path("link.json")).constData()),
              0);
    EXPECT_EQ(loadErrorOf(path("link.json")), SessionLoadError::Kind::unsafeDocument);
    try {
        readSessionData(path("link.json"));
    } catch (const SessionLoadError& error) {
        EXPECT_STREQ(error.what(), "This Velmar session is not a safe regular document.");
        EXPECT_EQ(SessionLoadError::message(error.kind()), "This Velmar session is not a safe regular document.");
    }

    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.json")).constData(), 0600), 0);
    EXPECT_EQ(loadErrorOf(path("fifo.json")), SessionLoadError::Kind::unsafeDocument);

    // Inside a package: session.json itself a link is refused too.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Linked.velmar"));
    ASSERT_EQ(::symlink(QFile::encodeName(path("real.json")).constData(),
                        QFile::encodeName(path("Linked.velmar/session.json")).constData()),
              0);
    EXPECT_EQ(loadErrorOf(path("Linked.velmar")), SessionLoadError::Kind::unsafeDocument);
    EXPECT_TRUE(SessionLoadError::message(SessionLoadError::Kind::userCancelled).empty());
}

TEST_F(SessionFilesTest, PackageReadsItsSessionJsonAndTheSingleFileReadsItself) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Song.velmar"));
    write("Song.velmar/session.json", R"({"version":5})");
    EXPECT_EQ(readSessionData(path("Song.velmar")), QByteArray(R"({"version":5})"));
    write("Legacy.velmar", R"({"version":4})");
    EXPECT_EQ(readSessionData(path("Legacy.velmar")), QByteArray(R"({"version":4})"));

    ASSERT_TRUE(QDir(dir_.path()).mkdir("Empty.velmar"));
    try {
        readSessionData(path("Empty.velmar"));
        ADD_FAILURE() << "a package without session.json read";
    } catch (const SecureReadError& error) {
        EXPECT_EQ(error.kind(), SecureReadError::Kind::unreadable);
        EXPECT_NE(std::string(error.what()).find("session.json"), std::string::npos);
    }
}

TEST_F(SessionFilesTest, SecureReadHonoursItsOwnLimit) {
    write("profile.json", QByteArray(200001, 'x'));
    EXPECT_THROW(
        {
            try {
                secureReadFile(path("profile.json"), 200000);
            } catch (const SecureReadError& error) {
                EXPECT_EQ(error.kind(), SecureReadError::Kind::tooLarge);
                throw;
            }
        },
        SecureReadError);
    EXPECT_EQ(secureReadFile(path("profile.json"), 200001).size(), 200001);
}

TEST(CompanionNames, OnlyPlainNamesInsideThePackage) {
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"repaired.wav", true},        {"noise-profile.json", true}, {"stem-eq-1.wav", true},
        {"..repaired.wav", true},      {"", false},                  {".", false},
        {"..", false},                 {"../x", false},              {"Audio/x.wav", false},
        {"/etc/passwd", false},        {"x/", false},                {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPlainCompanionName(c.name), c.plain) << c.name;
}

TEST(PendingImport, TitlesAndSubjects) {
    PendingImport track{Uuid::random(), {}, PendingImport::Kind::track};
    EXPECT_EQ(track.title(), "Analyze this track?");
    EXPECT_EQ(track.subject(), "this track");
    track.urls = {QUrl::fromLocalFile("/music/My Song.wav"), QUrl::fromLocalFile("/music/b.wav")};
    EXPECT_EQ(track.subject(), "My Song.wav");

    PendingImport stems{Uuid::random(), {QUrl::fromLocalFile("/a.wav"), QUrl::fromLocalFile("/b.wav"),
                                         QUrl::fromLocalFile("/c.wav")},
                        PendingImport::Kind::stems};
    EXPECT_EQ(stems.title(), "Analyze these 3 stems?");
    EXPECT_EQ(stems.subject(), "3 stems");

    PendingImport same = stems;
    EXPECT_EQ(same, stems);
    same.kind = PendingImport::Kind::track;
    EXPECT_NE(same, stems);
}

}  // namespace
}  // namespace velmar::model
