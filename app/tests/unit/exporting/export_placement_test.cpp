#include "exporting/export_placement.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <system_error>
#include <vector>

#include "core/process_owner.h"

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

// Files synced on this thread through the export file calls.
thread_local int syncedFiles = 0;

ExportFileCalls countingSyncs() {
    ExportFileCalls calls = ExportFileCalls::system();
    calls.syncFile = [](int fd) {
        ++syncedFiles;
        return ::fsync(fd);
    };
    return calls;
}

// Puts "new" at `destination` (in the scratch folder) through a staging file beside it;
// how many files that synced.
int syncsOfAPlacement(const ScratchFolder& scratch, const std::string& destination) {
    const std::filesystem::path target = scratch.file(destination);
    std::filesystem::create_directories(target.parent_path());
    const std::string staging = (target.parent_path() / "._velmar_export_X.wav").string();
    writeBytes(staging, "new");
    const ScopedExportFileCalls inject(countingSyncs());
    syncedFiles = 0;
    finalizeExportFile(staging, target.string());
    EXPECT_EQ(readBytes(target.string()), "new");
    return syncedFiles;
}

TEST(ExportPlacement, PartsOfAPackageInTheMakingAreNotSynced) {
    const struct {
        const char* destination;
        int syncs;
    } cases[] = {
        {"package/song.wav", 0},
        {"package/exports/deeper/song.wav", 0},
        {"package2/song.wav", 1},  // a sibling whose name starts with the package's
        {"song.wav", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        ScratchFolder scratch;
        std::filesystem::create_directories(scratch.file("package"));
        // Named as a caller may name it: a trailing slash and a "." step.
        const UnsyncedWorkFolder unsynced(scratch.path() + "/./package/");
        EXPECT_EQ(syncsOfAPlacement(scratch, c.destination), c.syncs);
    }
    ScratchFolder scratch;
    { const UnsyncedWorkFolder unsynced(scratch.file("package")); }
    EXPECT_EQ(syncsOfAPlacement(scratch, "package/song.wav"), 1) << "the folder is synced again once it ends";
    {
        const UnsyncedWorkFolder first(scratch.file("package"));
        { const UnsyncedWorkFolder second(scratch.file("package")); }
        EXPECT_EQ(syncsOfAPlacement(scratch, "package/again.wav"), 0) << "one ends, the other still holds";
    }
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

// The destination is looked at again right before the rename, so what appeared there while the
// encoder ran decides: a regular file or a link is replaced (what the link led to stays); a
// folder or a FIFO refuses the placement and stays as it is, with the work file left to its owner.
TEST(ExportPlacement, WhatAppearedAtTheDestinationMeanwhileDecidesThePlacement) {
    for (const std::string appeared : {"nothing", "file", "link", "folder", "fifo"}) {
        SCOPED_TRACE(appeared);
        ScratchFolder scratch;
        std::filesystem::create_directory(scratch.file("out"));
        const std::string destination = scratch.file("out/song.wav");
        const ExportDestination target(destination);  // nothing stands there yet
        const std::string work = target.workPath(STAGING_FILE_PREFIX, "wav");
        writeBytes(work, "the new export");
        writeBytes(scratch.file("elsewhere.wav"), "elsewhere");
        if (appeared == "file") writeBytes(destination, "written meanwhile");
        if (appeared == "link") std::filesystem::create_symlink(scratch.file("elsewhere.wav"), destination);
        if (appeared == "folder") std::filesystem::create_directory(destination);
        if (appeared == "fifo") {
            ASSERT_EQ(::mkfifo(destination.c_str(), 0600), 0);
        }
        const bool refused = appeared == "folder" || appeared == "fifo";
        if (refused) {
            try {
                placeExportFile(work, target);
                ADD_FAILURE() << "placed over a " << appeared;
            } catch (const ExportError& error) {
                EXPECT_EQ(error.code(), 1);
                EXPECT_EQ(error.description(), "song.wav is not a regular file. Nothing was written.");
            }
            struct stat info {};
            ASSERT_EQ(::lstat(destination.c_str(), &info), 0);
            EXPECT_EQ(appeared == "folder" ? S_ISDIR(info.st_mode) : S_ISFIFO(info.st_mode), true);
            EXPECT_EQ(readBytes(work), "the new export");
        } else {
            placeExportFile(work, target);
            EXPECT_EQ(readBytes(destination), "the new export");
            EXPECT_EQ(scratch.entries(scratch.file("out")), std::vector<std::string>{"song.wav"});
        }
        EXPECT_EQ(readBytes(scratch.file("elsewhere.wav")), "elsewhere");
    }
}

TEST(ExportPlacement, WorkNamesCarryTheirOwner) {
    ScratchFolder scratch;
    const ExportDestination target(scratch.file("song.wav"));
    const std::string name = std::filesystem::path(target.workPath(STAGING_FILE_PREFIX, "wav")).filename();
    const std::string start = "._velmar_export_" + own_owner_tag() + "_";
    ASSERT_EQ(name.rfind(start, 0), 0u) << name;
    // Then a fresh upper-case UUID and the extension.
    EXPECT_TRUE(std::regex_match(name.substr(start.size()),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav")))
        << name;
}

// A copy killed mid-export leaves its work files; the next export into that folder, by any copy,
// removes those whose owner has ended and keeps a running one's. Owners: this test's parent
// (running), an id no process can have, and the parent's id with another start time.
TEST(ExportPlacement, TheNextExportRemovesTheWorkFilesOfEndedOwnersOnly) {
    ScratchFolder scratch;
    const std::string folder = scratch.file("out");
    std::filesystem::create_directory(folder);
    const pid_t parent = ::getppid();
    const std::uint64_t start = process_start_ticks(parent).value_or(1);
    const std::string live = owner_tag({parent, start});
    const std::string noProcess = "2147483646-77";
    const std::string otherStart = owner_tag({parent, start + 1});
    const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000000F";
    const std::vector<std::string> ended = {
        "._velmar_export_" + noProcess + "_" + uuid + ".wav",
        "._velmar_aac_" + otherStart + "_" + uuid + ".m4a",
        "._velmar_checked_" + noProcess + "_" + uuid + ".flac",
        "._velmar_export_" + otherStart + "_" + uuid + ".zip.Ab12Cd",  // libzip's own work file
    };
    const std::string endedFolder = "._velmar_codec_" + noProcess + "_" + uuid;
    const std::vector<std::string> staying = {
        "._velmar_export_" + live + "_" + uuid + ".wav",
        "._velmar_export_" + own_owner_tag() + "_" + uuid + ".mp3",
        "._velmar_export_" + uuid + ".wav",                      // an older build's: no owner
        "._velmar_Export_" + noProcess + "_" + uuid + ".wav",    // not a work name
        ".velmar_" + noProcess + "_abcdefghij.tmp",              // the engine's, its own rule
        "other.wav",
    };
    const std::string liveFolder = "._velmar_codec_" + live + "_" + uuid;
    for (const std::string& name : ended) writeBytes(folder + "/" + name, "left");
    for (const std::string& name : staying) writeBytes(folder + "/" + name, "kept");
    for (const std::string& work : {endedFolder, liveFolder}) {
        std::filesystem::create_directory(folder + "/" + work);
        writeBytes(folder + "/" + work + "/candidate.mp3", "x");
    }
    // A link under an ended owner's name is no work file: it stays, and so does what it leads to.
    writeBytes(scratch.file("elsewhere.wav"), "elsewhere");
    const std::string link = "._velmar_export_" + noProcess + "_" + uuid + ".aiff";
    std::filesystem::create_symlink(scratch.file("elsewhere.wav"), folder + "/" + link);
    std::filesystem::create_directory_symlink(scratch.path(), folder + "/._velmar_codec_" + noProcess + "_L");

    const std::string render = scratch.file("render.wav");
    test::writeRender(render);
    copyExportAtomically(render, folder + "/song.wav", "wav");

    std::vector<std::string> expected = staying;
    expected.insert(expected.end(), {liveFolder, link, "._velmar_codec_" + noProcess + "_L", "song.wav"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratch.entries(folder), expected);
    EXPECT_EQ(readBytes(folder + "/" + liveFolder + "/candidate.mp3"), "x");
    EXPECT_EQ(readBytes(scratch.file("elsewhere.wav")), "elsewhere");
    EXPECT_TRUE(std::filesystem::exists(scratch.file("render.wav")));
}

}  // namespace export_placement_test
}  // namespace velmar::exporting
