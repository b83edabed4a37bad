// The start-up purge and the check for another running copy.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/core/temp_purge.h"

namespace temp_purge_test {

namespace fs = std::filesystem;
using velmar::document::anotherVelmarInstanceIsRunning;
using velmar::document::purgeTempArtifacts;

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
    purgeTempArtifacts(folder.string(), {}, false);
    EXPECT_FALSE(has("velmar_render.wav"));
    EXPECT_FALSE(has("._velmar_render.wav"));
    EXPECT_FALSE(has("velmar_stems"));
    EXPECT_TRUE(has("other.wav"));
}

TEST_F(TempPurge, AnotherCopyRunningRemovesNothing) {
    purgeTempArtifacts(folder.string(), {}, true);
    for (const char* name : {"velmar_render.wav", "._velmar_render.wav", "velmar_stems", "other.wav"})
        EXPECT_TRUE(has(name)) << name;
}

TEST_F(TempPurge, AFileKeptThroughALinkedPathStays) {
    fs::create_directory_symlink(folder, root / "via");
    purgeTempArtifacts(folder.string(), {(root / "via" / "velmar_render.wav").string()}, false);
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
    purgeTempArtifacts(folder.string(), {}, false);
    EXPECT_FALSE(has("velmar_x"));
    EXPECT_FALSE(has("velmar_dirlink"));
    EXPECT_FALSE(has("velmar_stems"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(root / "keep-dir" / "inside.wav"));
}

TEST_F(TempPurge, AMissingFolderIsIgnored) {
    purgeTempArtifacts((root / "absent").string(), {}, false);
    EXPECT_TRUE(has("velmar_render.wav"));
}

TEST(AnotherInstance, SeesASecondProcessOfTheSameProgram) {
    EXPECT_FALSE(anotherVelmarInstanceIsRunning());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();  // a copy of this program under another pid, until killed
        ::_exit(0);
    }
    EXPECT_TRUE(anotherVelmarInstanceIsRunning());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(anotherVelmarInstanceIsRunning());
}

}  // namespace temp_purge_test
