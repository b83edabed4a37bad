// The start-up purge and the one at every load, and the check for another running copy.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/private_temp_folder.h"
#include "core/process_owner.h"
#include "document/app_model.h"
#include "document/core/export_work_folders.h"
#include "document/core/temp_purge.h"
#include "scheduling/manual_scheduler.h"
#include "support/offline_model.h"

namespace temp_purge_test {

namespace fs = std::filesystem;
using velmar::document::anotherVelmarInstanceIsRunning;
using velmar::document::purgeTempArtifacts;
using velmar::document::TempPurgeFolders;

class TempPurge : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("purge-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        folder = root / "tmp";
        fs::create_directories(folder);
        touch(folder / "velmar_render.wav");
        touch(folder / "._velmar_render.wav");
        fs::create_directories(folder / "velmar_stems" / "inner");
        touch(folder / "velmar_stems" / "inner" / "a.wav");
        touch(folder / "other.wav");
    }
    void TearDown() override { fs::remove_all(root); }
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    bool has(const std::string& name) const { return fs::exists(fs::symlink_status(folder / name)); }

    fs::path root;
    fs::path folder;
};

TEST_F(TempPurge, RemovesOurEntriesAndLeavesOthers) {
    purgeTempArtifacts({folder.string(), ""}, {}, false);
    EXPECT_FALSE(has("velmar_render.wav"));
    EXPECT_FALSE(has("._velmar_render.wav"));
    EXPECT_FALSE(has("velmar_stems"));
    EXPECT_TRUE(has("other.wav"));
}

TEST_F(TempPurge, AnotherCopyRunningRemovesNothing) {
    purgeTempArtifacts({folder.string(), ""}, {}, true);
    for (const char* name : {"velmar_render.wav", "._velmar_render.wav", "velmar_stems", "other.wav"})
        EXPECT_TRUE(has(name)) << name;
}

TEST_F(TempPurge, AFileKeptThroughALinkedPathStays) {
    fs::create_directory_symlink(folder, root / "via");
    purgeTempArtifacts({folder.string(), ""}, {(root / "via" / "velmar_render.wav").string()}, false);
    EXPECT_TRUE(has("velmar_render.wav"));
    EXPECT_FALSE(has("._velmar_render.wav"));
    EXPECT_FALSE(has("velmar_stems"));
}

TEST_F(TempPurge, ALinkGoesAsALinkAndItsTargetStays) {
    const fs::path target = root / "keep-me.wav";
    touch(target);
    fs::create_directories(root / "keep-dir");
    touch(root / "keep-dir" / "inside.wav");
    fs::create_symlink(target, folder / "velmar_x");
    fs::create_directory_symlink(root / "keep-dir", folder / "velmar_dirlink");
    fs::create_directory_symlink(root / "keep-dir", folder / "velmar_stems" / "link");
    purgeTempArtifacts({folder.string(), ""}, {}, false);
    EXPECT_FALSE(has("velmar_x"));
    EXPECT_FALSE(has("velmar_dirlink"));
    EXPECT_FALSE(has("velmar_stems"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(root / "keep-dir" / "inside.wav"));
}

TEST_F(TempPurge, AMissingFolderIsIgnored) {
    purgeTempArtifacts({(root / "absent").string(), (root / "absent2").string()}, {}, false);
    EXPECT_TRUE(has("velmar_render.wav"));
}

// Owners for planted names: a copy that runs (this test's parent process, with its real start
// time), one whose process id no process can have (above the kernel's largest pid), and one whose
// id runs but started at another time (the id was used again).
struct PlantedOwners {
    std::string live;
    std::string noProcess = "2147483646-77";
    std::string otherStart;
};

PlantedOwners plantedOwners() {
    const pid_t parent = ::getppid();
    const auto start = velmar::process_start_ticks(parent);
    EXPECT_TRUE(start.has_value());
    const std::uint64_t ticks = start.value_or(1);
    return {velmar::owner_tag({parent, ticks}), "2147483646-77", velmar::owner_tag({parent, ticks + 1})};
}

// What one copy's user folder holds when another copy purges it; `has` names what must stay.
class TempPurgeOwners : public TempPurge {
protected:
    void SetUp() override {
        TempPurge::SetUp();
        user = root / "user";
        fs::create_directories(user);
        plant(user);
        own = user / velmar::bridge::PrivateTempFolder::instanceFolderName();
    }

    void plant(const fs::path& into) {
        const PlantedOwners owners = plantedOwners();
        for (const std::string& owner : {owners.live, owners.noProcess, owners.otherStart}) {
            fs::create_directories(into / ("instance-" + owner) / "velmar_review_X");
            touch(into / ("instance-" + owner) / "velmar_3_A.wav");
            touch(into / ("instance-" + owner) / "velmar_review_X" / "a.wav");
            touch(into / ("velmar_" + owner + "_abc123.wav"));
        }
        const fs::path mine = into / velmar::bridge::PrivateTempFolder::instanceFolderName();
        fs::create_directories(mine);
        touch(mine / "velmar_1_B.wav");
        touch(mine / "velmar_input_C.wav");
        touch(mine / "notes.txt");
        touch(into / "velmar-instance.lock");
        touch(into / "velmar_legacy.wav");
        fs::create_directories(into / "instance-unnamed");
        live = owners.live;
        ended = {owners.noProcess, owners.otherStart};
    }

    bool in(const fs::path& folder, const std::string& name) const {
        return fs::exists(fs::symlink_status(folder / name));
    }

    // A second copy's purge: the live owner's folder and engine file stay whole, the ended
    // owners' go, names without an owner outside the own folder stay when `legacyStays`.
    void expectOwnersSorted(const fs::path& folder, bool legacyStays) const {
        EXPECT_TRUE(in(folder, "instance-" + live + "/velmar_3_A.wav"));
        EXPECT_TRUE(in(folder, "instance-" + live + "/velmar_review_X/a.wav"));
        EXPECT_TRUE(in(folder, "velmar_" + live + "_abc123.wav"));
        for (const std::string& owner : ended) {
            EXPECT_FALSE(in(folder, "instance-" + owner)) << owner;
            EXPECT_FALSE(in(folder, "velmar_" + owner + "_abc123.wav")) << owner;
        }
        EXPECT_TRUE(in(folder, "velmar-instance.lock"));
        EXPECT_TRUE(in(folder, "instance-unnamed"));
        EXPECT_EQ(in(folder, "velmar_legacy.wav"), legacyStays);
    }

    fs::path user;
    fs::path own;
    std::string live;
    std::vector<std::string> ended;
};

TEST_F(TempPurgeOwners, ASecondCopyKeepsALiveCopysFilesAndRemovesThoseOfEndedOnes) {
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another);
        purgeTempArtifacts({user.string(), own.string()}, {(own / "velmar_input_C.wav").string()}, another);
        expectOwnersSorted(user, another);
        // The own folder loses the closed document's files, whoever else runs; kept ones stay.
        EXPECT_FALSE(in(own, "velmar_1_B.wav"));
        EXPECT_TRUE(in(own, "velmar_input_C.wav"));
        EXPECT_TRUE(in(own, "notes.txt"));
        fs::remove_all(user);
        fs::create_directories(user);
        plant(user);
    }
}

TEST_F(TempPurgeOwners, AnInstanceNamedEntryThatIsNoFolderOrNotTheUsersStays) {
    const PlantedOwners owners = plantedOwners();
    touch(user / ("instance-" + owners.noProcess + "0"));  // a file under an instance name
    const bool givenAway = ::chown((user / ("instance-" + owners.otherStart)).c_str(), 65534, 65534) == 0;
    purgeTempArtifacts({user.string(), ""}, {}, true);
    EXPECT_TRUE(in(user, "instance-" + owners.noProcess + "0"));
    if (givenAway) {
        EXPECT_TRUE(in(user, "instance-" + owners.otherStart));
    }
    EXPECT_FALSE(in(user, "instance-" + owners.noProcess));
}

TEST(TempPurgeFolders, FollowTheRenderFolderOrTheStandIn) {
    const std::string name = velmar::bridge::PrivateTempFolder::instanceFolderName();
    const TempPurgeFolders own = velmar::document::tempPurgeFolders(std::nullopt, "/t/velmar-0/" + name);
    EXPECT_EQ(own.user, "/t/velmar-0");
    EXPECT_EQ(own.own, "/t/velmar-0/" + name);
    // Another folder (a test's) is cleaned as the own one; no user folder is looked at.
    const TempPurgeFolders other = velmar::document::tempPurgeFolders(std::nullopt, "/t/velmar-0");
    EXPECT_EQ(other.user, "");
    EXPECT_EQ(other.own, "/t/velmar-0");
    const TempPurgeFolders standIn = velmar::document::tempPurgeFolders(std::string("/s/purge"), "/t/velmar-0");
    EXPECT_EQ(standIn.user, "/s/purge");
    EXPECT_EQ(standIn.own, "/s/purge/" + name);
}

// The model's two purges, at start and at every load, with the user's folder stood in for.
class ModelTempPurge : public TempPurgeOwners {
protected:
    void SetUp() override {
        TempPurgeOwners::SetUp();
        velmar::test::ensureCoreApplication();
        prefs = std::make_unique<QSettings>(QString::fromStdString((root / "prefs.ini").string()), QSettings::IniFormat);
    }
    std::unique_ptr<velmar::document::AppModel> make(const std::optional<std::string>& workFolders = std::nullopt) {
        velmar::document::AppModelServices s =
            velmar::test::offlineModelServices(prefs.get(), &clock, QString::fromStdString(root.string()));
        s.purgeFolder = user.string();
        s.exportWorkFolders = workFolders;
        return std::make_unique<velmar::document::AppModel>(std::move(s));
    }

    std::unique_ptr<QSettings> prefs;
    velmar::scheduling::ManualScheduler clock;
};

// A WAV of 16 silent stereo frames at 44.1 kHz.
void writeSilentWav(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t data = 16 * 4;
    out << "RIFF";
    u32(36 + data);
    out << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out << "data";
    u32(data);
    for (std::uint32_t i = 0; i < data; ++i) out.put('\0');
}

TEST_F(ModelTempPurge, StartAndLoadKeepALiveCopysFilesAndRemoveThoseOfEndedOnes) {
    const auto model = make();
    expectOwnersSorted(user, false);
    EXPECT_FALSE(in(own, "velmar_1_B.wav"));
    EXPECT_TRUE(in(own, "notes.txt"));

    fs::remove_all(user);
    fs::create_directories(user);
    plant(user);
    const fs::path song = own / "velmar_input_song.wav";  // a file the load itself reads stays
    writeSilentWav(song);
    model->load(song.string(), std::nullopt, std::nullopt, false);
    expectOwnersSorted(user, false);
    EXPECT_FALSE(in(own, "velmar_1_B.wav"));
    EXPECT_TRUE(in(own, "velmar_input_song.wav"));
}

// An album export killed midway (SIGKILL) leaves its full-size check files in the user's album
// folder; the next start cleans every folder the exports listed, keeping what a running copy
// writes and every name that carries no owner.
TEST_F(ModelTempPurge, TheStartRemovesTheWorkFilesKilledExportsLeftInTheListedFolders) {
    const PlantedOwners owners = plantedOwners();
    const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000000F";
    const auto checked = [&](const std::string& owner) { return "._velmar_checked_" + owner + "_" + uuid + ".wav"; };
    const fs::path album = root / "Masters" / "My Album";  // ended and live owners
    const fs::path done = root / "Masters" / "Done";       // only ended owners
    const fs::path gone = root / "Masters" / "Gone";       // listed, then deleted by the user
    const fs::path unlisted = root / "Elsewhere";          // never listed: left as it is
    for (const fs::path& folder : {album, done, gone, unlisted}) fs::create_directories(folder);
    const std::vector<std::string> looksAlike = {
        "._velmar_checked_" + uuid + ".wav",                 // an older build's: no owner
        "._velmar_checked_12x-3_" + uuid + ".wav",           // no valid tag
        "._velmar_checked_" + owners.noProcess + "_",        // nothing after the tag
        ".velmar_checked_" + owners.noProcess + "_" + uuid + ".wav",
        "01 Song.wav",
    };
    for (const std::string& name : looksAlike) touch(album / name);
    for (const std::string& owner : {owners.live, owners.noProcess, owners.otherStart}) touch(album / checked(owner));
    touch(done / checked(owners.noProcess));
    touch(done / "01 Song.wav");
    touch(unlisted / checked(owners.noProcess));
    const std::string list = (root / "data" / "Velmar" / "ExportWorkFolders").string();
    for (const fs::path& folder : {album, done, gone}) {
        ASSERT_TRUE(velmar::document::recordExportWorkFolder(list, folder.string())) << folder;
    }
    fs::remove_all(gone);

    const auto model = make(list);
    std::vector<std::string> expected = looksAlike;
    expected.push_back(checked(owners.live));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(album)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    EXPECT_FALSE(in(done, checked(owners.noProcess)));
    EXPECT_TRUE(in(done, "01 Song.wav"));
    EXPECT_TRUE(in(unlisted, checked(owners.noProcess)));
    // The folder a running copy still writes in stays listed; the clean and the missing ones go.
    EXPECT_EQ(velmar::document::exportWorkFolders(list), std::vector<std::string>{album.string()});
}

class ExportWorkFolders : public TempPurge {
protected:
    std::string list() const { return (root / "data" / "Velmar" / "ExportWorkFolders").string(); }
};

TEST_F(ExportWorkFolders, AFolderIsListedOnceAbsoluteTheLatestLastInAPrivateFolder) {
    ASSERT_TRUE(velmar::document::recordExportWorkFolder(list(), "/a/b/../c"));
    ASSERT_TRUE(velmar::document::recordExportWorkFolder(list(), "/d"));
    ASSERT_TRUE(velmar::document::recordExportWorkFolder(list(), "/a/c/"));
    const std::string relative = (fs::current_path() / "rel").string();
    ASSERT_TRUE(velmar::document::recordExportWorkFolder(list(), "rel"));
    EXPECT_EQ(velmar::document::exportWorkFolders(list()), (std::vector<std::string>{"/d", "/a/c", relative}));
    EXPECT_EQ(fs::status(root / "data" / "Velmar").permissions() & fs::perms::all, fs::perms::owner_all);
    // A name may hold any byte a path can: a line break, bytes that are no UTF-8.
    ASSERT_TRUE(velmar::document::recordExportWorkFolder(list(), "/x\nCaf\xe9"));
    EXPECT_EQ(velmar::document::exportWorkFolders(list()).back(), "/x\nCaf\xe9");
}

TEST_F(ExportWorkFolders, TheListKeepsTheNewestFoldersUpToItsLimit) {
    const std::size_t limit = velmar::document::EXPORT_WORK_FOLDERS_LIMIT;
    for (std::size_t i = 0; i < limit; ++i) {
        ASSERT_TRUE(velmar::document::recordExportWorkFolder(list(), "/f" + std::to_string(i)));
    }
    std::vector<std::string> folders = velmar::document::exportWorkFolders(list());
    ASSERT_EQ(folders.size(), limit);
    EXPECT_EQ(folders.front(), "/f0");
    ASSERT_TRUE(velmar::document::recordExportWorkFolder(list(), "/new"));
    folders = velmar::document::exportWorkFolders(list());
    ASSERT_EQ(folders.size(), limit);
    EXPECT_EQ(folders.front(), "/f1");
    EXPECT_EQ(folders.back(), "/new");
}

TEST_F(ExportWorkFolders, AListThatCannotBeWrittenIsReportedAndAForeignFileIsNotRead) {
    // A file where the list's folder should be (fails as root too).
    touch(root / "data");
    EXPECT_FALSE(velmar::document::recordExportWorkFolder(list(), "/a"));
    fs::remove(root / "data");
    fs::create_directories(root / "data" / "Velmar");
    // A list cut short, or with entries that are no absolute paths, yields only its whole paths.
    std::ofstream(list(), std::ios::binary) << std::string("/a\0relative\0\0/b\0/cut", 20);
    EXPECT_EQ(velmar::document::exportWorkFolders(list()), (std::vector<std::string>{"/a", "/b"}));
    fs::resize_file(list(), velmar::document::EXPORT_WORK_FOLDERS_FILE_LIMIT_BYTES + 1);
    EXPECT_TRUE(velmar::document::exportWorkFolders(list()).empty());
}

// Other copies of this test program may run beside it (its other shards), so the check is held
// to the processes this test starts: its own copy is seen, another program's process is not, and
// neither is the copy once it has ended.
TEST(AnotherInstance, SeesASecondProcessOfTheSameProgramAndNoOther) {
    const auto seen = [](pid_t pid) {
        const std::vector<int> others = velmar::document::otherVelmarInstances();
        return std::find(others.begin(), others.end(), pid) != others.end();
    };
    EXPECT_FALSE(seen(::getpid()));

    // Another program under this user: its pipe end closes as its program replaces this one.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t stranger = ::fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 0);  // end of file: the exec has happened
    ::close(ready[0]);

    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        ::pause();  // a copy of this program under another pid, until killed
        ::_exit(0);
    }
    EXPECT_TRUE(seen(copy));
    EXPECT_TRUE(anotherVelmarInstanceIsRunning());
    EXPECT_FALSE(seen(stranger));
    for (const pid_t child : {copy, stranger}) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    EXPECT_FALSE(seen(copy));
}

}  // namespace temp_purge_test
