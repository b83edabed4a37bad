// The session package on disk: the bounded link-refusing read (caps, links, folders, pipes, a
// file growing past its cap, names refused before the disk is touched), the staged writer
// (new path, over a package, over a legacy file, refusals that leave the target as it was,
// injected failures at every step, a folder the user may not write to), the media collector and
// the removal of legacy side files.
#include "core/process_owner.h"
#include "model/documents/secure_file_read.h"
#include "model/documents/session_files.h"
#include "model/documents/session_package.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmar::model {
namespace session_package_test {

class SessionPackageTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

    void write(const std::string& name, const std::string& bytes) const {
        QFile file(QString::fromStdString(path(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
        ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
    }
    void mkdir(const std::string& name) const { ASSERT_EQ(::mkdir(path(name).c_str(), 0755), 0) << name; }
    void link(const std::string& target, const std::string& name) const {
        ASSERT_EQ(::symlink(target.c_str(), path(name).c_str()), 0) << name;
    }
    static std::string contents(const std::string& file) {
        QFile f(QString::fromStdString(file));
        if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
        return f.readAll().toStdString();
    }
    // Names in a folder (dot files included), sorted.
    static std::set<std::string> entries(const std::string& folder) {
        std::set<std::string> out;
        for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            out.insert(name.toStdString());
        }
        return out;
    }
    bool stagingLeft() const {
        for (const std::string& name : entries(dir_.path().toStdString())) {
            if (name.rfind(".velmar-save-", 0) == 0) return true;
        }
        return false;
    }
    // An existing package: "old document", one media file and a stray file of the user's.
    void makeOldPackage(const std::string& name) const {
        mkdir(name);
        mkdir(name + "/Audio");
        write(name + "/session.json", "old document");
        write(name + "/Audio/old.wav", "old audio");
        write(name + "/notes.txt", "mine");
    }
    static SessionWriteError::Kind kindOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const SessionWriteError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no SessionWriteError";
        return SessionWriteError::Kind::io;
    }

    QTemporaryDir dir_;
};

// ---- SecureFileRead ----

SecureFileRead::Failure failureOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const SecureFileRead::Error& error) {
        return error.failure();
    }
    ADD_FAILURE() << "the read succeeded";
    return SecureFileRead::Failure::tooLarge;
}

TEST_F(SessionPackageTest, SecureReadCapsAreExact) {
    write("empty", "");
    write("one", "x");
    write("ten", "0123456789");
    EXPECT_EQ(SecureFileRead::read(path("empty"), 0), QByteArray());
    EXPECT_EQ(failureOf([&] { SecureFileRead::read(path("one"), 0); }), SecureFileRead::Failure::tooLarge);
    EXPECT_EQ(SecureFileRead::read(path("ten"), 10), QByteArray("0123456789"));
    EXPECT_EQ(SecureFileRead::read("ten", dir_.path().toStdString(), 10), QByteArray("0123456789"));
    EXPECT_EQ(failureOf([&] { SecureFileRead::read(path("ten"), 9); }), SecureFileRead::Failure::tooLarge);
    EXPECT_EQ(failureOf([&] { SecureFileRead::read("ten", dir_.path().toStdString(), 9); }),
              SecureFileRead::Failure::tooLarge);
    // Caps that no read can honour.
    EXPECT_EQ(failureOf([&] { SecureFileRead::read(path("ten"), -1); }), SecureFileRead::Failure::unsafeFile);
    EXPECT_EQ(failureOf([&] { SecureFileRead::read(path("ten"), std::numeric_limits<std::int64_t>::max()); }),
              SecureFileRead::Failure::unsafeFile);
}

TEST_F(SessionPackageTest, SecureReadRefusesLinksFoldersPipesAndMissingFiles) {
    write("real", "data");
    link(path("real"), "link");
    mkdir("folder");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    const std::string folder = dir_.path().toStdString();
    for (const std::string name : {"link", "folder", "pipe", "missing"}) {
        EXPECT_EQ(failureOf([&] { SecureFileRead::read(path(name), 100); }), SecureFileRead::Failure::unsafeFile) << name;
        EXPECT_EQ(failureOf([&] { SecureFileRead::read(name, folder, 100); }), SecureFileRead::Failure::unsafeFile) << name;
    }
    // The folder itself given through a link is refused too.
    link(folder, "folderLink");
    EXPECT_EQ(failureOf([&] { SecureFileRead::read("real", path("folderLink"), 100); }),
              SecureFileRead::Failure::unsafeFile);
    EXPECT_EQ(failureOf([&] { SecureFileRead::read(std::string("real"), 100); }), SecureFileRead::Failure::unsafeFile);
}

TEST_F(SessionPackageTest, SecureReadCatchesAFileLongerThanItsReportedSize) {
    // The kernel reports size 0 for this file, yet it holds far more than 16 bytes: the read
    // itself must stop at the cap, as for a file that grows after its size was checked.
    EXPECT_EQ(failureOf([] { SecureFileRead::read("/proc/self/status", 16); }), SecureFileRead::Failure::tooLarge);
}

TEST_F(SessionPackageTest, UnsafeNamesAreRefusedEvenWhenSuchAFileExists) {
    // On this file system "a\b" is an ordinary name and "a/b" reaches into a subfolder: both
    // exist, so only the name check can refuse them.
    write("a\\b", "backslash");
    mkdir("a");
    write("a/b", "nested");
    const std::string folder = path("a");
    const std::string names[] = {"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        EXPECT_EQ(failureOf([&] { SecureFileRead::read(name, dir_.path().toStdString(), 100); }),
                  SecureFileRead::Failure::unsafeFile)
            << name;
    }
    EXPECT_EQ(SecureFileRead::read("b", folder, 100), QByteArray("nested"));
    EXPECT_FALSE(isSafeSidecarName("x\\y.wav"));
    EXPECT_TRUE(isSafeSidecarName("version-1.wav"));
}

// ---- The writer ----

TEST_F(SessionPackageTest, ANewPackageHoldsTheDocumentAndEveryMediaFileByName) {
    write("repair.wav", "repaired audio");
    write("profile.json", "{\"profile\":1}");
    SessionWritePlan plan{"{\"version\":5}", {{path("repair.wav"), "repaired.wav"}, {path("profile.json"), "noise-profile.json"}}};
    plan.write(path("Song.velmar"));
    EXPECT_EQ(entries(path("Song.velmar")), (std::set<std::string>{"Audio", "session.json"}));
    EXPECT_EQ(contents(path("Song.velmar/session.json")), "{\"version\":5}");
    EXPECT_EQ(entries(path("Song.velmar/Audio")), (std::set<std::string>{"noise-profile.json", "repaired.wav"}));
    EXPECT_EQ(contents(path("Song.velmar/Audio/repaired.wav")), "repaired audio");
    EXPECT_EQ(contents(path("Song.velmar/Audio/noise-profile.json")), "{\"profile\":1}");
    EXPECT_FALSE(stagingLeft());
    EXPECT_EQ(readSessionData(QString::fromStdString(path("Song.velmar"))), QByteArray("{\"version\":5}"));
    EXPECT_EQ(SessionPackage::layout(path("Song.velmar")), SessionPackage::Layout::package);
}

TEST_F(SessionPackageTest, NoMediaGivesAnEmptyAudioFolderAndRecoveryJsonOnlyWithMetadata) {
    SessionWritePlan plan{"{}", {}};
    plan.write(path("Plain.velmar"));
    EXPECT_EQ(entries(path("Plain.velmar")), (std::set<std::string>{"Audio", "session.json"}));
    EXPECT_TRUE(entries(path("Plain.velmar/Audio")).empty());

    plan.write(path("Session.velmar"), std::string("{\"recovery\":true}"));
    EXPECT_EQ(entries(path("Session.velmar")), (std::set<std::string>{"Audio", "recovery.json", "session.json"}));
    EXPECT_EQ(contents(path("Session.velmar/recovery.json")), "{\"recovery\":true}");
}

// A save killed before it finished leaves its staging folder, named by its owner process; the
// next save beside it removes it, and what a running save or anything else owns stays.
TEST_F(SessionPackageTest, TheNextSaveRemovesTheStagingFoldersOfEndedSaves) {
    const std::uint64_t ownStart = velmar::process_start_ticks(::getpid()).value_or(0);
    ASSERT_NE(ownStart, 0u);
    // This process's id with another start time: a process that ended and whose id came back.
    const std::string ended = velmar::owner_tag({::getpid(), ownStart + 1});
    const std::string uuid = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    const std::string killed = ".velmar-save-" + ended + "_" + uuid;
    const std::string running = ".velmar-save-" + velmar::own_owner_tag() + "_" + uuid;
    const std::string untagged = ".velmar-save-" + uuid;
    const std::string notAUuid = ".velmar-save-" + ended + "_partial";
    const std::string linked = ".velmar-save-" + ended + "_1A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    for (const std::string& folder : {killed, running, untagged, notAUuid}) {
        mkdir(folder);
        mkdir(folder + "/Audio");
        write(folder + "/Audio/song.wav", "audio");
    }
    mkdir("elsewhere");
    write("elsewhere/kept.wav", "kept");
    link(path("elsewhere"), linked);

    SessionWritePlan plan{"{\"version\":5}", {}};
    plan.write(path("Song.velmar"));
    EXPECT_EQ(entries(dir_.path().toStdString()),
              (std::set<std::string>{"Song.velmar", running, untagged, notAUuid, linked, "elsewhere"}));
    EXPECT_EQ(contents(path("elsewhere/kept.wav")), "kept");
    EXPECT_EQ(contents(path(running + "/Audio/song.wav")), "audio");
}

TEST_F(SessionPackageTest, SavingOverAPackageReplacesItWholeWithOrWithoutANameExchange) {
    write("new.wav", "new audio");
    const SessionWritePlan plan{"new document", {{path("new.wav"), "repaired.wav"}}};
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "fallback");
        makeOldPackage(exchange ? "A.velmar" : "B.velmar");
        const std::string target = path(exchange ? "A.velmar" : "B.velmar");
        if (exchange) {
            plan.write(target);
        } else {
            const auto noExchange = ScopedSessionWriteFault::withoutExchange();
            plan.write(target);
        }
        EXPECT_EQ(entries(target), (std::set<std::string>{"Audio", "session.json"}));
        EXPECT_EQ(entries(target + "/Audio"), (std::set<std::string>{"repaired.wav"}));
        EXPECT_EQ(contents(target + "/session.json"), "new document");
        EXPECT_FALSE(stagingLeft());
    }
}

TEST_F(SessionPackageTest, SavingOverALegacyFileTurnsItIntoAPackage) {
    write("Old.velmar", "{\"version\":4}");
    EXPECT_EQ(SessionPackage::layout(path("Old.velmar")), SessionPackage::Layout::legacyFile);
    EXPECT_EQ(SessionPackage::layout(path("Nothing.velmar")), SessionPackage::Layout::legacyFile);
    SessionWritePlan{"{\"version\":5}", {}}.write(path("Old.velmar"));
    EXPECT_EQ(SessionPackage::layout(path("Old.velmar")), SessionPackage::Layout::package);
    EXPECT_EQ(contents(path("Old.velmar/session.json")), "{\"version\":5}");
    EXPECT_EQ(entries(dir_.path().toStdString()), (std::set<std::string>{"Old.velmar"}));
}

TEST_F(SessionPackageTest, AFolderThatIsNoSessionIsRefusedAndLeftAsItIs) {
    mkdir("Photos.velmar");
    write("Photos.velmar/holiday.jpg", "jpeg");
    EXPECT_EQ(kindOf([&] { SessionWritePlan{"{}", {}}.write(path("Photos.velmar")); }), SessionWriteError::Kind::notASession);
    EXPECT_EQ(entries(path("Photos.velmar")), (std::set<std::string>{"holiday.jpg"}));
    // A link or a pipe at the target is not replaced either.
    ASSERT_EQ(::mkfifo(path("pipe.velmar").c_str(), 0600), 0);
    EXPECT_EQ(kindOf([&] { SessionWritePlan{"{}", {}}.write(path("pipe.velmar")); }), SessionWriteError::Kind::notASession);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(SessionPackageTest, AMediaSourceThatIsAFolderOrALinkFailsTheWholeSave) {
    makeOldPackage("Song.velmar");
    write("good.wav", "good");
    mkdir("folder.wav");
    link(path("good.wav"), "link.wav");
    for (const std::string bad : {"folder.wav", "link.wav", "missing.wav"}) {
        SCOPED_TRACE(bad);
        const SessionWritePlan plan{"new", {{path("good.wav"), "a.wav"}, {path(bad), "b.wav"}}};
        EXPECT_EQ(kindOf([&] { plan.write(path("Song.velmar")); }), SessionWriteError::Kind::missingFile);
        EXPECT_EQ(contents(path("Song.velmar/session.json")), "old document");
        EXPECT_EQ(entries(path("Song.velmar/Audio")), (std::set<std::string>{"old.wav"}));
        EXPECT_FALSE(stagingLeft());
    }
    // An unsafe media name is refused before anything is created.
    const SessionWritePlan escaping{"new", {{path("good.wav"), "../escape.wav"}}};
    EXPECT_EQ(kindOf([&] { escaping.write(path("Song.velmar")); }), SessionWriteError::Kind::missingFile);
    EXPECT_FALSE(stagingLeft());
}

TEST_F(SessionPackageTest, AnOversizedDocumentFailsBeforeAnythingIsWritten) {
    SessionWritePlan{"{\"version\":5}", {}}.write(path("Song.velmar"));
    const SessionWritePlan huge{std::string(16777217, ' '), {}};
    EXPECT_EQ(kindOf([&] { huge.write(path("Song.velmar")); }), SessionWriteError::Kind::documentTooLarge);
    EXPECT_EQ(readSessionData(QString::fromStdString(path("Song.velmar"))), QByteArray("{\"version\":5}"));
    EXPECT_EQ(kindOf([&] { huge.write(path("New.velmar")); }), SessionWriteError::Kind::documentTooLarge);
    EXPECT_EQ(entries(dir_.path().toStdString()), (std::set<std::string>{"Song.velmar"}));
}

TEST_F(SessionPackageTest, AFailureAtAnyStepLeavesTheOldPackageAndNoStagingFolder) {
    write("media.wav", "media");
    const SessionWritePlan plan{"new document", {{path("media.wav"), "repaired.wav"}}};
    makeOldPackage("Song.velmar");
    const SessionWriteStep steps[] = {SessionWriteStep::staging, SessionWriteStep::mediaCopy, SessionWriteStep::mediaSync,
                                      SessionWriteStep::document, SessionWriteStep::swap};
    for (const SessionWriteStep step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        const ScopedSessionWriteFault fault(step, ENOSPC);
        try {
            plan.write(path("Song.velmar"));
            ADD_FAILURE() << "the write succeeded";
        } catch (const SessionWriteError& error) {
            EXPECT_EQ(error.kind(), SessionWriteError::Kind::io);
            EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
        }
        EXPECT_EQ(contents(path("Song.velmar/session.json")), "old document");
        EXPECT_EQ(entries(path("Song.velmar")), (std::set<std::string>{"Audio", "notes.txt", "session.json"}));
        EXPECT_FALSE(stagingLeft());
        EXPECT_EQ(kindOf([&] { plan.write(path("New.velmar")); }), SessionWriteError::Kind::io);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path("New.velmar"))));
    }
}

// Runs `write` in a child that, when the test runs as root, first becomes "nobody" (the superuser
// passes every permission check). Returns the child's exit status: 0 when the write threw a
// SessionWriteError of kind io, 1 when it succeeded, 2 for anything else.
int writeWithoutPrivileges(const std::function<void()>& write) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        }
        try {
            write();
        } catch (const SessionWriteError& error) {
            ::_exit(error.kind() == SessionWriteError::Kind::io ? 0 : 2);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SessionPackageTest, AFolderTheUserMayNotWriteToFailsTheSave) {
    ASSERT_EQ(::chmod(dir_.path().toUtf8().constData(), 0755), 0);
    mkdir("locked");
    write("locked/Song.velmar", "legacy");
    write("media.wav", "media");
    ASSERT_EQ(::chmod(path("media.wav").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(path("locked").c_str(), 0555), 0);
    const SessionWritePlan plan{"new", {{path("media.wav"), "repaired.wav"}}};
    EXPECT_EQ(writeWithoutPrivileges([&] { plan.write(path("locked/Song.velmar")); }), 0);
    EXPECT_EQ(writeWithoutPrivileges([&] { plan.write(path("locked/New.velmar")); }), 0);
    EXPECT_EQ(contents(path("locked/Song.velmar")), "legacy");
    EXPECT_EQ(entries(path("locked")), (std::set<std::string>{"Song.velmar"}));
    ASSERT_EQ(::chmod(path("locked").c_str(), 0755), 0);
}

TEST_F(SessionPackageTest, TheCollectorRefusesASecondEntryUnderOneNameAndResolvesLinks) {
    write("a.wav", "a");
    write("b.wav", "b");
    link(path("a.wav"), "via-link.wav");
    SessionMediaCollector collector;
    EXPECT_EQ(collector.include(path("via-link.wav"), "repaired.wav"), "repaired.wav");
    EXPECT_EQ(kindOf([&] { collector.include(path("b.wav"), "repaired.wav"); }), SessionWriteError::Kind::duplicateName);
    ASSERT_EQ(collector.media().size(), 1u);
    EXPECT_EQ(collector.media()[0].source, QDir(dir_.path()).canonicalPath().toStdString() + "/a.wav");
    EXPECT_EQ(SessionPackage::stemRepairedName(0), "stem1.repaired.wav");
    EXPECT_EQ(SessionPackage::stemRepairedName(11), "stem12.repaired.wav");
}

TEST_F(SessionPackageTest, LegacySideFilesGoButLinksAndOtherNamesStay) {
    mkdir("songs");
    write("songs/Mix.velmar", "{}");
    std::set<std::string> removed{"Mix.repaired.wav", "Mix.noise-profile.json"};
    for (int n = 1; n <= 12; ++n) removed.insert("Mix.stem" + std::to_string(n) + ".repaired.wav");
    removed.erase("Mix.stem5.repaired.wav");
    for (const std::string& name : removed) write("songs/" + name, "side");
    write("outside.wav", "keep me");
    link(path("outside.wav"), "songs/Mix.stem5.repaired.wav");
    const std::set<std::string> kept{"Mix.velmar", "Mix.stem5.repaired.wav", "Mix.stem13.repaired.wav",
                                     "Other.repaired.wav", "Mix.repaired.wav.bak"};
    for (const std::string name : {"Mix.stem13.repaired.wav", "Other.repaired.wav", "Mix.repaired.wav.bak"}) {
        write("songs/" + name, "other");
    }
    SessionPackage::removeLegacySidecars(path("songs/Mix.velmar"));
    EXPECT_EQ(entries(path("songs")), kept);
    EXPECT_EQ(contents(path("outside.wav")), "keep me");
}

}  // namespace session_package_test
}  // namespace velmar::model
