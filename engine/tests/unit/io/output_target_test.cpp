// Where writes land: only regular files and new names are replaced, links are written through,
// and every other node is refused before a temporary file is made beside it.
#include "io/output_target.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/engine_error.h"
#include "io/temp_file.h"
#include "unit/io/io_test_support.h"

namespace velmar::io {
namespace output_target_test {

using test::ScratchDir;

void make_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

struct Outcome {
    std::string target;  // when accepted
    std::string kind;    // when refused
    std::string message;
};

Outcome outcome_of(const std::string& destination) {
    try {
        return {output_target(destination), "", ""};
    } catch (const EngineError& error) {
        return {"", error.kind(), error.message()};
    }
}

TEST(OutputTarget, AcceptsRegularFilesAndNewNamesAndRefusesEverythingElse) {
    ScratchDir dir;
    const auto at = [&](const std::string& name) { return dir.file(name); };
    test::write_text(at("file.wav"), "x");
    std::filesystem::create_directory(at("folder"));
    ASSERT_EQ(::mknod(at("fifo.wav").c_str(), S_IFIFO | 0666, 0), 0);
    ASSERT_EQ(::mknod(at("null.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "mknod needs CAP_MKNOD";
    make_socket(at("sock.wav"));
    std::filesystem::create_symlink("file.wav", at("link.wav"));
    std::filesystem::create_symlink(at("link.wav"), at("link2.wav"));
    std::filesystem::create_symlink("null.wav", at("to_null.wav"));
    std::filesystem::create_symlink("fifo.wav", at("to_fifo.wav"));
    std::filesystem::create_symlink("folder", at("to_folder.wav"));
    std::filesystem::create_symlink("folder/new.wav", at("dangling.wav"));
    std::filesystem::create_symlink("dangling.wav", at("dangling2.wav"));
    std::filesystem::create_symlink("loop_b.wav", at("loop_a.wav"));
    std::filesystem::create_symlink("loop_a.wav", at("loop_b.wav"));

    const std::string not_regular = " not a regular file.";
    struct Case {
        std::string name;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {"new.wav", {at("new.wav"), "", ""}},
        {"file.wav", {at("file.wav"), "", ""}},
        {"link.wav", {at("file.wav"), "", ""}},
        {"link2.wav", {at("file.wav"), "", ""}},
        {"dangling.wav", {at("folder/new.wav"), "", ""}},
        {"dangling2.wav", {at("folder/new.wav"), "", ""}},
        {"folder", {"", "IsADirectoryError", "[Errno 21] Is a directory: '" + at("folder") + "'"}},
        {"to_folder.wav", {"", "IsADirectoryError", "[Errno 21] Is a directory: '" + at("to_folder.wav") + "'"}},
        {"fifo.wav", {"", "ValueError", "Cannot write to '" + at("fifo.wav") + "': it is a FIFO," + not_regular}},
        {"null.wav", {"", "ValueError", "Cannot write to '" + at("null.wav") + "': it is a character device," + not_regular}},
        {"sock.wav", {"", "ValueError", "Cannot write to '" + at("sock.wav") + "': it is a socket," + not_regular}},
        {"to_null.wav",
         {"", "ValueError", "Cannot write to '" + at("to_null.wav") + "': it leads to a character device," + not_regular}},
        {"to_fifo.wav", {"", "ValueError", "Cannot write to '" + at("to_fifo.wav") + "': it leads to a FIFO," + not_regular}},
        {"loop_a.wav", {"", "OSError", "[Errno 40] Too many levels of symbolic links: '" + at("loop_a.wav") + "'"}},
        {"file.wav/under.wav", {"", "NotADirectoryError", "[Errno 20] Not a directory: '" + at("file.wav/under.wav") + "'"}},
    };
    for (const Case& c : cases) {
        const Outcome got = outcome_of(at(c.name));
        EXPECT_EQ(got.target, c.expected.target) << c.name;
        EXPECT_EQ(got.kind, c.expected.kind) << c.name;
        EXPECT_EQ(got.message, c.expected.message) << c.name;
    }
}

TEST(OutputTarget, LinksUnderProcAreWrittenOnlyWhileTheirFileHasAName) {
    ScratchDir dir;
    const std::string named = dir.file("named.wav");
    test::write_text(named, "x");
    const int fd = ::open(named.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string fd_link = "/proc/self/fd/" + std::to_string(fd);
    std::filesystem::create_symlink(fd_link, dir.file("via_fd.wav"));
    EXPECT_EQ(output_target(dir.file("via_fd.wav")), named);

    // Once the file lost its name, the link still reaches it, but no name leads there to replace.
    ::unlink(named.c_str());
    const Outcome gone = outcome_of(dir.file("via_fd.wav"));
    EXPECT_EQ(gone.kind, "ValueError");
    EXPECT_EQ(gone.message, "Cannot write to '" + dir.file("via_fd.wav") + "': the file it leads to has no name to replace.");
    ::close(fd);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"via_fd.wav"});
}

TEST(TempFileBeside, RefusesBeforeMakingATemporaryFileAndCommitsThroughLinks) {
    ScratchDir dir;
    ASSERT_EQ(::mknod(dir.file("fifo.wav").c_str(), S_IFIFO | 0666, 0), 0);
    EXPECT_THROW(TempFile::beside(dir.file("fifo.wav")), EngineError);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"fifo.wav"});

    // Beside the file a link leads to, and committed onto it: the link stays.
    std::filesystem::create_directory(dir.file("store"));
    test::write_text(dir.file("store/real.txt"), "old");
    std::filesystem::create_symlink("store/real.txt", dir.file("link.txt"));
    {
        TempFile file = TempFile::beside(dir.file("link.txt"));
        EXPECT_EQ(std::filesystem::path(file.path()).parent_path(), dir.file("store"));
        ASSERT_EQ(::write(file.fd(), "new", 3), 3);
        file.commit(dir.file("link.txt"));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(test::read_text(dir.file("store/real.txt")), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo.wav", "link.txt", "store"}));

    // A link turned to a FIFO between the two steps is refused at commit, and nothing is left.
    {
        TempFile file = TempFile::beside(dir.file("link.txt"));
        std::filesystem::remove(dir.file("link.txt"));
        std::filesystem::create_symlink("fifo.wav", dir.file("link.txt"));
        EXPECT_THROW(file.commit(dir.file("link.txt")), EngineError);
    }
    EXPECT_EQ(test::read_text(dir.file("store/real.txt")), "new");
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("link.txt")), "fifo.wav");
    struct stat fifo {};
    ASSERT_EQ(::lstat(dir.file("fifo.wav").c_str(), &fifo), 0);
    EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
    std::vector<std::string> store;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("store"))) store.push_back(entry.path().filename());
    EXPECT_EQ(store, std::vector<std::string>{"real.txt"});
}

}  // namespace
}  // namespace velmar::io
