// Room responses shipped as files: the format checks, the measured room's digest, the conversion
// to the playback rate and the length rule.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "headphones/binaural_room_response.h"
#include "headphones/headphone_profile.h"
#include "headphones/kemar_hrtf.h"

namespace velmar::headphones {
namespace baked_room_test {

void putLE(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A "VBR1" file written out field by field; each path an impulse of its own height at its own
// position, plus `fill` elsewhere.
std::string brirBytes(const std::string& id, uint32_t rate, uint32_t frames, float fill = 0.0f) {
    std::string out = "VBR1";
    putLE(out, 1, 2);
    putLE(out, rate, 4);
    putLE(out, frames, 4);
    putLE(out, id.size(), 2);
    out += id;
    for (int path = 0; path < 4; ++path) {
        for (uint32_t i = 0; i < frames; ++i) {
            const float value = i == static_cast<uint32_t>(path) % frames ? 0.5f + 0.1f * path : fill;
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            putLE(out, bits, 4);
        }
    }
    return out;
}

class BakedRooms : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path().toStdString();
        std::filesystem::create_directories(folder());
    }
    std::filesystem::path folder() const { return std::filesystem::path(root_) / "Resources/BRIR"; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder() / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::optional<BinauralRoomResponse> load(const std::string& id, double rate) const {
        return BinauralRoomResponse::loadBaked(id, rate, {root_});
    }
    void writeManifest(const std::string& digest, int version = 1, const std::string& kind = "measured") const {
        write("manifest.json", "{\"schemaVersion\": " + std::to_string(version) +
                                   ", \"rooms\": [{\"id\": \"club\", \"kind\": \"modelled\", \"sha256\": \"x\"},"
                                   " {\"id\": \"iosr_studio\", \"kind\": \"" + kind + "\", \"sha256\": \"" + digest +
                                   "\", \"note\": 1}]}");
    }

    QTemporaryDir dir_;
    std::string root_;
};

TEST_F(BakedRooms, AFileLoadsWithItsOwnSamples) {
    write("club.brir", brirBytes("club", 48000, 64));
    const std::optional<BinauralRoomResponse> room = load("club", 48000.0);
    ASSERT_TRUE(room.has_value());
    ASSERT_EQ(room->leftToLeft.size(), 64u);
    EXPECT_EQ(room->leftToLeft[0], 0.5f);
    EXPECT_EQ(room->leftToRight[1], 0.6f);
    EXPECT_EQ(room->rightToLeft[2], 0.7f);
    EXPECT_EQ(room->rightToRight[3], 0.8f);
    EXPECT_EQ(room->rightToRight[0], 0.0f);
    // Loaded anew each time: a later copy is what the next call sees.
    write("club.brir", brirBytes("club", 48000, 32));
    EXPECT_EQ(load("club", 48000.0)->leftToLeft.size(), 32u);
    // A variant's "|" is part of the file name.
    write("nearfield|close|direct.brir", brirBytes("nearfield|close|direct", 48000, 16));
    EXPECT_TRUE(load("nearfield|close|direct", 48000.0).has_value());
    // The second folder is looked in too.
    std::filesystem::create_directories(std::filesystem::path(root_) / "BRIR");
    std::ofstream(std::filesystem::path(root_) / "BRIR" / "car.brir", std::ios::binary) << brirBytes("car", 48000, 8);
    EXPECT_TRUE(load("car", 48000.0).has_value());
}

TEST_F(BakedRooms, DamagedOrUnsuitableFilesYieldNothing) {
    write("off.brir", brirBytes("off", 48000, 8));
    write(".brir", brirBytes("", 48000, 8));
    EXPECT_FALSE(load("off", 48000.0).has_value());
    EXPECT_FALSE(load("", 48000.0).has_value());
    EXPECT_FALSE(load("dead", 48000.0).has_value());

    const std::string good = brirBytes("dead", 48000, 8);
    ASSERT_EQ(good.size(), 16u + 4 + 16 * 8);
    const auto patched = [&good](std::size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    std::string nan = good;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(nan.data() + 20 + 4 * 8 + 20, &notANumber, 4);
    std::string silent = brirBytes("dead", 48000, 8);
    std::memset(silent.data() + 20 + 4 * 8 * 2, 0, 4 * 8);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"one byte short", good.substr(0, good.size() - 1)},
        {"one byte over", good + '\0'},
        {"header only", good.substr(0, 16)},
        {"magic", patched(3, '2')},
        {"version", patched(4, 2)},
        {"rate too low", brirBytes("dead", 7999, 8)},
        {"rate too high", brirBytes("dead", 192001, 8)},
        {"no frames", brirBytes("dead", 48000, 0)},
        {"too many frames", brirBytes("dead", 48000, 32769)},
        {"other id inside", brirBytes("deaf", 48000, 8)},
        {"longer id inside", brirBytes("dead2", 48000, 8)},
        {"NaN", nan},
        {"silent path", silent},
    };
    for (const auto& [what, bytes] : cases) {
        write("dead.brir", bytes);
        EXPECT_FALSE(load("dead", 48000.0).has_value()) << what;
    }
    write("dead.brir", good);
    EXPECT_TRUE(load("dead", 48000.0).has_value());
    for (double rate : {7999.0, 192001.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(load("dead", rate).has_value()) << rate;
    // An identifier cannot reach outside the room folder.
    std::ofstream(std::filesystem::path(root_) / "Resources" / "x.brir", std::ios::binary) << brirBytes("../x", 48000, 8);
    EXPECT_FALSE(load("../x", 48000.0).has_value());
}

TEST_F(BakedRooms, TheLengthCapAndRateConversion) {
    write("midfield.brir", brirBytes("midfield", 48000, 32768, 1e-4f));
    const std::optional<BinauralRoomResponse> converted = load("midfield", 44100.0);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->leftToLeft.size(), 30105u);
    EXPECT_EQ(converted->rightToRight.size(), 30105u);
    const std::optional<BinauralRoomResponse> same = load("midfield", 48000.3);
    ASSERT_TRUE(same.has_value());
    ASSERT_EQ(same->leftToLeft.size(), 32768u);
    EXPECT_EQ(same->leftToRight[1], 0.6f);
    EXPECT_EQ(same->leftToRight[5], 1e-4f);
    // A full-length file at 44.1 kHz is longer than the 44.1 kHz cap of 30105.
    write("midfield.brir", brirBytes("midfield", 44100, 32768, 1e-4f));
    EXPECT_FALSE(load("midfield", 44100.0).has_value());
    write("midfield.brir", brirBytes("midfield", 44100, 30105, 1e-4f));
    EXPECT_EQ(load("midfield", 44100.0)->leftToLeft.size(), 30105u);
}

TEST_F(BakedRooms, TheMeasuredRoomNeedsItsDigest) {
    const std::string bytes = brirBytes("iosr_studio", 48000, 32);
    write("iosr_studio.brir", bytes);
    const std::string digest =
        QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    EXPECT_FALSE(load("iosr_studio", 48000.0).has_value()) << "no manifest";
    writeManifest(digest);
    EXPECT_TRUE(load("iosr_studio", 48000.0).has_value());
    writeManifest(QString::fromStdString(digest).toUpper().toStdString());
    EXPECT_TRUE(load("iosr_studio", 48000.0).has_value()) << "upper case";
    writeManifest(digest, 2);
    EXPECT_FALSE(load("iosr_studio", 48000.0).has_value()) << "schema 2";
    writeManifest(digest, 1, "modelled");
    EXPECT_FALSE(load("iosr_studio", 48000.0).has_value()) << "kind";
    writeManifest(digest.substr(0, 63));
    EXPECT_FALSE(load("iosr_studio", 48000.0).has_value()) << "63 digits";
    writeManifest(digest);
    std::string changed = bytes;
    changed[40] = static_cast<char>(changed[40] ^ 1);
    write("iosr_studio.brir", changed);
    EXPECT_FALSE(load("iosr_studio", 48000.0).has_value()) << "one changed byte";
    // A manifest of 125 KiB or more is not read.
    write("iosr_studio.brir", bytes);
    std::string big = "{\"schemaVersion\": 1, \"rooms\": [{\"id\": \"iosr_studio\", \"kind\": \"measured\", \"sha256\": \"" +
                      digest + "\"}], \"pad\": \"";
    big += std::string(128000 - big.size() - 2, 'x') + "\"}";
    ASSERT_EQ(big.size(), 128000u);
    write("manifest.json", big);
    EXPECT_FALSE(load("iosr_studio", 48000.0).has_value()) << "big manifest";
    big.erase(big.size() - 3, 1);
    write("manifest.json", big);
    EXPECT_TRUE(load("iosr_studio", 48000.0).has_value()) << "just under";
}

}  // namespace baked_room_test
}  // namespace velmar::headphones

namespace velmar::headphones {
namespace baked_room_test {

// The rooms the build bakes (velmar-bake-rooms, run before this program is built) are the rooms
// the application would synthesise: loaded at their own rate they match sample for sample.
TEST(ShippedRooms, BakedRoomsEqualTheirRunTimeSynthesis) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    const std::string root = (program.parent_path() / ".." / ".." / "generated-resources").lexically_normal().string();
    // The head-related table the rooms were baked with, when the build made one.
    const std::optional<KemarHRTF> head = KemarHRTF::load({root});
    // irSeconds * 48000 of each room: 0.065, 0.13, 0.26, 0.1 and 0.62 s.
    const std::vector<std::pair<const char*, std::size_t>> rooms = {
        {"dead", 3120}, {"nearfield", 6240}, {"midfield", 12480}, {"car", 4800}, {"club", 29760}};
    for (const auto& [id, length] : rooms) {
        const BinauralRoomResponse::Model* model = BinauralRoomResponse::findModel(id);
        ASSERT_NE(model, nullptr) << id;
        const std::optional<BinauralRoomResponse> baked = BinauralRoomResponse::loadBaked(id, 48000.0, {root});
        ASSERT_TRUE(baked.has_value()) << id << " under " << root;
        EXPECT_EQ(baked->leftToLeft.size(), length) << id;
        const BinauralRoomResponse synthesised = BinauralRoomResponse::synthesisePhysics(
            BinauralRoomResponse::configured(*model, HeadphoneSpeakerSetup::reference, HeadphoneRoomCharacter::natural),
            48000.0, head ? &*head : nullptr);
        EXPECT_TRUE(baked->leftToLeft == synthesised.leftToLeft && baked->leftToRight == synthesised.leftToRight &&
                    baked->rightToLeft == synthesised.rightToLeft && baked->rightToRight == synthesised.rightToRight)
            << id;
    }
    // Only the base rooms ship; the measured studio has no file and so no response.
    EXPECT_FALSE(BinauralRoomResponse::loadBaked("nearfield|close|direct", 48000.0, {root}).has_value());
    EXPECT_FALSE(BinauralRoomResponse::loadBaked(MEASURED_ROOM_ID, 48000.0, {root}).has_value());
}

}  // namespace baked_room_test
}  // namespace velmar::headphones

namespace velmar::headphones {
namespace baked_room_test {

// Every file the program opens from its resource folder is there and loads: the folder beside the
// built program (this program is build/app/tests/, the program build/app/src/shell/), or the one
// named by VELMAR_RESOURCE_ROOT (the install test points it at an installed share/velmar). The
// rooms are those the program offers, so a room added without its baked file fails here too.
TEST(ProgramResources, EveryResourceTheProgramOpensIsInItsFolder) {
    std::string root;
    if (const char* named = std::getenv("VELMAR_RESOURCE_ROOT"); named != nullptr && *named != '\0') {
        root = named;
    } else {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        ASSERT_FALSE(error);
        root = (program.parent_path() / ".." / "src" / "shell" / "resources").lexically_normal().string();
    }
    EXPECT_TRUE(KemarHRTF::load({root}).has_value()) << KEMAR_HRTF_PATH << " under " << root;
    EXPECT_FALSE(loadHeadphoneCatalogue({root}).empty()) << HEADPHONE_CATALOGUE_PATH << " under " << root;
    int rooms = 0;
    for (const BinauralRoomResponse::Model& model : BinauralRoomResponse::models()) {
        // The measured studio is not shipped (the window says so); "off" has no response.
        if (model.id == "off" || model.isMeasured()) continue;
        const std::string id =
            BinauralRoomResponse::configured(model, HeadphoneSpeakerSetup::reference, HeadphoneRoomCharacter::natural).id;
        EXPECT_TRUE(BinauralRoomResponse::loadBaked(id, 48000.0, {root}).has_value())
            << "Resources/BRIR/" << id << ".brir under " << root;
        EXPECT_TRUE(BinauralRoomResponse::bakedRoomInstalled(id, {root})) << id;
        ++rooms;
    }
    EXPECT_EQ(rooms, 5);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(root) / "Resources/BRIR/manifest.json"));
}

// Where no file is, the installed-room check says so (the window then tells the user).
TEST(ProgramResources, AnEmptyFolderHoldsNoRoom) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.path().toStdString();
    EXPECT_FALSE(BinauralRoomResponse::bakedRoomInstalled("nearfield", {root}));
    EXPECT_FALSE(BinauralRoomResponse::bakedRoomInstalled("off", {root}));
    EXPECT_FALSE(BinauralRoomResponse::bakedRoomInstalled("../nearfield", {root}));
    std::filesystem::create_directories(std::filesystem::path(root) / "Resources/BRIR");
    std::ofstream(std::filesystem::path(root) / "Resources/BRIR/nearfield.brir") << "VBR1";
    EXPECT_TRUE(BinauralRoomResponse::bakedRoomInstalled("nearfield", {root}));
}

}  // namespace baked_room_test
}  // namespace velmar::headphones
