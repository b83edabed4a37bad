// Crash-recovery copies: the store's listing, claiming and removal rules on real folders, the
// lease between acquisitions and processes (a helper process killed outright, a child process
// started while a lease is held), and the controller on a manual clock over a stand-in model.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "document/recovery/session_recovery_controller.h"
#include "document/recovery/session_recovery_store.h"
#include "model/records/file_url.h"
#include "model/documents/secure_file_read.h"
#include "model/documents/session_package.h"
#include "model/records/record.h"
#include "scheduling/manual_scheduler.h"

namespace velmar::document {
namespace session_recovery_test {

namespace fs = std::filesystem;
using model::SessionRecoveryRecord;
using model::Uuid;

model::Date at(double secondsSinceReference) { return model::Date{secondsSinceReference}; }

class RecoveryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    std::string root() const { return temp.path().toStdString() + "/Velmar/SessionRecovery"; }
    SessionRecoveryStore store() const { return SessionRecoveryStore(root()); }

    // An interrupted copy: its folder, an unlocked lease file and a package with the record.
    Uuid copy(const Uuid& documentID, const std::string& name, model::Date savedAt,
              std::optional<Uuid> recordID = std::nullopt) {
        const Uuid id = Uuid::random();
        SessionRecoveryRecord record{recordID.value_or(id), documentID, name, savedAt, std::nullopt};
        writeCopy(id, model::encode(record));
        return id;
    }
    void writeCopy(const Uuid& id, const std::string& recordBytes) {
        auto lease = store().acquire(id, true);
        ASSERT_TRUE(lease);
        model::SessionWritePlan plan;
        plan.document = "{}";
        plan.write(lease->directory() + "/Session.velmar", recordBytes);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& record : store().available()) out.push_back(record.name);
        return out;
    }
    bool exists(const Uuid& id) const { return fs::exists(root() + "/" + id.text()); }
};

TEST_F(RecoveryStoreTest, NoRootListsNothingAndCleansNothing) {
    EXPECT_TRUE(store().available().empty());
    store().removeUnusedCopies(Uuid::random(), std::nullopt);
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(RecoveryStoreTest, OnlyUuidNamedFoldersAreCopies) {
    const Uuid doc = Uuid::random();
    copy(doc, "Song", at(100));
    fs::create_directories(root() + "/not-a-uuid");
    std::ofstream(root() + "/" + Uuid::random().text()) << "a plain file";
    // 37 characters: a UUID with one more character is no copy name.
    fs::create_directories(root() + "/" + Uuid::random().text() + "0");
    EXPECT_EQ(names(), std::vector<std::string>{"Song"});
    store().removeUnusedCopies(doc, std::nullopt);
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(fs::exists(root() + "/not-a-uuid"));
}

TEST_F(RecoveryStoreTest, OneRecordPerDocumentNewestFirst) {
    const Uuid song = Uuid::random();
    const Uuid other = Uuid::random();
    copy(song, "Song at 10:00", at(36000));
    copy(song, "Song at 10:05", at(36300));
    copy(other, "Other at 10:01", at(36060));
    copy(Uuid::random(), "Third at 09:00", at(32400));
    EXPECT_EQ(names(), (std::vector<std::string>{"Song at 10:05", "Other at 10:01", "Third at 09:00"}));
}

TEST_F(RecoveryStoreTest, RecordsThatDoNotDescribeTheirCopyAreLeftAlone) {
    const Uuid doc = Uuid::random();
    struct Case {
        const char* what;
        std::string name;
        bool otherID;
        bool valid;
    } cases[] = {
        {"another id", "Song", true, false},
        {"empty name", "", false, false},
        {"201 characters", std::string(201, 'a'), false, false},
        {"200 characters", std::string(200, 'a'), false, true},
        // 200 characters of two bytes each: characters are counted, not bytes.
        {"200 two-byte characters", [] { std::string s; for (int i = 0; i < 200; ++i) s += "\u00e9"; return s; }(), false, true},
    };
    for (const Case& c : cases) {
        const Uuid id = copy(doc, c.name, at(10), c.otherID ? std::optional<Uuid>(Uuid::random()) : std::nullopt);
        EXPECT_EQ(store().available().size(), c.valid ? 1U : 0U) << c.what;
        if (c.valid) {
            EXPECT_TRUE(store().claim(id)) << c.what;
        } else {
            try {
                store().claim(id);
                ADD_FAILURE() << c.what << ": claimed";
            } catch (const SessionRecoveryError& error) {
                EXPECT_EQ(error.kind(), SessionRecoveryError::Kind::readCorruptFile) << c.what;
            }
        }
        store().removeUnusedCopies(doc, std::nullopt);
        EXPECT_EQ(exists(id), !c.valid) << c.what;
        fs::remove_all(root() + "/" + id.text());
    }
}

TEST_F(RecoveryStoreTest, RecordSizeLimit) {
    const Uuid doc = Uuid::random();
    // 64,000 bytes are taken, one more is refused (the numbers of the rule, not the constant).
    const struct {
        size_t size;
        bool taken;
    } cases[] = {{63999, true}, {64000, true}, {64001, false}, {64512, false}};
    for (const auto& c : cases) {
        const Uuid id = Uuid::random();
        std::string bytes = model::encode(SessionRecoveryRecord{id, doc, "Song", at(5), std::nullopt});
        bytes.resize(c.size, ' ');  // trailing white space keeps the JSON valid
        writeCopy(id, bytes);
        SCOPED_TRACE(c.size);
        if (c.taken) {
            EXPECT_TRUE(store().claim(id));
        } else {
            EXPECT_THROW(store().claim(id), model::SecureFileRead::Error);
            EXPECT_TRUE(store().available().empty());
        }
        fs::remove_all(root() + "/" + id.text());
    }
}

TEST_F(RecoveryStoreTest, ACopyWithoutLockFileIsClaimableAndGetsAnOwnerOnlyLock) {
    const Uuid id = copy(Uuid::random(), "Song", at(1));
    const std::string lock = root() + "/" + id.text() + "/owner.lock";
    fs::remove(lock);
    const auto candidate = store().claim(id);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->record.name, "Song");
    EXPECT_EQ(candidate->package, root() + "/" + id.text() + "/Session.velmar");
    struct stat info {};
    ASSERT_EQ(::lstat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::lstat(root().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST_F(RecoveryStoreTest, RemoveRefusesFoldersThatAreNotCopiesOfTheRoot) {
    const Uuid id = copy(Uuid::random(), "Song", at(1));
    const std::string deeper = root() + "/" + id.text() + "/" + Uuid::random().text();
    fs::create_directories(deeper);
    const int fd = ::open((root() + "/" + id.text() + "/owner.lock").c_str(), O_RDWR | O_CLOEXEC);
    const model::SessionRecoveryLease lease(deeper, fd);
    try {
        store().remove(lease);
        ADD_FAILURE() << "removed";
    } catch (const SessionRecoveryError& error) {
        EXPECT_EQ(error.kind(), SessionRecoveryError::Kind::writeNoPermission);
    }
    EXPECT_TRUE(fs::exists(deeper));
    const model::SessionRecoveryLease named(root() + "/not-a-uuid", -1);
    EXPECT_THROW(store().remove(named), SessionRecoveryError);
}

TEST_F(RecoveryStoreTest, AcquireRefusesAnExistingFolderAndALinkedRoot) {
    const Uuid id = Uuid::random();
    { EXPECT_TRUE(store().acquire(id, true)); }
    EXPECT_ANY_THROW(store().acquire(id, true));
    EXPECT_TRUE(store().acquire(id, false));

    const std::string linked = temp.path().toStdString() + "/Linked";
    fs::create_symlink(root(), linked);
    const SessionRecoveryStore throughLink(linked);
    for (const bool create : {false, true}) {
        try {
            throughLink.acquire(Uuid::random(), create);
            ADD_FAILURE() << "acquired through a linked root";
        } catch (const SessionRecoveryError& error) {
            EXPECT_EQ(error.kind(), SessionRecoveryError::Kind::readNoPermission);
        }
    }
    EXPECT_TRUE(throughLink.available().empty());
}

TEST_F(RecoveryStoreTest, DiscardDeletesEveryUnlockedCopyOfTheDocument) {
    const Uuid doc = Uuid::random();
    const Uuid chosen = copy(doc, "Song", at(3));
    const Uuid older = copy(doc, "Song", at(2));
    const Uuid held = copy(doc, "Song", at(1));
    const Uuid other = copy(Uuid::random(), "Other", at(1));
    const auto holding = store().acquire(held, false);  // another running copy's
    ASSERT_TRUE(holding);
    // "Later": the claim is dropped, the copy stays.
    { ASSERT_TRUE(store().claim(chosen)); }
    EXPECT_TRUE(exists(chosen));
    // "Discard Checkpoint".
    {
        const auto candidate = store().claim(chosen);
        ASSERT_TRUE(candidate);
        store().remove(*candidate->lease);
        store().removeUnusedCopies(candidate->record.documentID, std::nullopt);
    }
    EXPECT_FALSE(exists(chosen));
    EXPECT_FALSE(exists(older));
    EXPECT_TRUE(exists(held));
    EXPECT_TRUE(exists(other));
}

// ---- The lease ----

TEST_F(RecoveryStoreTest, OneLeaseAtATimeInOneProcess) {
    const Uuid id = Uuid::random();
    auto first = store().acquire(id, true);
    ASSERT_TRUE(first);
    EXPECT_FALSE(store().acquire(id, false));
    first.reset();
    EXPECT_TRUE(store().acquire(id, false));
}

TEST_F(RecoveryStoreTest, AHelperProcessLeaseEndsWithItsProcess) {
    const Uuid doc = Uuid::random();
    const Uuid id = copy(doc, "Song", at(1));
    const std::string lock = root() + "/" + id.text() + "/owner.lock";
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls: lock the copy as a running application does, say so, wait.
        const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        char byte;
        (void)!::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    EXPECT_EQ(locked, '1');
    EXPECT_FALSE(store().acquire(id, false));
    EXPECT_FALSE(store().claim(id));
    EXPECT_TRUE(store().available().empty());
    store().removeUnusedCopies(doc, std::nullopt);
    EXPECT_TRUE(exists(id));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(store().acquire(id, false));
    EXPECT_EQ(store().available().size(), 1U);
    ::close(ready[0]);
    ::close(hold[1]);
}

TEST_F(RecoveryStoreTest, AChildStartedWhileALeaseIsHeldDoesNotKeepIt) {
    const Uuid id = Uuid::random();
    auto lease = store().acquire(id, true);
    ASSERT_TRUE(lease);
    // The write end closes at exec, so EOF on the read end says the child runs its program.
    int started[2];
    ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(started[1]);
    char byte;
    EXPECT_EQ(::read(started[0], &byte, 1), 0);
    ::close(started[0]);
    const std::string lock = fs::canonical(lease->directory() + "/owner.lock").string();
    bool kept = false;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == lock) kept = true;
    }
    EXPECT_FALSE(kept);
    lease.reset();
    EXPECT_TRUE(store().acquire(id, false));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// ---- The controller ----

struct FakeModel final : SessionRecoveryModel {
    bool loaded = true;
    bool busy = false;
    std::string fingerprint = "one";
    uint64_t generation = 1;
    std::string name = "Song";
    std::optional<std::string> sessionPath;
    uint64_t saves = 0;
    bool failCapture = false;
    std::vector<model::SessionWritePlan::Media> media;
    int captures = 0;
    std::vector<std::string> statuses;

    bool hasInput() const override { return loaded; }
    bool sourceWorkRunning() const override { return busy; }
    std::optional<std::string> recoveryFingerprint() const override {
        return loaded ? std::optional<std::string>(fingerprint) : std::nullopt;
    }
    uint64_t sessionGeneration() const override { return generation; }
    model::SessionWritePlan captureWritePlan() const override {
        ++const_cast<FakeModel*>(this)->captures;
        if (failCapture) throw std::runtime_error("no capture");
        model::SessionWritePlan plan;
        plan.document = "{\"fingerprint\": \"" + fingerprint + "\"}";
        plan.media = media;
        plan.saveCount = saves;
        return plan;
    }
    std::string documentBaseName() const override { return name; }
    std::optional<std::string> currentSessionPath() const override { return sessionPath; }
    uint64_t sessionSaveCount() const override { return saves; }
    void showStatus(const std::string& text) override { statuses.push_back(text); }
};

class RecoveryControllerTest : public RecoveryStoreTest {
protected:
    scheduling::ManualScheduler clock;
    FakeModel* fake = nullptr;
    std::unique_ptr<SessionRecoveryController> controller = make();

    std::unique_ptr<SessionRecoveryController> make() {
        auto owned = std::make_unique<FakeModel>();
        fake = owned.get();
        return std::make_unique<SessionRecoveryController>(std::move(owned), store(), clock,
                                                           [this] { return clock.nowMs() / 1000.0; });
    }
    void advance(double seconds) {
        clock.advanceMs(seconds * 1000.0);
        controller->drain();
    }
    std::vector<std::string> folders() const {
        std::vector<std::string> out;
        if (!fs::exists(root())) return out;
        for (const auto& entry : fs::directory_iterator(root())) out.push_back(entry.path().string());
        return out;
    }
    SessionRecoveryRecord recordIn(const std::string& folder) const {
        return model::decode<SessionRecoveryRecord>(
            model::SecureFileRead::read("recovery.json", folder + "/Session.velmar", 64000).toStdString());
    }
};

TEST_F(RecoveryControllerTest, NothingLoadedWritesNothing) {
    fake->loaded = false;
    controller->start();
    advance(61);
    EXPECT_EQ(fake->captures, 0);
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(RecoveryControllerTest, ABurstOfRequestsWritesOnceThreeSecondsAfterTheLast) {
    controller->requestCheckpoint();
    advance(1);
    controller->requestCheckpoint();
    advance(1);
    controller->requestCheckpoint();
    advance(2.999);
    EXPECT_EQ(fake->captures, 0);
    advance(0.001);
    EXPECT_EQ(fake->captures, 1);
    ASSERT_EQ(folders().size(), 1U);
    const SessionRecoveryRecord record = recordIn(folders()[0]);
    EXPECT_EQ(record.name, "Song");
    EXPECT_EQ(record.documentID, controller->documentID());
    EXPECT_EQ(record.id.text(), fs::path(folders()[0]).filename().string());
    EXPECT_FALSE(record.originalSessionPath);
}

TEST_F(RecoveryControllerTest, ACheckpointDuringAnalysisIsSkippedAndTheNextTickWrites) {
    fake->busy = true;
    controller->start();
    advance(15);
    EXPECT_EQ(fake->captures, 0);
    EXPECT_TRUE(fake->statuses.empty());
    fake->busy = false;
    advance(14.9);
    EXPECT_EQ(fake->captures, 0);
    advance(0.1);
    EXPECT_EQ(fake->captures, 1);
    EXPECT_EQ(folders().size(), 1U);
}

TEST_F(RecoveryControllerTest, QuietTicksWriteOnce) {
    controller->start();
    advance(3);
    EXPECT_EQ(fake->captures, 1);
    advance(27);  // ticks at 15 s and 30 s
    EXPECT_EQ(fake->captures, 1);
    fake->fingerprint = "two";
    advance(15);
    EXPECT_EQ(fake->captures, 2);
    ASSERT_EQ(folders().size(), 1U);  // the same folder, rewritten
}

TEST_F(RecoveryControllerTest, NamesAreCutToTwoHundredCharactersAndTheSessionPathKept) {
    fake->name = std::string(250, 'x');
    fake->sessionPath = "/music/Song.velmar";
    controller->requestCheckpoint();
    advance(3);
    ASSERT_EQ(folders().size(), 1U);
    const SessionRecoveryRecord record = recordIn(folders()[0]);
    EXPECT_EQ(record.name, std::string(200, 'x'));
    EXPECT_EQ(record.originalSessionPath, "/music/Song.velmar");
}

// A song's file name and a session's path may be any bytes: the copy is written all the same,
// lists under the name's own bytes and keeps the path whole.
TEST_F(RecoveryControllerTest, NamesAndPathsThatAreNotUtf8GetACopyUnderTheirOwnBytes) {
    struct Case {
        std::string name;
        std::string shown;
        std::string storedPrefix;  // what the record's text starts with
    };
    const std::vector<Case> cases = {
        {"Caf\xe9", "Caf\xe9", "file:///"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9", "Caf\xc3\xa9"},
        // 250 characters, one Latin-1 byte each, cut to 200 like any name.
        {std::string(250, '\xe9'), std::string(200, '\xe9'), "file:///"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.size());
        fs::remove_all(root());
        controller = make();
        fake->name = c.name;
        fake->sessionPath = "/music/" + c.name + ".velmar";
        controller->requestCheckpoint();
        advance(3);
        EXPECT_TRUE(fake->statuses.empty()) << fake->statuses.front();
        ASSERT_EQ(folders().size(), 1U);
        const SessionRecoveryRecord record = recordIn(folders()[0]);
        EXPECT_EQ(record.name.rfind(c.storedPrefix, 0), 0U) << record.name;
        EXPECT_EQ(model::recoveryNameBytes(record.name), c.shown);
        ASSERT_TRUE(record.originalSessionPath);
        EXPECT_EQ(model::storedPathBytes(*record.originalSessionPath), "/music/" + c.name + ".velmar");
        // As after a crash: the lease goes with the controller, and another start lists and
        // claims the copy.
        controller.reset();
        const std::vector<SessionRecoveryRecord> offered = store().available();
        ASSERT_EQ(offered.size(), 1U);
        EXPECT_EQ(model::recoveryNameBytes(offered[0].name), c.shown);
        EXPECT_TRUE(store().claim(offered[0].id));
    }
}

TEST_F(RecoveryControllerTest, ANewSongEndsTheOldCopy) {
    controller->requestCheckpoint();
    advance(3);
    ASSERT_EQ(folders().size(), 1U);
    const std::string first = folders()[0];
    const Uuid firstDocument = recordIn(first).documentID;
    fake->generation = 2;
    fake->fingerprint = "new song";
    controller->requestCheckpoint();
    advance(3);
    ASSERT_EQ(folders().size(), 1U);
    EXPECT_NE(folders()[0], first);
    EXPECT_NE(recordIn(folders()[0]).documentID, firstDocument);
}

TEST_F(RecoveryControllerTest, FailuresWarnAtMostOnceInFiveMinutes) {
    fake->failCapture = true;
    const double times[] = {0, 100, 301};
    const bool warns[] = {true, false, true};
    // The checkpoints run 3 s after each request: at 3, 103 and 304 s, 0, 100 and 301 s apart.
    double now = 0;
    for (int i = 0; i < 3; ++i) {
        advance(times[i] - now);
        fake->statuses.clear();
        controller->requestCheckpoint();
        advance(3);
        now = times[i] + 3;
        EXPECT_EQ(fake->statuses, warns[i] ? std::vector<std::string>{SessionRecoveryController::FAILURE_TEXT}
                                           : std::vector<std::string>{})
            << times[i];
    }
}

TEST_F(RecoveryControllerTest, AWriteFailureWarnsUnlessASaveCameInBetween) {
    fake->media = {{temp.path().toStdString() + "/gone.wav", "repaired.wav"}};
    controller->requestCheckpoint();
    clock.advanceMs(3000);
    ++fake->saves;  // the save ran while the write was queued
    controller->drain();
    EXPECT_TRUE(fake->statuses.empty());
    EXPECT_FALSE(controller->isWriting());

    fake->fingerprint = "two";
    controller->requestCheckpoint();
    advance(3);
    EXPECT_EQ(fake->statuses, std::vector<std::string>{SessionRecoveryController::FAILURE_TEXT});
}

TEST_F(RecoveryControllerTest, UnchangedMediaIsLinkedFromThePreviousCopy) {
    const std::string source = temp.path().toStdString() + "/repaired.wav";
    std::ofstream(source) << std::string(4096, 'a');
    fake->media = {{source, "repaired.wav"}};
    controller->requestCheckpoint();
    advance(3);
    ASSERT_EQ(folders().size(), 1U);
    const std::string copied = folders()[0] + "/Session.velmar/Audio/repaired.wav";
    struct stat before {};
    ASSERT_EQ(::stat(copied.c_str(), &before), 0);
    fake->fingerprint = "a control changed";
    controller->requestCheckpoint();
    advance(3);
    EXPECT_EQ(fake->captures, 2);
    struct stat after {};
    ASSERT_EQ(::stat(copied.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A changed source is copied afresh.
    std::ofstream(source, std::ios::app) << "b";
    fake->fingerprint = "a new repair";
    controller->requestCheckpoint();
    advance(3);
    ASSERT_EQ(::stat(copied.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, 4097);
}

TEST_F(RecoveryControllerTest, ARestoredCopyStaysUntilTheSessionEnds) {
    controller->requestCheckpoint();
    advance(3);
    const Uuid document = controller->documentID();
    controller.reset();  // as a crash: the copy stays, unlocked
    ASSERT_EQ(store().available().size(), 1U);

    controller = make();
    auto candidate = store().claim(store().available()[0].id);
    ASSERT_TRUE(candidate);
    controller->adopted(*candidate);
    candidate.reset();
    fake->fingerprint = "restored";
    advance(3);
    ASSERT_EQ(folders().size(), 2U);
    for (const std::string& folder : folders()) EXPECT_EQ(recordIn(folder).documentID, document);
    EXPECT_TRUE(store().available().empty());  // both held by this run

    controller->finishCleanly();
    EXPECT_TRUE(folders().empty());
}

TEST_F(RecoveryControllerTest, QuitWaitsForTheWriteAndLeavesNothing) {
    controller->start();
    clock.advanceMs(3000);
    EXPECT_TRUE(controller->isWriting());
    controller->finishCleanly();
    EXPECT_TRUE(folders().empty());
    EXPECT_TRUE(store().available().empty());
}

}  // namespace session_recovery_test
}  // namespace velmar::document
