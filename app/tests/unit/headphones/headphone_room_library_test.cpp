// The imported room library: WAV checks, the room files, the stored list and loading.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "headphones/headphone_room_library.h"
#include "model/documents/secure_file_read.h"

namespace velmar::headphones {
namespace room_library_test {

using Kind = HeadphoneRoomLibrary::ImportError::Kind;
using Sample = std::function<float(int channel, int64_t frame)>;

const char* const FORMAT_TEXT =
    "Use a four-channel WAV: 1 = left speaker \u2192 left ear, 2 = left \u2192 right, 3 = right \u2192 left, "
    "4 = right \u2192 right. Sample rates: 8\u2013192 kHz.";
const char* const LENGTH_TEXT =
    "Use an impulse response no longer than 683 ms and a WAV smaller than 16 MB. Trim its tail first if needed.";
const char* const SIGNAL_TEXT = "The response contains invalid samples or an empty direct path.";
const char* const FULL_TEXT = "The room library holds 16 responses. Remove one before importing another.";
const char* const MISSING_TEXT =
    "The saved room response is missing or damaged. Choose another room or import it again.";

void put16(QByteArray& out, uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}
void put32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 32-bit float WAV written field by field (RIFF, "fmt " of format 3, "data").
QByteArray wav(int channels, int rate, int64_t frames, const Sample& sample) {
    QByteArray data;
    for (int64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            float v = sample(c, f);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put32(data, bits);
        }
    }
    QByteArray out("RIFF");
    put32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 3);
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate * channels * 4));
    put16(out, static_cast<uint16_t>(channels * 4));
    put16(out, 32);
    out.append("data");
    put32(out, static_cast<uint32_t>(data.size()));
    out.append(data);
    return out;
}

// Direct paths hold an impulse at frame 0, cross paths a smaller one at frame 1.
float room(int channel, int64_t frame) {
    if (channel == 0 || channel == 3) return frame == 0 ? 0.8f : 0.0f;
    return frame == 1 ? 0.3f : 0.0f;
}

class RoomLibrary : public ::testing::Test {
protected:
    RoomLibrary() : settings_(dir_.filePath("prefs.ini"), QSettings::IniFormat) {}
    std::string rooms() const { return dir_.filePath("data/Velmar/HeadphoneRooms").toStdString(); }
    HeadphoneRoomLibrary library() { return HeadphoneRoomLibrary(settings_, rooms()); }
    std::string write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName().toStdString();
    }
    QStringList roomFiles() const {
        return QDir(QString::fromStdString(rooms())).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    void storeList(const std::string& json) { settings_.setValue(HeadphoneRoomLibrary::LIST_KEY, QByteArray::fromStdString(json)); }
    static std::string entry(int n, const std::string& name = "", double rate = 48000.0, int64_t frames = 4800) {
        char id[40];
        std::snprintf(id, sizeof id, "A1B2C3D4-0000-4000-8000-%012d", n);
        return std::string("{\"id\":\"") + id + "\",\"name\":\"" + (name.empty() ? "Room " + std::to_string(n) : name) +
               "\",\"sampleRate\":" + std::to_string(rate) + ",\"frames\":" + std::to_string(frames) + "}";
    }

    QTemporaryDir dir_;
    QSettings settings_;
};

TEST_F(RoomLibrary, ImportRefusesBadFilesWithTheirMessageAndLeavesNothing) {
    QByteArray good = wav(4, 48000, 64, room);
    QByteArray notRiff = good;
    notRiff.replace(0, 4, "RIFX");
    QByteArray notWave = good;
    notWave.replace(8, 4, "AVI ");
    const auto with = [](int channel, int64_t frame, float value) {
        return [=](int c, int64_t f) { return c == channel && f == frame ? value : room(c, f); };
    };
    const std::vector<std::tuple<std::string, QByteArray, std::string>> cases = {
        {"eleven bytes", QByteArray("RIFF1234WAV"), FORMAT_TEXT},
        {"not RIFF", notRiff, FORMAT_TEXT},
        {"not WAVE", notWave, FORMAT_TEXT},
        {"RIFF/WAVE without chunks", QByteArray("RIFF\x04\0\0\0WAVE", 12), FORMAT_TEXT},
        {"two channels", wav(2, 48000, 64, room), FORMAT_TEXT},
        {"six channels", wav(6, 48000, 64, room), FORMAT_TEXT},
        {"rate 7000", wav(4, 7000, 64, room), FORMAT_TEXT},
        {"no frames", wav(4, 48000, 0, room), LENGTH_TEXT},
        {"32769 frames at 48 kHz", wav(4, 48000, 32769, room), LENGTH_TEXT},
        {"30106 frames at 44.1 kHz", wav(4, 44100, 30106, room), LENGTH_TEXT},
        // The header announces 64 frames; the file ends after 54, or one byte short of 64.
        {"ten frames cut off", good.left(good.size() - 10 * 16), LENGTH_TEXT},
        {"one byte cut off", good.left(good.size() - 1), LENGTH_TEXT},
        {"a sample of 16.5", wav(4, 48000, 64, with(2, 5, 16.5f)), SIGNAL_TEXT},
        {"a NaN", wav(4, 48000, 64, with(1, 7, NAN)), SIGNAL_TEXT},
        {"silent left to left", wav(4, 48000, 64, with(0, 0, 0.0f)), SIGNAL_TEXT},
        {"silent right to right", wav(4, 48000, 64, with(3, 0, 0.0f)), SIGNAL_TEXT},
    };
    for (const auto& [label, bytes, text] : cases) {
        SCOPED_TRACE(label);
        const std::string path = write("bad.wav", bytes);
        try {
            library().importWAV(path);
            ADD_FAILURE() << "imported";
        } catch (const HeadphoneRoomLibrary::ImportError& error) {
            EXPECT_EQ(std::string(error.what()), text);
        }
        EXPECT_TRUE(library().assets().empty());
        EXPECT_TRUE(roomFiles().isEmpty());
    }
    EXPECT_FALSE(settings_.contains(HeadphoneRoomLibrary::LIST_KEY));
}

TEST_F(RoomLibrary, ImportStoresTheRoomAndItsEntry) {
    // At the cap at 48 kHz and at 44.1 kHz; silent cross paths are fine.
    const std::string a = write("My Room.wav", wav(4, 48000, 32768, room));
    const std::string b = write("Booth.take.wav", wav(4, 44100, 30105, [](int c, int64_t f) {
                                    return (c == 0 || c == 3) && f == 0 ? 1.0f : 0.0f;
                                }));
    const std::string longName(200, 'x');
    const std::string c = write(QString::fromStdString(longName) + ".wav", wav(4, 96000, 10, room));
    const HeadphoneRoomAsset first = library().importWAV(a);
    const HeadphoneRoomAsset second = library().importWAV(b);
    const HeadphoneRoomAsset third = library().importWAV(c);
    EXPECT_EQ(library().importWAV(write(".hidden.wav", wav(4, 48000, 10, room))).name, ".hidden");
    EXPECT_EQ(library().importWAV(write(".wav", wav(4, 48000, 10, room))).name, ".wav");
    EXPECT_EQ(first.name, "My Room");
    EXPECT_EQ(first.sampleRate, 48000.0);
    EXPECT_EQ(first.frames, 32768);
    EXPECT_EQ(second.name, "Booth.take");
    EXPECT_EQ(second.frames, 30105);
    EXPECT_EQ(third.name, std::string(160, 'x'));
    ASSERT_EQ(library().assets().size(), 5u);
    library().remove(library().assets()[4].id);
    library().remove(library().assets()[3].id);
    EXPECT_EQ(library().assets(), (std::vector<HeadphoneRoomAsset>{first, second, third}));

    // One file each, named by the upper-case id, nothing half-written left; the folder is private.
    const std::set<QString> expected = {QString::fromStdString(first.id + ".vhr"),
                                        QString::fromStdString(second.id + ".vhr"),
                                        QString::fromStdString(third.id + ".vhr")};
    const QStringList files = roomFiles();
    EXPECT_EQ(std::set<QString>(files.begin(), files.end()), expected);
    EXPECT_EQ(QString::fromStdString(first.id), QString::fromStdString(first.id).toUpper());
    struct stat info {};
    ASSERT_EQ(::stat(rooms().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(rooms() + "/" + first.id + ".vhr")).size(), 16 + 16 * 32768);

    // Loaded at its own rate: the stored samples scaled by the larger ear sum (0.8 + 0.3).
    const BinauralRoomResponse same = library().response(first, 48000.4);
    ASSERT_EQ(same.leftToLeft.size(), 32768u);
    EXPECT_EQ(same.levelCompensationDB, 0.0);
    EXPECT_NEAR(same.leftToLeft[0], 0.8 / 1.1, 1e-6);
    EXPECT_NEAR(same.rightToLeft[1], 0.3 / 1.1, 1e-6);
    EXPECT_EQ(library().response(first, 44100.0).rightToRight.size(), 30105u);
    EXPECT_EQ(library().response(second, 44100.0).leftToLeft.size(), 30105u);

    library().remove(second.id);
    EXPECT_EQ(library().assets(), (std::vector<HeadphoneRoomAsset>{first, third}));
    EXPECT_FALSE(roomFiles().contains(QString::fromStdString(second.id + ".vhr")));
}

TEST_F(RoomLibrary, AFullLibraryRefusesBeforeTheFileIsRead) {
    std::string list = "[";
    for (int i = 0; i < 16; ++i) list += (i ? "," : "") + entry(i);
    storeList(list + "]");
    try {
        library().importWAV(dir_.filePath("nowhere.wav").toStdString());
        ADD_FAILURE() << "imported";
    } catch (const HeadphoneRoomLibrary::ImportError& error) {
        EXPECT_EQ(error.kind(), Kind::libraryFull);
        EXPECT_EQ(std::string(error.what()), FULL_TEXT);
    }
}

TEST_F(RoomLibrary, AnOversizedWAVFailsWithTheLengthText) {
    const std::string path = write("huge.wav", wav(4, 48000, 16, room));
    ASSERT_EQ(::truncate(path.c_str(), 16777217), 0);
    try {
        library().importWAV(path);
        ADD_FAILURE() << "imported";
    } catch (const HeadphoneRoomLibrary::ImportError& error) {
        EXPECT_EQ(std::string(error.what()), LENGTH_TEXT);
    }
    // One byte less is read: the bytes after the data chunk are not part of the WAV.
    ASSERT_EQ(::truncate(path.c_str(), 16777216), 0);
    EXPECT_EQ(library().importWAV(path).frames, 16);
}

// What cannot be read at all is named in the window's words, never by its path or the system's
// error text ("not a regular file", "Too many levels of symbolic links").
TEST_F(RoomLibrary, AFileThatCannotBeReadSaysWhatToChooseInstead) {
    const std::string real = write("Real.wav", wav(4, 48000, 64, room));
    ASSERT_EQ(::symlink(real.c_str(), dir_.filePath("Linked.wav").toUtf8().constData()), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("Folder.wav"));
    ASSERT_EQ(::mkfifo(dir_.filePath("Pipe.wav").toUtf8().constData(), 0600), 0);
    for (const char* name : {"Linked.wav", "Folder.wav", "Pipe.wav", "Gone.wav"}) {
        SCOPED_TRACE(name);
        try {
            library().importWAV(dir_.filePath(QString::fromLatin1(name)).toStdString());
            ADD_FAILURE() << "imported";
        } catch (const HeadphoneRoomLibrary::UnreadableFile& error) {
            EXPECT_EQ(std::string(error.what()), HeadphoneRoomLibrary::UnreadableFile::DESCRIPTION);
        }
    }
    EXPECT_TRUE(library().assets().empty());
    EXPECT_TRUE(roomFiles().isEmpty());
}

TEST_F(RoomLibrary, UnwritableStorageFailsTheImportAndKeepsTheList) {
    storeList("[" + entry(1) + "]");
    // The folder's parent is a regular file: no folder can be made there, whoever runs the test.
    write("blocker", "not a folder");
    HeadphoneRoomLibrary blocked(settings_, dir_.filePath("blocker/HeadphoneRooms").toStdString());
    const std::string path = write("Fine.wav", wav(4, 48000, 64, room));
    EXPECT_THROW(blocked.importWAV(path), HeadphoneRoomLibrary::StorageError);
    ASSERT_EQ(blocked.assets().size(), 1u);
    EXPECT_EQ(blocked.assets()[0].name, "Room 1");

    // Preferences that cannot be written: the room file is taken back and nothing is listed.
    QSettings unwritable(dir_.filePath("blocker/prefs.ini"), QSettings::IniFormat);
    HeadphoneRoomLibrary unsaved(unwritable, rooms());
    EXPECT_THROW(unsaved.importWAV(path), HeadphoneRoomLibrary::StorageError);
    EXPECT_TRUE(unsaved.assets().empty());
    EXPECT_TRUE(roomFiles().isEmpty());
}

TEST_F(RoomLibrary, ListingKeepsOnlyUsableEntries) {
    std::string seventeen = "[";
    for (int i = 0; i < 17; ++i) seventeen += (i ? "," : "") + entry(i);
    storeList(seventeen + "]");
    ASSERT_EQ(library().assets().size(), 16u);
    EXPECT_EQ(library().assets().back().name, "Room 15");

    const std::string empty = "{\"id\":\"A1B2C3D4-0000-4000-8000-000000000002\",\"name\":\"\",\"sampleRate\":48000,\"frames\":10}";
    storeList("[" + entry(1) + "," + empty + "," + entry(3, "Slow", 7000.0) + "," + entry(4, "None", 48000.0, 0) + "," +
              entry(5, "Long", 48000.0, 32769) + "," + entry(6, "Cap", 44100.0, 30105) + "," +
              entry(7, std::string(161, 'n')) + "," + entry(8, std::string(160, 'n')) + "]");
    std::vector<std::string> names;
    for (const HeadphoneRoomAsset& asset : library().assets()) names.push_back(asset.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Room 1", "Cap", std::string(160, 'n')}));

    // Lists of more than 16384 bytes, or with one entry lacking a key, read as nothing.
    std::string padded = "[" + entry(1) + "]";
    padded.insert(1, std::string(16385 - padded.size(), ' '));
    ASSERT_EQ(padded.size(), 16385u);
    storeList(padded);
    EXPECT_TRUE(library().assets().empty());
    padded.erase(1, 1);
    storeList(padded);
    EXPECT_EQ(library().assets().size(), 1u);
    storeList("[" + entry(1) + ",{\"id\":\"A1B2C3D4-0000-4000-8000-000000000009\",\"name\":\"x\",\"sampleRate\":48000}]");
    EXPECT_TRUE(library().assets().empty());
}

TEST_F(RoomLibrary, RemoveRewritesTheListedRoomsAndKeepsAnUnreadableListAside) {
    storeList("[" + entry(1) + "," + entry(2, "Slow", 7000.0) + "," + entry(3) + "]");
    library().remove("A1B2C3D4-0000-4000-8000-000000000077");
    // The listed rooms only, in order: the unusable entry is gone from storage too.
    const QByteArray stored = settings_.value(HeadphoneRoomLibrary::LIST_KEY).toByteArray();
    const nlohmann::json list = nlohmann::json::parse(stored.toStdString());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "A1B2C3D4-0000-4000-8000-000000000001");
    EXPECT_EQ(list[1]["id"], "A1B2C3D4-0000-4000-8000-000000000003");
    EXPECT_EQ(library().assets().size(), 2u);

    storeList("[" + entry(1) + ",{}]");
    library().remove("A1B2C3D4-0000-4000-8000-000000000001");
    EXPECT_EQ(settings_.value(HeadphoneRoomLibrary::LIST_KEY).toByteArray(), QByteArray("[]"));
    EXPECT_EQ(settings_.value(QString(HeadphoneRoomLibrary::LIST_KEY) + HeadphoneRoomLibrary::UNREADABLE_SUFFIX)
                  .toByteArray()
                  .toStdString(),
              "[" + entry(1) + ",{}]");
}

TEST_F(RoomLibrary, RemoveNeverFollowsALinkedFolder) {
    const std::string id = "A1B2C3D4-0000-4000-8000-000000000001";
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("elsewhere")));
    write("elsewhere/" + QString::fromStdString(id) + ".vhr", "keep me");
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("linked")));
    ASSERT_EQ(::symlink(dir_.filePath("elsewhere").toLocal8Bit().constData(),
                        dir_.filePath("linked/HeadphoneRooms").toLocal8Bit().constData()),
              0);
    storeList("[" + entry(1) + "]");
    HeadphoneRoomLibrary linked(settings_, dir_.filePath("linked/HeadphoneRooms").toStdString());
    linked.remove(id);
    EXPECT_TRUE(QFile::exists(dir_.filePath("elsewhere/" + QString::fromStdString(id) + ".vhr")));
    EXPECT_TRUE(linked.assets().empty());
}

TEST_F(RoomLibrary, LoadingRefusesAFileThatIsNotTheListedRoom) {
    const HeadphoneRoomAsset asset = library().importWAV(write("Room.wav", wav(4, 48000, 100, room)));
    const std::string file = rooms() + "/" + asset.id + ".vhr";
    const QByteArray bytes = [&] {
        QFile f(QString::fromStdString(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    HeadphoneRoomAsset otherRate = asset;
    otherRate.sampleRate = 44100.0;
    HeadphoneRoomAsset otherFrames = asset;
    otherFrames.frames = 99;
    HeadphoneRoomAsset absent = asset;
    absent.id = "A1B2C3D4-0000-4000-8000-000000000042";
    for (const HeadphoneRoomAsset& wrong : {otherRate, otherFrames, absent}) {
        try {
            library().response(wrong, 48000.0);
            ADD_FAILURE() << "loaded";
        } catch (const HeadphoneRoomLibrary::ImportError& error) {
            EXPECT_EQ(std::string(error.what()), MISSING_TEXT);
        }
    }
    QFile cut(QString::fromStdString(file));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(bytes.left(bytes.size() - 1));
    cut.close();
    try {
        library().response(asset, 48000.0);
        ADD_FAILURE() << "loaded";
    } catch (const HeadphoneRoomLibrary::ImportError& error) {
        EXPECT_EQ(error.kind(), Kind::missing);
    }
}

TEST_F(RoomLibrary, RoomFilesRoundTripAndRefuseDamage) {
    BinauralRoomResponse r;
    r.leftToLeft = {0.5f, -0.25f, 1e-3f};
    r.leftToRight = {0.0f, 0.0f, 0.0f};
    r.rightToLeft = {0.125f, 0.0f, -16.0f};
    r.rightToRight = {1.0f, 2.0f, 3.0f};
    const QByteArray bytes = HeadphoneRoomLibrary::encode(r, 44100.0);
    ASSERT_EQ(bytes.size(), 16 + 16 * 3);
    EXPECT_EQ(bytes.left(4), QByteArray("VHR1"));
    // 44100.0 as a little-endian double is 00 00 00 00 80 88 E5 40; 3 frames as 03 00 00 00.
    EXPECT_EQ(bytes.mid(4, 8).toHex().toStdString(), "000000008088e540");
    EXPECT_EQ(bytes.mid(12, 4).toHex().toStdString(), "03000000");
    const HeadphoneRoomLibrary::Decoded decoded = HeadphoneRoomLibrary::decode(bytes);
    EXPECT_EQ(decoded.rate, 44100.0);
    EXPECT_EQ(decoded.response, r);

    QByteArray badMagic = bytes;
    badMagic[3] = '2';
    QByteArray tooMany = bytes;
    tooMany[12] = 4;
    QByteArray slowRate = HeadphoneRoomLibrary::encode(r, 7000.0);
    QByteArray overCap = bytes;
    overCap.replace(12, 4, QByteArray::fromHex("ffff0000"));
    for (const QByteArray& damaged : {bytes.left(15), badMagic, tooMany, slowRate, overCap, bytes + QByteArray(1, 0)}) {
        try {
            HeadphoneRoomLibrary::decode(damaged);
            ADD_FAILURE() << "decoded";
        } catch (const HeadphoneRoomLibrary::ImportError& error) {
            EXPECT_EQ(error.kind(), Kind::missing);
        }
    }
    BinauralRoomResponse loud = r;
    loud.rightToLeft[1] = 16.5f;
    try {
        HeadphoneRoomLibrary::decode(HeadphoneRoomLibrary::encode(loud, 48000.0));
        ADD_FAILURE() << "decoded";
    } catch (const HeadphoneRoomLibrary::ImportError& error) {
        EXPECT_EQ(error.kind(), Kind::signal);
    }
}

TEST_F(RoomLibrary, ImportsStartedTogetherAreBothListed) {
    const std::string a = write("A.wav", wav(4, 48000, 2000, room));
    const std::string b = write("B.wav", wav(4, 48000, 2000, room));
    // Each thread has its own QSettings over the same file, as an import task would.
    const QString prefs = dir_.filePath("prefs.ini");
    const auto run = [&](const std::string& path) {
        QSettings own(prefs, QSettings::IniFormat);
        HeadphoneRoomLibrary(own, rooms()).importWAV(path);
    };
    std::thread first(run, a);
    std::thread second(run, b);
    first.join();
    second.join();
    settings_.sync();
    std::set<std::string> names;
    for (const HeadphoneRoomAsset& asset : library().assets()) names.insert(asset.name);
    EXPECT_EQ(names, (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(roomFiles().size(), 2);
}

}  // namespace room_library_test
}  // namespace velmar::headphones
