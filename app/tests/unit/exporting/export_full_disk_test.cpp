// A full disk named as a full disk by every format: the rule that tells it from an outside
// program's failure, each encoder with a stand-in program that fails the way the real one does
// on a full disk, and every format exported onto a real small tmpfs that is full.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bridge/engine_error.h"
#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "exporting/aac_encoder.h"
#include "exporting/export_error.h"
#include "exporting/export_file_calls.h"
#include "exporting/export_placement.h"
#include "exporting/export_tools.h"
#include "exporting/export_verification.h"
#include "exporting/flac_encoder.h"
#include "exporting/lossy_export.h"
#include "exporting/mp3_encoder.h"
#include "exporting/zip_package.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace export_full_disk_test {

using test::ScratchFolder;

// The space statvfs reports for every folder, in 4 KiB blocks (superuser or not).
thread_local unsigned long long reportedFreeBytes = 0;

int reportSpace(const char*, struct statvfs* info) {
    std::memset(info, 0, sizeof *info);
    info->f_frsize = 4096;
    info->f_bsize = 4096;
    info->f_bfree = reportedFreeBytes / 4096;
    info->f_bavail = reportedFreeBytes / 4096;
    return 0;
}

// Replaces statvfs on this thread, reporting `freeBytes`.
struct ScopedFreeSpace {
    explicit ScopedFreeSpace(unsigned long long freeBytes)
        : calls([] {
              ExportFileCalls c = ExportFileCalls::system();
              c.folderSpace = reportSpace;
              return c;
          }()),
          scope(calls) {
        reportedFreeBytes = freeBytes;
    }
    ExportFileCalls calls;
    ScopedExportFileCalls scope;
};

struct SpaceCase {
    const char* text;
    bool failed;
    unsigned long long freeBytes;
    bool full;
};

constexpr unsigned long long PLENTY = 1ull << 30;

const SpaceCase SPACE_CASES[] = {
    // lame names no cause: the space left decides, on each side of the margin.
    {"Error writing mp3 output", true, 0, true},
    {"Error writing mp3 output", true, FULL_DISK_MARGIN_BYTES - 4096, true},
    {"Error writing mp3 output", true, FULL_DISK_MARGIN_BYTES, false},
    {"Error writing mp3 output", true, PLENTY, false},
    // A program that succeeded on a nearly full disk did not run out of space.
    {"", false, 0, false},
    // ffmpeg ends with status 0 after its trailer could not be written.
    {"Error writing trailer of x.m4a: No space left on device", false, PLENTY, true},
    // The engine's failed writes: libsndfile's and the system's words.
    {"LibsndfileError: Error writing 'x.flac': System error : No space left on device.", true, PLENTY, true},
    {"OSError: [Errno 122] Disk quota exceeded: 'x.flac'", true, PLENTY, true},
    {"Write error: NO SPACE LEFT ON DEVICE", true, PLENTY, true},
    {"Invalid data found when processing input", true, PLENTY, false},
};

TEST(FullDisk, AProgramRanOutOfSpaceByItsWordsOrByTheSpaceLeftAfterItFailed) {
    for (const SpaceCase& c : SPACE_CASES) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.freeBytes));
        const ScopedFreeSpace space(c.freeBytes);
        EXPECT_EQ(programRanOutOfSpace("/music", c.text, c.failed), c.full);
    }
}

std::string fullDiskText(const std::string& folder) { return "Not enough disk space in " + folder + ". Nothing was written."; }

// An export into scratch/out over an existing file.
class StandInPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeRender(render);
        std::filesystem::create_directory(out);
    }

    // Runs `encode` onto out/song.<extension> over an old file; returns the failure's text and
    // checks that the old file and nothing else is there.
    std::string failure(const std::string& extension, const std::function<void(const std::string&)>& encode) {
        const std::string destination = out + "/song." + extension;
        test::writeBytes(destination, "the previous export");
        std::string text = "no failure";
        try {
            encode(destination);
        } catch (const ExportError& error) {
            text = error.description();
        } catch (const bridge::EngineError& error) {
            text = "engine: " + error.errorDescription();
        }
        EXPECT_EQ(test::readBytes(destination), "the previous export");
        EXPECT_EQ(scratch.entries(out), std::vector<std::string>{"song." + extension});
        std::filesystem::remove(destination);
        return text;
    }

    ScratchFolder scratch;
    std::string render = scratch.file("render.wav");
    std::string out = scratch.file("out");
};

TEST_F(StandInPrograms, EachEncodersFullDiskNamesTheFolder) {
    // Each writes part of its output (the last argument), then fails as the real program does
    // when the disk is full.
    test::writeScript(scratch.file("lame"),
                      "for last; do :; done; printf 'ID3' > \"$last\"; echo 'Error writing mp3 output ' >&2; exit 1");
    const std::string ffmpegFull = "printf 'ftyp' > \"${last#file:}\";"
                                   " echo \"Error writing trailer of ${last#file:}: No space left on device\" >&2; exit 0";
    test::writeScript(scratch.file("ffmpeg"), "for last; do :; done; " + ffmpegFull);
    // The raw encode goes through; writing the tags runs out of space.
    test::writeScript(scratch.file("ffmpeg-tags"), "for last; do :; done; case \"$last\" in *._velmar_aac_*)"
                                                   " printf 'ftyp' > \"${last#file:}\"; exit 0;; esac; " + ffmpegFull);
    test::writeScript(scratch.file("engine"),
                      "echo \"LibsndfileError: Error writing 'x.flac': System error : No space left on device.\" >&2;"
                      " exit 1");
    ExportTools tools;
    tools.lame = scratch.file("lame");
    tools.ffmpeg = scratch.file("ffmpeg");
    const bridge::EngineRunner engine(scratch.file("engine"), bridge::PrivateTempFolder::under(scratch.path()));
    auto mp3 = [&](const std::string& to) { encodeMP3Unchecked(render, to, {}, {}, tools); };
    auto aac = [&](const std::string& to) { encodeAACUnchecked(render, to, {}, {}, tools); };
    auto tagged = [&](const std::string& to) {
        model::ExportMetadata metadata;
        metadata.title = "Song";
        ExportTools tagging = tools;
        tagging.ffmpeg = scratch.file("ffmpeg-tags");
        encodeAACUnchecked(render, to, metadata, {}, tagging);
    };
    auto flac = [&](const std::string& to) { encodeFLAC(render, to, &engine); };
    {
        // lame's words name no cause: on a full disk its failure is the full disk ...
        const ScopedFreeSpace space(0);
        EXPECT_EQ(failure("mp3", mp3), fullDiskText(out));
    }
    {
        // ... and elsewhere its own words.
        const ScopedFreeSpace space(PLENTY);
        EXPECT_EQ(failure("mp3", mp3), "Error writing mp3 output \n");
        EXPECT_EQ(failure("m4a", aac), fullDiskText(out));
        EXPECT_EQ(failure("m4a", tagged), fullDiskText(out));
        EXPECT_EQ(failure("flac", flac), fullDiskText(out));
    }
    // Any other engine failure stays the engine's.
    test::writeScript(scratch.file("engine"), "echo 'LibsndfileError: Error writing: System error.' >&2; exit 1");
    const ScopedFreeSpace space(PLENTY);
    EXPECT_EQ(failure("flac", flac), "engine: Engine error: This file could not be opened. It may have been moved, renamed, or deleted.");
}

// A tmpfs of `bytes` mounted on a fresh folder, unmounted when the object goes; mounted() is
// false where this machine does not let the tests mount one.
class SmallTmpfs {
public:
    SmallTmpfs(const std::string& path, unsigned long long bytes) : path_(path) {
        std::filesystem::create_directories(path_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        error_ = errno;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    std::string path_;
    bool mounted_ = false;
    int error_ = 0;
};

// Fills the file system of `folder` with a file "filler" until only `left` bytes are free.
void fillLeaving(const std::string& folder, unsigned long long left) {
    const std::string filler = folder + "/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::vector<char> block(4096, 'f');
        while (out.write(block.data(), block.size())) {
        }
    }
    struct statvfs info {};
    ASSERT_EQ(::statvfs(folder.c_str(), &info), 0);
    const auto size = std::filesystem::file_size(filler);
    std::filesystem::resize_file(filler, size > left ? size - left : 0);
}

// 2 s of stereo noise at 44.1 kHz, 24-bit: every encoding of it is larger than 16 KiB.
void writeNoise(const std::string& path) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<std::int32_t> noise(-4000000, 4000000);
    test::writeWav24(path, 44100, 2, 88200, [&](long, int) { return noise(generator); });
}

TEST(FullDisk, EveryFormatOnAFullTmpfsNamesTheFullDiskAndLeavesTheOldFile) {
    ScratchFolder scratch;
    const SmallTmpfs disk(scratch.file("disk"), 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(disk.error());
    const std::string render = scratch.file("render.wav");
    writeNoise(render);
    const std::string out = scratch.file("disk/out");
    std::filesystem::create_directory(out);
    const bridge::EngineRunner engine(test::enginePath(), bridge::PrivateTempFolder::under(scratch.path()));
    const ExportTools tools = ExportTools::installed();
    const model::Analysis expected{};  // never read: each export fails before its measurement

    struct Format {
        const char* extension;
        std::function<void(const std::string&)> run;
    };
    const std::vector<Format> formats = {
        {"wav", [&](const std::string& to) {
             encodeAndVerifyExport(model::ExportFormat::wav24, render, to, expected, -1.0, model::DitherMode::off, {},
                                   &engine, {}, {}, tools);
         }},
        {"wav", [&](const std::string& to) {
             encodeAndVerifyExport(model::ExportFormat::wav16, render, to, expected, -1.0, model::DitherMode::shaped,
                                   {}, &engine, {}, {}, tools);
         }},
        {"flac", [&](const std::string& to) {
             encodeAndVerifyExport(model::ExportFormat::flacHigh, render, to, expected, -1.0, model::DitherMode::off,
                                   {}, &engine, {}, {}, tools);
         }},
        {"mp3", [&](const std::string& to) {
             encodeAndVerifyExport(model::ExportFormat::mp3High, render, to, expected, -1.0, model::DitherMode::off, {},
                                   &engine, {}, {}, tools);
         }},
        {"m4a", [&](const std::string& to) {
             encodeAndVerifyExport(model::ExportFormat::aacHigh, render, to, expected, -1.0, model::DitherMode::off, {},
                                   &engine, {}, {}, tools);
         }},
        {"zip", [&](const std::string& to) { zipFolderAtomically(scratch.path(), {"render.wav"}, to); }},
        // The loop's corrected copy, written after a first candidate peaked over the ceiling.
        {"mp3", [&](const std::string& to) {
             verifyLossyExport(
                 render, to, -1.0f, [](const std::string&, const std::string& into) { test::writeBytes(into, "x"); },
                 [](const std::string&) { return std::optional<float>(2.0f); });
         }},
    };
    const std::string old = "the previous export";
    for (const Format& format : formats) {
        SCOPED_TRACE(format.extension);
        const std::string destination = out + "/song." + format.extension;
        test::writeBytes(destination, old);
        fillLeaving(scratch.file("disk"), 16 * 1024);
        try {
            format.run(destination);
            ADD_FAILURE() << "no failure";
        } catch (const ExportError& error) {
            EXPECT_EQ(error.description(), fullDiskText(out));
        }
        EXPECT_EQ(test::readBytes(destination), old);
        EXPECT_EQ(scratch.entries(out), std::vector<std::string>{"song." + std::string(format.extension)});
        std::filesystem::remove(destination);
        std::filesystem::remove(scratch.file("disk/filler"));
    }
}

}  // namespace export_full_disk_test
}  // namespace velmar::exporting
