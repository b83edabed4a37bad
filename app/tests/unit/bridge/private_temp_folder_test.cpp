// The private temporary folder: made for this user alone, reused only when it is still
// private, and files in it created new with owner-only access.
#include "bridge/private_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "unit/bridge/test_support.h"

namespace velmar::bridge {
namespace private_temp_folder_test {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::string ownName() { return "velmar-" + std::to_string(::geteuid()); }

TEST(PrivateTempFolder, IsMadeForThisUserAloneAndReused) {
    test::ScratchFolder scratch;
    const mode_t oldMask = ::umask(0);  // a permissive umask must not open the folder up
    const PrivateTempFolder first = PrivateTempFolder::under(scratch.path());
    ::umask(oldMask);
    EXPECT_EQ(first.path(), scratch.file(ownName()));
    EXPECT_EQ(modeOf(first.path()), 0700u);
    EXPECT_EQ(PrivateTempFolder::under(scratch.path()).path(), first.path());
}

TEST(PrivateTempFolder, FolderOpenToOthersOrALinkIsNotUsed) {
    test::ScratchFolder scratch;
    const std::string name = scratch.file(ownName());
    ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0777), 0);
    const PrivateTempFolder instead = PrivateTempFolder::under(scratch.path());
    EXPECT_NE(instead.path(), name);
    EXPECT_EQ(modeOf(instead.path()), 0700u);

    test::ScratchFolder other;
    const std::string target = other.file("elsewhere");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), other.file(ownName()).c_str()), 0);
    const PrivateTempFolder notFollowed = PrivateTempFolder::under(other.path());
    EXPECT_NE(notFollowed.path(), other.file(ownName()));
    EXPECT_FALSE(fs::is_symlink(notFollowed.path()));
    EXPECT_TRUE(fs::is_empty(target));
}

TEST(PrivateTempFolder, FolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    test::ScratchFolder scratch;
    const std::string name = scratch.file(ownName());
    ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(::chown(name.c_str(), 65534, 65534), 0);
    EXPECT_NE(PrivateTempFolder::under(scratch.path()).path(), name);
}

TEST(PrivateTempFolder, FilesAreNewOwnerOnlyAndNamedWithAFreshUuid) {
    test::ScratchFolder scratch;
    const PrivateTempFolder folder = PrivateTempFolder::under(scratch.path());
    std::string kept;
    {
        PrivateTempFile a = folder.createFile("velmar_decode_", ".wav");
        PrivateTempFile b = folder.createFile("velmar_decode_", ".wav");
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(std::regex_match(
            a.path(), std::regex(folder.path() + "/velmar_decode_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav")));
        EXPECT_EQ(modeOf(a.path()), 0600u);
        EXPECT_GE(a.fd(), 0);
        kept = b.keep();
        EXPECT_TRUE(b.path().empty());
    }
    // A file given up with keep() stays; the other went with its object.
    EXPECT_EQ(scratch.entries().size(), 1u);
    EXPECT_EQ(test::ScratchFolder::entriesOf(folder.path()), std::vector<std::string>{fs::path(kept).filename().string()});
}

TEST(PrivateTempFolder, ForCurrentUserLivesUnderTmpdir) {
    test::ScratchFolder scratch;
    test::ScopedEnv tmpdir("TMPDIR", scratch.path() + "/");
    EXPECT_EQ(PrivateTempFolder::forCurrentUser().path(), scratch.file(ownName()));
}

}  // namespace
}  // namespace velmar::bridge
