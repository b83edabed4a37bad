// Taking one audio file out of a finished ZIP: the extension allow-list, the exact bytes, the
// temporary file's name, mode and folder, and the refusals (no entry, empty, larger than
// declared, a name that climbs out of its folder) that must leave no file behind.
#include "exporting/delivery_archive_audio.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <utility>
#include <vector>

#include "bridge/private_temp_folder.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace delivery_archive_audio_test {

using test::ScratchFolder;

// A stored ZIP at `path` with the given (name, bytes) entries, written by libzip.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        if (!name.empty() && name.back() == '/') {
            ASSERT_GE(zip_dir_add(zip, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
    return names;
}

int extractCode(const std::string& entry, const std::string& zip, const bridge::PrivateTempFolder& folder) {
    try {
        DeliveryArchiveAudio::extract(entry, zip, folder);
    } catch (const DeliveryArchiveError& error) {
        EXPECT_STREQ(error.domain(), "VelmarDeliveryReview");
        return error.code();
    }
    return 0;
}

struct DeliveryArchiveAudioTest : ::testing::Test {
    ScratchFolder scratch;
    ScratchFolder temp;
    bridge::PrivateTempFolder folder = bridge::PrivateTempFolder::under(temp.path());
    std::string zip = scratch.file("song.zip");
};

TEST(DeliveryArchiveAudioExtension, AllowListInAnyCase) {
    struct Case {
        const char* entry;
        const char* extension;
    };
    const Case cases[] = {
        {"song_exports/x.WAV", "wav"}, {"a.flac", "flac"},     {"a.Mp3", "mp3"},     {"f/a.m4a", "m4a"},
        {"a.txt", ""},                 {"a.wav.txt", ""},      {"wav", ""},          {".wav", ""},
        {"dir.wav/readme", ""},        {"a.aiff", ""},         {"a.", ""},           {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DeliveryArchiveAudio::acceptedExtension(c.entry), c.extension) << c.entry;
}

TEST_F(DeliveryArchiveAudioTest, UpperCaseWavEntryGivesItsExactBytesInAPrivateFile) {
    std::string bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
    writeZip(zip, {{"song_exports/", ""}, {"song_exports/Song.WAV", bytes}, {"song_exports/song.mp3", "mp3"}});
    const std::string path = DeliveryArchiveAudio::extract("song_exports/Song.WAV", zip, folder);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder.path()));
    EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(),
                                 std::regex("velmar_delivery_review_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                            "[0-9A-F]{12}\\.wav")))
        << path;
    EXPECT_EQ(readAll(path), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A second extraction is a new file.
    const std::string again = DeliveryArchiveAudio::extract("song_exports/Song.WAV", zip, folder);
    EXPECT_NE(again, path);
    EXPECT_EQ(filesIn(folder.path()).size(), 2u);
}

TEST_F(DeliveryArchiveAudioTest, RefusalsLeaveNoFile) {
    writeZip(zip, {{"song_exports/notes.txt", "text"}, {"song_exports/empty.wav", ""}, {"song_exports/a.wav", "RIFF"}});
    struct Case {
        const char* entry;
        std::string archive;
        int code;
    };
    const Case cases[] = {
        {"song_exports/notes.txt", zip, 1},
        {"song_exports/empty.wav", zip, 3},
        {"song_exports/missing.wav", zip, 3},
        {"song_exports/A.wav", zip, 3},  // names are matched exactly, case included
        {"a.wav", zip, 3},
        {"song_exports/a.wav", scratch.file("gone.zip"), 3},
        {"song_exports/a.wav", scratch.path(), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extractCode(c.entry, c.archive, folder), c.code) << c.entry << " " << c.archive;
        EXPECT_TRUE(filesIn(folder.path()).empty()) << c.entry;
    }
}

TEST_F(DeliveryArchiveAudioTest, NoTemporaryFolderIsCode2) {
    writeZip(zip, {{"a.wav", "RIFF"}});
    ScratchFolder other;
    bridge::PrivateTempFolder gone = bridge::PrivateTempFolder::under(other.path());
    std::filesystem::remove_all(gone.path());
    EXPECT_EQ(extractCode("a.wav", zip, gone), 2);
}

// The entry's stored data is longer than the sizes its headers declare: refused, nothing kept.
TEST_F(DeliveryArchiveAudioTest, EntryLongerThanDeclaredIsRefused) {
    const std::string data(5000, 'x');
    writeZip(zip, {{"a.wav", data}});
    std::string bytes = readAll(zip);
    // Both headers carry the uncompressed size: the local header at offset 22, the central
    // directory entry (signature PK\1\2) at offset 24. Declare 100 bytes in both.
    const std::uint32_t declared = 100;
    char little[4];
    for (int i = 0; i < 4; ++i) little[i] = static_cast<char>((declared >> (8 * i)) & 0xff);
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04", 4), 0);
    std::memcpy(&bytes[22], little, 4);
    const size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(central, std::string::npos);
    std::memcpy(&bytes[central + 24], little, 4);
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_EQ(extractCode("a.wav", zip, folder), 3);
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST_F(DeliveryArchiveAudioTest, ClimbingEntryNameWritesOnlyTheTemporaryFile) {
    writeZip(zip, {{"../a.wav", "RIFFdata"}, {"/abs/b.wav", "RIFFmore"}});
    const auto before = filesIn(scratch.path());
    const std::string path = DeliveryArchiveAudio::extract("../a.wav", zip, folder);
    EXPECT_EQ(readAll(path), "RIFFdata");
    const std::string second = DeliveryArchiveAudio::extract("/abs/b.wav", zip, folder);
    EXPECT_EQ(readAll(second), "RIFFmore");
    EXPECT_EQ(filesIn(scratch.path()), before);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path()).parent_path() / "a.wav"));
    EXPECT_EQ(filesIn(folder.path()).size(), 2u);
}

}  // namespace delivery_archive_audio_test
}  // namespace velmar::exporting
