// Room responses shipped with the application: one "VBR1" file per room identifier, and for the
// measured room a SHA-256 digest in the manifest beside them that guards it against damage.
#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "headphones/binaural_room_response.h"
#include "headphones/headphone_profile.h"

namespace velmar::headphones {

namespace {

constexpr uint64_t MAX_MANIFEST_BYTES = 125 * 1024;
constexpr const char* ROOM_FOLDERS[] = {"Resources/BRIR", "BRIR"};

std::optional<std::string> readBakedFile(const std::filesystem::path& path, uint64_t limit = UINT64_MAX) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size >= limit) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || bytes.size() >= limit) return std::nullopt;
    return bytes;
}

std::optional<std::filesystem::path> roomFile(const std::string& id, const std::vector<std::string>& roots) {
    // The identifier is the file name as it stands ("|" included); a "/" or ".." in it must not
    // reach outside the room folder.
    if (id.find('/') != std::string::npos || id == "." || id == "..") return std::nullopt;
    for (const std::string& root : roots) {
        for (const char* folder : ROOM_FOLDERS) {
            const std::filesystem::path path = std::filesystem::path(root) / folder / (id + ".brir");
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error)) return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> measuredDigest(const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        for (const char* folder : ROOM_FOLDERS) {
            const std::optional<std::string> bytes =
                readBakedFile(std::filesystem::path(root) / folder / "manifest.json", MAX_MANIFEST_BYTES);
            if (!bytes) continue;
            QJsonParseError error{};
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())), &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) continue;
            const QJsonObject object = document.object();
            const QJsonValue version = object.value("schemaVersion");
            if (!version.isDouble() || version.toDouble() != 1.0) continue;
            const QJsonValue rooms = object.value("rooms");
            if (!rooms.isArray()) continue;
            for (const QJsonValue& entry : rooms.toArray()) {
                const QJsonObject room = entry.toObject();
                if (room.value("id").toString() != MEASURED_ROOM_ID || room.value("kind").toString() != "measured")
                    continue;
                const QString digest = room.value("sha256").toString();
                if (digest.size() == 64) return digest.toLower().toStdString();
                break;
            }
        }
    }
    return std::nullopt;
}

uint32_t brirU32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

uint16_t brirU16(const std::string& bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8));
}

bool audiblePath(const std::vector<float>& path) {
    bool audible = false;
    for (float sample : path) {
        if (!std::isfinite(sample)) return false;
        if (std::fabs(sample) > 1e-12f) audible = true;
    }
    return audible;
}

}  // namespace

std::optional<BinauralRoomResponse> BinauralRoomResponse::loadBaked(const std::string& id, double sampleRate) {
    return loadBaked(id, sampleRate, headphoneResourceRoots());
}

std::optional<BinauralRoomResponse> BinauralRoomResponse::loadBaked(const std::string& id, double sampleRate,
                                                                    const std::vector<std::string>& roots) {
    if (id.empty() || id == "off") return std::nullopt;
    try {
        const std::optional<std::filesystem::path> path = roomFile(id, roots);
        if (!path) return std::nullopt;
        const std::optional<std::string> bytes = readBakedFile(*path);
        if (!bytes || bytes->size() <= 16) return std::nullopt;

        if (id == MEASURED_ROOM_ID) {
            const std::optional<std::string> expected = measuredDigest(roots);
            if (!expected) return std::nullopt;
            const QByteArray digest =
                QCryptographicHash::hash(QByteArrayView(bytes->data(), static_cast<qsizetype>(bytes->size())),
                                         QCryptographicHash::Sha256)
                    .toHex();
            if (digest.toStdString() != *expected) return std::nullopt;
        }

        if (bytes->compare(0, 4, "VBR1") != 0 || brirU16(*bytes, 4) != 1) return std::nullopt;
        const uint64_t fileRate = brirU32(*bytes, 6);
        const uint64_t frames = brirU32(*bytes, 10);
        const uint64_t idLength = brirU16(*bytes, 14);
        if (frames < 1 || frames > 32768 || fileRate < 8000 || fileRate > 192000) return std::nullopt;
        if (!std::isfinite(sampleRate) || sampleRate < 8000.0 || sampleRate > 192000.0) return std::nullopt;
        if (static_cast<uint64_t>(bytes->size()) != 16 + idLength + 16 * frames) return std::nullopt;
        if (bytes->compare(16, idLength, id) != 0 || idLength != id.size()) return std::nullopt;

        BinauralRoomResponse response;
        std::vector<float>* paths[] = {&response.leftToLeft, &response.leftToRight, &response.rightToLeft,
                                       &response.rightToRight};
        std::size_t at = static_cast<std::size_t>(16 + idLength);
        for (std::vector<float>* target : paths) {
            target->resize(static_cast<std::size_t>(frames));
            for (float& sample : *target) {
                const uint32_t bits = brirU32(*bytes, at);
                std::memcpy(&sample, &bits, sizeof sample);
                at += 4;
            }
            if (!audiblePath(*target)) return std::nullopt;
        }

        const double rate = static_cast<double>(fileRate);
        if (std::fabs(rate - sampleRate) > 0.5) response = response.resampled(rate, sampleRate, id == MEASURED_ROOM_ID);

        const double expectedLength = std::round(sampleRate * static_cast<double>(frames) / rate);
        const int64_t width = expectedLength < 1.0
                                  ? 1
                                  : std::min<int64_t>({static_cast<int64_t>(expectedLength),
                                                       roomResponseLengthCap(sampleRate), int64_t{131072}});
        for (const std::vector<float>* target : paths)
            if (static_cast<int64_t>(target->size()) != width || !audiblePath(*target)) return std::nullopt;

        response.recomputeLevelCompensation();
        return response;
    } catch (...) {
        // Reading shipped data reports nothing: the caller synthesises the room or says the
        // measured one is missing.
        return std::nullopt;
    }
}

bool BinauralRoomResponse::bakedRoomInstalled(const std::string& id) {
    return bakedRoomInstalled(id, headphoneResourceRoots());
}

bool BinauralRoomResponse::bakedRoomInstalled(const std::string& id, const std::vector<std::string>& roots) {
    if (id.empty() || id == "off") return false;
    try {
        return roomFile(id, roots).has_value();
    } catch (...) {
        return false;
    }
}

bool BinauralRoomResponse::measuredRoomAvailable() {
    static const bool available = loadBaked(MEASURED_ROOM_ID, 48000.0).has_value();
    return available;
}

}  // namespace velmar::headphones
