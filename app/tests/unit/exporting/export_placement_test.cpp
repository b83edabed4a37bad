#include "exporting/export_placement.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "exporting/export_error.h"
#include "exporting/export_file_calls.h"
#include "exporting/wav16_encoder.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace export_placement_test {

using test::readBytes;
using test::ScratchFolder;
using test::writeBytes;

// True when any entry of `folder` is a hidden work file of an export.
bool hasWorkFiles(const ScratchFolder& scratch, const std::string& folder) {
    for (const std::string& name : scratch.entries(folder)) {
        if (name.rfind("._velmar_", 0) == 0) return true;
    }
    return false;
}

TEST(ExportPlacement, TheWavDeliverableIsTheRenderByteForByte) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const std::string destination = scratch.file("song_24bit.wav");
    copyExportAtomically(render, destination, "wav");
    EXPECT_EQ(readBytes(destination), readBytes(render));
    EXPECT_FALSE(hasWorkFiles(scratch, scratch.path()));
}

TEST(ExportPlacement, MissingFoldersAreCreated) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const std::string destination = scratch.file("a/b/song.wav");
    copyExportAtomically(render, destination, "wav");
    EXPECT_EQ(readBytes(destination), readBytes(render));
}

TEST(ExportPlacement, AFailedExportTakesBackTheFoldersItCreated) {
    ScratchFolder scratch;
    const std::string source = scratch.file("not-audio.wav");
    writeBytes(source, "no audio here");
    EXPECT_THROW(encodeWAV16(source, scratch.file("new/deeper/song.wav"), model::DitherMode::off), ExportError);
    // The source is unreadable before anything is made; a failure after the folders exist:
    const ExportFileCalls failingRename{ExportFileCalls::system().openFile, ExportFileCalls::system().writeFile,
                                        ExportFileCalls::system().syncFile, [](const char*, const char*) {
                                            errno = EIO;
                                            return -1;
                                        }};
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    {
        const ScopedExportFileCalls inject(failingRename);
        EXPECT_THROW(copyExportAtomically(render, scratch.file("new/deeper/song.wav"), "wav"), std::system_error);
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.file("new")));
}

TEST(ExportPlacement, AnExistingFileIsReplacedWithTheNewOne) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const std::string destination = scratch.file("song.wav");
    writeBytes(destination, "the previous export");
    copyExportAtomically(render, destination, "wav");
    EXPECT_EQ(readBytes(destination), readBytes(render));
    EXPECT_FALSE(hasWorkFiles(scratch, scratch.path()));
}

TEST(ExportPlacement, ALinkAtTheDestinationIsReplacedAndWhatItLedToIsUntouched) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const std::string elsewhere = scratch.file("elsewhere.wav");
    writeBytes(elsewhere, "keep me");
    const std::string destination = scratch.file("song.wav");
    std::filesystem::create_symlink(elsewhere, destination);
    copyExportAtomically(render, destination, "wav");
    EXPECT_FALSE(std::filesystem::is_symlink(destination));
    EXPECT_EQ(readBytes(destination), readBytes(render));
    EXPECT_EQ(readBytes(elsewhere), "keep me");
}

TEST(ExportPlacement, AFifoAtTheDestinationIsRefusedAndNeverOpened) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const std::string destination = scratch.file("song.wav");
    ASSERT_EQ(::mkfifo(destination.c_str(), 0644), 0);
    // Opening the FIFO for writing would block this test for ever: the refusal must come first.
    try {
        copyExportAtomically(render, destination, "wav");
        FAIL() << "a FIFO was written";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "song.wav is not a regular file. Nothing was written.");
    }
    struct stat info {};
    ASSERT_EQ(::lstat(destination.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(hasWorkFiles(scratch, scratch.path()));
}

TEST(ExportPlacement, FoldersAndSocketsAtTheDestinationAreRefused) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const std::string folder = scratch.file("song.wav");
    std::filesystem::create_directory(folder);
    EXPECT_THROW(copyExportAtomically(render, folder, "wav"), ExportError);
    EXPECT_THROW(copyExportAtomically(render, scratch.file("new/"), "wav"), ExportError);
    EXPECT_THROW(copyExportAtomically(render, scratch.file("new/.."), "wav"), ExportError);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("new")));

    const std::string socketPath = scratch.file("s.wav");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    try {
        encodeWAV16(render, socketPath, model::DitherMode::off);
        FAIL() << "a socket was replaced";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.description(), "s.wav is not a regular file. Nothing was written.");
    }
    ::close(fd);
    EXPECT_TRUE(std::filesystem::is_socket(socketPath));
    EXPECT_FALSE(hasWorkFiles(scratch, scratch.path()));
}

TEST(ExportPlacement, DeliveredFilesFollowTheUmaskNotTheRender) {
    ScratchFolder scratch;
    const test::ScopedUmask mask(022);
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    ASSERT_EQ(test::modeOf(render), 0600);
    const std::string destination = scratch.file("song.wav");
    writeBytes(destination, "old");
    ::chmod(destination.c_str(), 0600);
    copyExportAtomically(render, destination, "wav");
    EXPECT_EQ(test::modeOf(destination), 0644);
}

TEST(ExportPlacement, FinalizeMovesAStagingFileInPlace) {
    ScratchFolder scratch;
    const std::string staging = scratch.file("._velmar_export_X.wav");
    writeBytes(staging, "new");
    const std::string destination = scratch.file("song.wav");
    writeBytes(destination, "old");
    finalizeExportFile(staging, destination);
    EXPECT_EQ(readBytes(destination), "new");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"song.wav"});
}

// What one injected failure of the file layer must read as.
struct InjectedFailure {
    const char* call;
    int error;
    const char* expected;  // with <folder> for the destination folder
};

ExportFileCalls failing(const std::string& call, int error) {
    static thread_local int injectedError = 0;
    injectedError = error;
    ExportFileCalls calls = ExportFileCalls::system();
    if (call == "open") {
        calls.openFile = [](const char*, int, mode_t) {
            errno = injectedError;
            return -1;
        };
    } else if (call == "write") {
        calls.writeFile = [](int, const void*, std::size_t) -> ssize_t {
            errno = injectedError;
            return -1;
        };
    } else if (call == "fsync") {
        calls.syncFile = [](int) {
            errno = injectedError;
            return -1;
        };
    } else {
        calls.renameFile = [](const char*, const char*) {
            errno = injectedError;
            return -1;
        };
    }
    return calls;
}

std::string withFolder(std::string text, const std::string& folder) {
    const std::string mark = "<folder>";
    text.replace(text.find(mark), mark.size(), folder);
    return text;
}

const InjectedFailure INJECTED_FAILURES[] = {
    {"write", ENOSPC, "Not enough disk space in <folder>. Nothing was written."},
    {"write", EDQUOT, "Not enough disk space in <folder>. Nothing was written."},
    {"fsync", ENOSPC, "Not enough disk space in <folder>. Nothing was written."},
    {"open", EROFS, "<folder> cannot be written to. Nothing was written."},
    {"open", EACCES, "<folder> cannot be written to. Nothing was written."},
    {"rename", EROFS, "<folder> cannot be written to. Nothing was written."},
};

TEST(ExportPlacement, FullDisksAndReadOnlyFoldersLeaveTheOldFileAndNoWorkFiles) {
    for (const InjectedFailure& failure : INJECTED_FAILURES) {
        SCOPED_TRACE(std::string(failure.call) + " " + std::to_string(failure.error));
        for (const bool wav16 : {false, true}) {
            ScratchFolder scratch;
            const std::string render = scratch.file("render.wav");
            test::writeRender(render);
            const std::string folder = scratch.file("out");
            std::filesystem::create_directory(folder);
            const std::string destination = folder + "/song.wav";
            writeBytes(destination, "the previous export");
            try {
                const ScopedExportFileCalls inject(failing(failure.call, failure.error));
                if (wav16) {
                    encodeWAV16(render, destination, model::DitherMode::shaped);
                } else {
                    copyExportAtomically(render, destination, "wav");
                }
                ADD_FAILURE() << "no failure";
            } catch (const ExportError& error) {
                EXPECT_EQ(error.code(), 1);
                EXPECT_EQ(error.description(), withFolder(failure.expected, folder));
            }
            EXPECT_EQ(readBytes(destination), "the previous export");
            EXPECT_EQ(scratch.entries(folder), std::vector<std::string>{"song.wav"});
        }
    }
}

TEST(ExportPlacement, OtherFileErrorsKeepTheSystemsWords) {
    ScratchFolder scratch;
    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    const ScopedExportFileCalls inject(failing("write", EIO));
    try {
        copyExportAtomically(render, scratch.file("song.wav"), "wav");
        FAIL() << "no failure";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EIO);
    }
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"render.wav"});
}

TEST(ExportPlacement, AMissingSourceCreatesNothing) {
    ScratchFolder scratch;
    EXPECT_THROW(copyExportAtomically(scratch.file("gone.wav"), scratch.file("new/song.wav"), "wav"),
                 std::system_error);
    EXPECT_TRUE(scratch.entries().empty());
}

}  // namespace export_placement_test
}  // namespace velmar::exporting
