// The private temporary folder: made for this user alone, reused only when it is still
// private, and files in it created new with owner-only access.
#include "bridge/private_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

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

TEST(PrivateTempFolder, ThisCopysFolderIsNamedByItsProcessAndMadeOnce) {
    const std::string name = PrivateTempFolder::instanceFolderName();
    EXPECT_EQ(name, "instance-" + own_owner_tag());
    const PrivateTempFolder own = PrivateTempFolder::forThisInstance();
    EXPECT_EQ(fs::path(own.path()).filename(), name);
    EXPECT_EQ(fs::path(own.path()).parent_path().filename().string().rfind(ownName(), 0), 0u);
    EXPECT_EQ(modeOf(own.path()), 0700u);
    EXPECT_EQ(PrivateTempFolder::forThisInstance().path(), own.path());
}

TEST(PrivateTempFolder, AnInstanceFolderIsMadeOrReusedOnlyWhenPrivate) {
    test::ScratchFolder scratch;
    const PrivateTempFolder user = PrivateTempFolder::under(scratch.path());
    const mode_t oldMask = ::umask(0);
    const PrivateTempFolder made = PrivateTempFolder::instanceIn(user.path());
    ::umask(oldMask);
    EXPECT_EQ(made.path(), user.path() + "/" + PrivateTempFolder::instanceFolderName());
    EXPECT_EQ(modeOf(made.path()), 0700u);
    EXPECT_EQ(PrivateTempFolder::instanceIn(user.path()).path(), made.path());
    ::chmod(made.path().c_str(), 0755);
    EXPECT_THROW(PrivateTempFolder::instanceIn(user.path()), std::system_error);
    fs::remove(made.path());
    std::ofstream(made.path()) << "x";
    EXPECT_THROW(PrivateTempFolder::instanceIn(user.path()), std::system_error);
}

TEST(PrivateTempFolder, AnInstanceFoldersNameTellsItsOwner) {
    const auto owner = PrivateTempFolder::instanceFolderOwner("instance-12-34");
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->pid, 12);
    EXPECT_EQ(owner->start_ticks, 34u);
    for (const char* name : {"instance-12", "instance-", "instance-12-34x", "velmar-0", "Instance-12-34", "12-34"}) {
        EXPECT_FALSE(PrivateTempFolder::instanceFolderOwner(name)) << name;
    }
}

}  // namespace
}  // namespace velmar::bridge
