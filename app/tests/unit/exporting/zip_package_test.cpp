// The all-formats package: the safe base name, the progress and stage texts of its formats, and
// the ZIP itself read back through libzip (entry order, stored entries, contents), with the
// destination kept and no work file left after a failure or a cancel.
#include "exporting/zip_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "bridge/audio_decode.h"
#include "exporting/export_error.h"
#include "exporting/export_package.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace zip_package_test {

using test::ScratchFolder;

struct ZipEntry {
    std::string name;
    std::string bytes;
    zip_uint16_t method = 0;
};

// Every entry of the archive at `path`, in archive order.
std::vector<ZipEntry> readZip(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr) << path;
    std::vector<ZipEntry> entries;
    if (archive == nullptr) return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        ZipEntry entry{st.name, std::string(static_cast<std::size_t>(st.size), '\0'), st.comp_method};
        if (st.size > 0) {
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            EXPECT_EQ(zip_fread(file, entry.bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_discard(archive);
    return entries;
}

std::vector<std::string> workFiles(const ScratchFolder& scratch, const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : scratch.entries(folder)) {
        if (name.rfind("._velmar_", 0) == 0) found.push_back(name);
    }
    return found;
}

TEST(PackageNames, TypedNamesCannotLeaveTheirFolder) {
    struct Case {
        std::string typed;
        std::string safe;
    };
    const std::vector<Case> cases = {
        {"Song_master", "Song_master"},
        {"A/../B_master", "A_.._B_master"},
        {"../../etc", "_.._etc"},
        {"..hidden", "hidden"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there\nnl\x7f", "tab_here_nl_"},
        {"c1\xC2\x85x", "c1_x"},                 // U+0085, a control in two bytes
        {"caf\xC3\xA9 \xC2\xA0ok", "caf\xC3\xA9 \xC2\xA0ok"},  // é and a no-break space stay
        {"...", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(packageBaseName(c.typed), c.safe) << c.typed;
}

TEST(PackageNames, ProgressGlidesAndTexts) {
    // Five formats: 0.70 + 0.042 per format, the last ending at 0.91.
    const std::vector<double> five = {0.70, 0.742, 0.784, 0.826, 0.868, 0.91};
    for (std::size_t i = 0; i < five.size(); ++i) EXPECT_NEAR(packageFormatProgress(i, 5), five[i], 1e-12) << i;
    EXPECT_NEAR(packageFormatProgress(1, 1), 0.91, 1e-12);
    EXPECT_NEAR(packageFormatProgress(1, 2), 0.805, 1e-12);
    const std::vector<std::pair<std::size_t, int>> glides = {{1, 420}, {2, 210}, {3, 180}, {5, 180}};
    for (const auto& [count, ms] : glides) EXPECT_EQ(packageGlideMs(count), ms) << count;
    EXPECT_EQ(packageFormatLabel(5), "5 formats ZIP");
    EXPECT_EQ(packageFormatStage(model::ExportFormat::wav16, 1, 5), "Encoding and checking 16-bit WAV (2/5)\u2026");
    EXPECT_EQ(packageFormatStatus(model::ExportFormat::wav16), "Encoding and checking 16-bit WAV\u2026");
    EXPECT_EQ(packageEntryName("Song_master_exports", "Song_master_320.mp3"), "Song_master_exports/Song_master_320.mp3");
}

class ZipPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(scratch.file("out"));
        test::writeBytes(folder + "/b_24bit.wav", "RIFF wave bytes");
        test::writeBytes(folder + "/a_320.mp3", std::string(70000, 'm'));  // would shrink if deflated
        test::writeBytes(folder + "/c_lossless.flac", "fLaC");
    }
    ScratchFolder scratch;
    std::string folder = scratch.file("pkg/Song_master_exports");
    std::string zip = scratch.file("out/Song_master_exports.zip");
    std::vector<std::string> files = {"b_24bit.wav", "a_320.mp3", "c_lossless.flac"};
};

TEST_F(ZipPackageTest, OneTopFolderThenEveryFileStoredInTheGivenOrder) {
    test::writeBytes(zip, "an older package");
    {
        const test::ScopedUmask mask(027);
        zipFolderAtomically(folder, files, zip);
    }
    EXPECT_EQ(test::modeOf(zip) & 0777, 0640u);  // like any file the user saves
    const std::vector<ZipEntry> entries = readZip(zip);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "Song_master_exports/");
    EXPECT_EQ(entries[1].name, "Song_master_exports/b_24bit.wav");
    EXPECT_EQ(entries[2].name, "Song_master_exports/a_320.mp3");
    EXPECT_EQ(entries[3].name, "Song_master_exports/c_lossless.flac");
    EXPECT_EQ(entries[1].bytes, "RIFF wave bytes");
    EXPECT_EQ(entries[2].bytes, std::string(70000, 'm'));
    EXPECT_EQ(entries[3].bytes, "fLaC");
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_EQ(entries[i].method, ZIP_CM_STORE) << entries[i].name;
    EXPECT_TRUE(workFiles(scratch, scratch.file("out")).empty());
    // A folder given with a trailing slash names the same top folder.
    zipFolderAtomically(folder + "/", {"c_lossless.flac"}, zip);
    EXPECT_EQ(readZip(zip)[1].name, "Song_master_exports/c_lossless.flac");
}

// Packed in one step and placed in another: until the placement the destination keeps its old
// bytes and the archive waits under one work name, which goes with a package dropped unplaced;
// placed, it is the archive zipFolderAtomically makes. A folder made for it goes with it too.
TEST_F(ZipPackageTest, APackedArchiveAppearsOnlyWhenPlaced) {
    test::writeBytes(zip, "an older package");
    std::unique_ptr<StagedZipPackage> staged = packZipBeside(folder, files, zip);
    EXPECT_EQ(test::readBytes(zip), "an older package");
    EXPECT_EQ(workFiles(scratch, scratch.file("out")).size(), 1u);
    staged->place();
    EXPECT_TRUE(workFiles(scratch, scratch.file("out")).empty());
    const std::vector<ZipEntry> entries = readZip(zip);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].name, "Song_master_exports/a_320.mp3");
    EXPECT_EQ(entries[2].bytes, std::string(70000, 'm'));

    const std::string inNewFolder = scratch.file("out/new/Song.zip");
    staged = packZipBeside(folder, files, inNewFolder);
    EXPECT_EQ(workFiles(scratch, scratch.file("out/new")).size(), 1u);
    staged.reset();
    EXPECT_FALSE(std::filesystem::exists(scratch.file("out/new")));
}

TEST_F(ZipPackageTest, AFailureKeepsTheOldArchiveAndLeavesNoWorkFile) {
    test::writeBytes(zip, "an older package");
    files.push_back("missing.m4a");
    try {
        zipFolderAtomically(folder, files, zip);
        FAIL() << "packed a missing file";
    } catch (const ExportError& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_FALSE(error.description().empty());
        EXPECT_NE(error.description(), ZIP_PACKAGE_FAILED) << "libzip's own words are kept";
    }
    EXPECT_EQ(test::readBytes(zip), "an older package");
    EXPECT_TRUE(workFiles(scratch, scratch.file("out")).empty());
}

TEST_F(ZipPackageTest, ACancelBeforeThePackagePlacesNothing) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(zipFolderAtomically(folder, files, zip, stop.get_token()), bridge::OperationCancelled);
    EXPECT_FALSE(std::filesystem::exists(zip));
    EXPECT_TRUE(workFiles(scratch, scratch.file("out")).empty());
}

TEST_F(ZipPackageTest, ACancelWhileTheArchiveIsWrittenStopsItAndLeavesNothing) {
    // The second entry is a FIFO: libzip blocks reading it while it writes the archive, so the
    // stop is requested exactly while the write runs, and the FIFO's bytes then let it go on.
    ASSERT_EQ(::mkfifo((folder + "/slow.m4a").c_str(), 0600), 0);
    test::writeBytes(zip, "an older package");
    std::stop_source stop;
    std::thread writer([&] {
        const int fd = ::open((folder + "/slow.m4a").c_str(), O_WRONLY);  // waits for libzip's reader
        stop.request_stop();
        const std::string bytes(4096, 'a');
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
        }
    });
    bool cancelled = false;
    try {
        zipFolderAtomically(folder, {"b_24bit.wav", "slow.m4a", "c_lossless.flac"}, zip, stop.get_token());
    } catch (const bridge::OperationCancelled&) {
        cancelled = true;
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    writer.join();
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(test::readBytes(zip), "an older package");
    EXPECT_TRUE(workFiles(scratch, scratch.file("out")).empty()) << workFiles(scratch, scratch.file("out")).front();
}

}  // namespace zip_package_test
}  // namespace velmar::exporting
