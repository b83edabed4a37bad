// velmar-bake-rooms: writes the shipped room responses, one "VBR1" file per base room at 48 kHz,
// synthesised exactly as the application synthesises them at run time, and the manifest that
// lists them with their SHA-256 digests.
//
//   velmar-bake-rooms <output folder> [<resource root holding Resources/HRTF/kemar.bin>]
//
// The files land in "<output folder>/Resources/BRIR". Variants are not baked: the application
// synthesises them when they are asked for.
#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "headphones/binaural_room_response.h"
#include "headphones/kemar_hrtf.h"

namespace {

using velmar::headphones::BinauralRoomResponse;
using velmar::headphones::KemarHRTF;

constexpr const char* BAKED_ROOMS[] = {"dead", "nearfield", "midfield", "car", "club"};
constexpr uint32_t BAKED_RATE = 48000;

void putLE(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string roomFile(const std::string& id, const BinauralRoomResponse& response) {
    std::string out = "VBR1";
    putLE(out, 1, 2);
    putLE(out, BAKED_RATE, 4);
    putLE(out, response.leftToLeft.size(), 4);
    putLE(out, id.size(), 2);
    out += id;
    for (const std::vector<float>* path :
         {&response.leftToLeft, &response.leftToRight, &response.rightToLeft, &response.rightToRight}) {
        for (float sample : *path) {
            uint32_t bits;
            std::memcpy(&bits, &sample, sizeof bits);
            putLE(out, bits, 4);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: velmar-bake-rooms <output folder> [<resource root>]\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Resources" / "BRIR";
    std::optional<KemarHRTF> head;
    if (argc == 3) {
        head = KemarHRTF::load({argv[2]});
        if (!head) {
            std::fprintf(stderr, "velmar-bake-rooms: no readable Resources/HRTF/kemar.bin under %s\n", argv[2]);
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "velmar-bake-rooms: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    QJsonArray rooms;
    for (const char* id : BAKED_ROOMS) {
        const BinauralRoomResponse::Model* model = BinauralRoomResponse::findModel(id);
        if (!model) {
            std::fprintf(stderr, "velmar-bake-rooms: no built-in room %s\n", id);
            return 1;
        }
        const BinauralRoomResponse response =
            BinauralRoomResponse::synthesisePhysics(*model, BAKED_RATE, head ? &*head : nullptr);
        if (response.leftToLeft.empty()) {
            std::fprintf(stderr, "velmar-bake-rooms: room %s synthesised empty\n", id);
            return 1;
        }
        const std::string bytes = roomFile(id, response);
        const std::filesystem::path path = folder / (std::string(id) + ".brir");
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        if (!file) {
            std::fprintf(stderr, "velmar-bake-rooms: cannot write %s\n", path.c_str());
            return 1;
        }
        const QByteArray digest =
            QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                     QCryptographicHash::Sha256)
                .toHex();
        rooms.append(QJsonObject{{"id", id}, {"kind", "modelled"}, {"sha256", QString::fromLatin1(digest)}});
    }
    const QByteArray manifest = QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"rooms", rooms}}).toJson();
    const std::filesystem::path manifestPath = folder / "manifest.json";
    std::ofstream file(manifestPath, std::ios::binary | std::ios::trunc);
    file.write(manifest.constData(), manifest.size());
    file.close();
    if (!file) {
        std::fprintf(stderr, "velmar-bake-rooms: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    return 0;
}
