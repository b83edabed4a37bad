// Temporary files: exclusive creation where asked, removal on every path, atomic commit.
#include "io/temp_file.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace temp_file_test {

using test::ScopedEnv;
using test::ScratchDir;

TEST(TempFile, LivesUntilItsOwnerLeavesEvenByException) {
    ScratchDir dir;
    std::string path;
    try {
        TempFile file = TempFile::beside(dir.file("out.wav"));
        path = file.path();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path());
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind(".velmar_", 0), 0u);
        EXPECT_TRUE(std::filesystem::exists(path));
        TempFile moved = std::move(file);
        EXPECT_EQ(moved.path(), path);
        EXPECT_TRUE(file.path().empty());
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(dir.entries().empty());
}

TEST(TempFile, CommitReplacesTheDestinationInOneStep) {
    ScratchDir dir;
    const std::string destination = dir.file("out.txt");
    test::write_text(destination, "old");
    {
        TempFile file = TempFile::beside(destination);
        ASSERT_EQ(::write(file.fd(), "new", 3), 3);
        EXPECT_EQ(test::read_text(destination), "old");
        file.commit(destination);
        EXPECT_TRUE(file.path().empty());
    }
    EXPECT_EQ(test::read_text(destination), "new");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
}

TEST(TempFile, FailedCommitStillRemovesTheFile) {
    ScratchDir dir;
    const std::string destination = dir.file("out.txt");
    {
        TempFile file = TempFile::beside(destination);
        // Renaming a file onto a non-empty folder fails.
        std::filesystem::create_directory(destination);
        test::write_text(destination + "/inside", "x");
        EXPECT_THROW(file.commit(destination), EngineError);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
}

TEST(TempFile, SystemTemporaryFolderFollowsTmpdir) {
    ScratchDir dir;
    {
        const ScopedEnv tmpdir("TMPDIR", dir.path());
        EXPECT_EQ(temp_folder(), dir.path());
        const TempFile a = TempFile::in_temp_folder("velmar_", ".wav");
        const TempFile b = TempFile::in_temp_folder("velmar_", ".wav");
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(dir.entries().size(), 2u);
        const std::string name = std::filesystem::path(a.path()).filename();
        EXPECT_EQ(name.size(), std::string("velmar_XXXXXX.wav").size());
        EXPECT_EQ(name.rfind("velmar_", 0), 0u);
        EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    }
    EXPECT_TRUE(dir.entries().empty());
    {
        const ScopedEnv unset("TMPDIR", std::nullopt);
        EXPECT_EQ(temp_folder(), "/tmp");
    }
    {
        const ScopedEnv missing("TMPDIR", dir.file("gone"));
        try {
            TempFile::in_temp_folder("velmar_", ".wav");
            ADD_FAILURE() << "created a file in a missing folder";
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), "FileNotFoundError");
            EXPECT_EQ(error.message(), "[Errno 2] No such file or directory: '" + dir.file("gone") + "'");
        }
    }
}

// Decoded inputs carry their owner, so that a run killed while it held one leaves nothing the
// next run keeps: the next such file removes a file of the form whose owner ended (an id now
// used by a process that started at another time), never a running owner's, a file of another
// form or another user's.
TEST(TempFile, OwnedTemporaryRemovesFilesOfEndedOwnersFirst) {
    ScratchDir dir;
    const ScopedEnv tmpdir("TMPDIR", dir.path());
    const TempFile first = TempFile::owned_in_temp_folder("velmar_", ".wav");
    const std::string name = std::filesystem::path(first.path()).filename();
    // velmar_<pid>-<start>_XXXXXX.wav
    const std::string pid = std::to_string(::getpid());
    ASSERT_EQ(name.rfind("velmar_" + pid + "-", 0), 0u) << name;
    ASSERT_EQ(name.substr(name.size() - 4), ".wav");
    const std::string owner = name.substr(7, name.size() - 7 - 4 - 7);
    ASSERT_EQ(name.substr(7 + owner.size(), 1), "_");
    const std::string start = owner.substr(pid.size() + 1);
    const std::string ended = "velmar_" + pid + "-" + std::to_string(std::stoull(start) + 1) + "_abc123.wav";
    const std::string running = "velmar_" + owner + "_abc123.wav";
    const std::string other_form = "velmar_" + pid + "-" + start + "_abc.wav";
    const std::string other_user = "velmar_" + pid + "-" + std::to_string(std::stoull(start) + 2) + "_abc123.wav";
    for (const std::string& planted : {ended, running, other_form, other_user}) test::write_text(dir.file(planted), "x");
    // Only the superuser can give a file away; elsewhere the case is left out.
    const bool given_away = ::chown(dir.file(other_user).c_str(), 65534, 65534) == 0;
    if (!given_away) std::filesystem::remove(dir.file(other_user));

    const TempFile second = TempFile::owned_in_temp_folder("velmar_", ".wav");
    std::vector<std::string> expected = {name, std::filesystem::path(second.path()).filename(), running, other_form};
    if (given_away) expected.push_back(other_user);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

}  // namespace
}  // namespace velmar::io
