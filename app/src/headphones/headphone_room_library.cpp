#include "headphones/headphone_room_library.h"

#include "model/documents/preferences_write.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include "model/documents/secure_file_read.h"
#include "model/records/graphemes.h"
#include "model/records/value_types.h"

namespace velmar::headphones {

namespace {

using ImportError = HeadphoneRoomLibrary::ImportError;
using StorageError = HeadphoneRoomLibrary::StorageError;

constexpr std::size_t ROOM_HEADER_BYTES = 16;
constexpr float MAX_SAMPLE_MAGNITUDE = 16.0f;
constexpr float AUDIBLE_FLOOR = 1e-9f;

// Every read and write of the list, and every import from its first look at the list to its last
// write, holds this lock: imports started together are listed one after the other.
std::mutex& libraryMutex() {
    static std::mutex mutex;
    return mutex;
}

bool usableRate(double rate) {
    return std::isfinite(rate) && rate >= HeadphoneRoomLibrary::MIN_SAMPLE_RATE &&
           rate <= HeadphoneRoomLibrary::MAX_SAMPLE_RATE;
}

bool listable(const HeadphoneRoomAsset& asset) {
    const qsizetype characters = model::graphemeCount(QString::fromStdString(asset.name));
    return characters >= 1 && characters <= HeadphoneRoomLibrary::MAX_NAME_CHARACTERS && usableRate(asset.sampleRate) &&
           asset.frames >= 1 && asset.frames <= roomResponseLengthCap(asset.sampleRate);
}

std::string systemReason(int error) { return std::strerror(error); }

// ---- Little-endian fields ----

void appendU32(QByteArray& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

void appendU64(QByteArray& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

uint32_t readU32(const QByteArray& data, std::size_t offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(data[static_cast<qsizetype>(offset) + i])} << (8 * i);
    return value;
}

uint64_t readU64(const QByteArray& data, std::size_t offset) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t{static_cast<uint8_t>(data[static_cast<qsizetype>(offset) + i])} << (8 * i);
    return value;
}

// ---- WAV decoding from memory ----

struct MemoryFile {
    const QByteArray* data = nullptr;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<MemoryFile*>(user)->data->size(); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = file->data->size();
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = file->position + offset;
    if (whence == SEEK_END) target = size + offset;
    if (target < 0 || target > size) return -1;
    file->position = target;
    return target;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t available = file->data->size() - file->position;
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, std::max<sf_count_t>(available, 0));
    std::memcpy(destination, file->data->constData() + file->position, static_cast<std::size_t>(n));
    file->position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

struct SndfileCloser {
    void operator()(SNDFILE* file) const {
        if (file != nullptr) sf_close(file);
    }
};

// Whether the "data" chunk announces more bytes than the file holds. The reader reports the
// frames that are there, not the frames announced, so a file cut short (a copy that stopped
// early) would otherwise come in as a shorter room.
bool dataChunkCutShort(const QByteArray& data) {
    const std::size_t size = static_cast<std::size_t>(data.size());
    std::size_t offset = 12;
    while (offset + 8 <= size) {
        const uint64_t length = readU32(data, offset + 4);
        if (std::memcmp(data.constData() + offset, "data", 4) == 0) return length > size - (offset + 8);
        // Chunks are padded to an even length.
        offset += 8 + length + (length & 1u);
    }
    return false;
}

// The four paths of a four-channel WAV held in `data`, and its rate.
HeadphoneRoomLibrary::Decoded decodeWAV(const QByteArray& data) {
    if (data.size() < 12 || std::memcmp(data.constData(), "RIFF", 4) != 0 ||
        std::memcmp(data.constData() + 8, "WAVE", 4) != 0) {
        throw ImportError(ImportError::Kind::format);
    }
    MemoryFile memory{&data, 0};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    // A RIFF/WAVE file the reader cannot make sense of is not a WAV this library can use.
    if (!file) throw ImportError(ImportError::Kind::format);
    const double rate = static_cast<double>(info.samplerate);
    if (!usableRate(rate) || info.channels != 4) throw ImportError(ImportError::Kind::format);
    const int64_t frames = info.frames;
    // Checked before anything is allocated for the samples.
    if (frames < 1 || frames > roomResponseLengthCap(rate)) throw ImportError(ImportError::Kind::length);
    if (dataChunkCutShort(data)) throw ImportError(ImportError::Kind::length);
    std::vector<float> interleaved(static_cast<std::size_t>(frames) * 4u);
    const sf_count_t read = sf_readf_float(file.get(), interleaved.data(), frames);
    if (read < frames) throw ImportError(ImportError::Kind::length);
    HeadphoneRoomLibrary::Decoded decoded;
    decoded.rate = rate;
    BinauralRoomResponse& r = decoded.response;
    std::vector<float>* paths[4] = {&r.leftToLeft, &r.leftToRight, &r.rightToLeft, &r.rightToRight};
    for (int channel = 0; channel < 4; ++channel) {
        paths[channel]->resize(static_cast<std::size_t>(frames));
        for (int64_t i = 0; i < frames; ++i) {
            (*paths[channel])[static_cast<std::size_t>(i)] = interleaved[static_cast<std::size_t>(i) * 4u + static_cast<std::size_t>(channel)];
        }
    }
    return decoded;
}

// ---- The folder ----

struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Creates every missing folder of the absolute `path` with mode 0700.
void makeFolders(const std::string& path) {
    if (path.empty() || path.front() != '/') throw StorageError("The room library folder is not an absolute path.");
    std::size_t next = 1;
    while (next <= path.size()) {
        std::size_t slash = path.find('/', next);
        if (slash == std::string::npos) slash = path.size();
        const std::string prefix = path.substr(0, slash);
        if (slash > next && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            throw StorageError("The room library folder could not be created: " + systemReason(errno) + ".");
        }
        next = slash + 1;
    }
}

// The folder opened without following a final symbolic link.
int openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes `bytes` as `name` inside the open folder: a temporary file in the same folder, flushed
// to disk, then renamed over the name, so the name never holds part of a room.
void writeRoomFile(int folder, const std::string& name, const QByteArray& bytes) {
    const std::string temporary = "." + model::Uuid::random().text() + ".tmp";
    FdCloser file{::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) throw StorageError("The room response could not be saved: " + systemReason(errno) + ".");
    if (!writeAll(file.fd, bytes) || ::fsync(file.fd) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        throw StorageError("The room response could not be saved: " + systemReason(error) + ".");
    }
    ::close(file.fd);
    file.fd = -1;
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        throw StorageError("The room response could not be saved: " + systemReason(error) + ".");
    }
    ::fsync(folder);
}

}  // namespace

// ---- Records ----

model::Json headphoneRoomAssetToJson(const HeadphoneRoomAsset& asset) {
    return model::Json{{"id", asset.id}, {"name", asset.name}, {"sampleRate", asset.sampleRate}, {"frames", asset.frames}};
}

HeadphoneRoomAsset headphoneRoomAssetFromJson(const model::Json& json) {
    if (!json.is_object()) throw model::DecodeError("", "must be an object, not " + model::jsonKindName(json));
    const auto field = [&](const char* key) -> const model::Json& {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) throw model::DecodeError(key, "is missing");
        return *found;
    };
    HeadphoneRoomAsset asset;
    const model::Json& id = field("id");
    if (!id.is_string()) throw model::DecodeError("id", "must be a string, not " + model::jsonKindName(id));
    const std::optional<model::Uuid> uuid = model::Uuid::parse(id.get<std::string>());
    if (!uuid) throw model::DecodeError("id", "must be a UUID");
    asset.id = uuid->text();
    const model::Json& name = field("name");
    if (!name.is_string()) throw model::DecodeError("name", "must be a string, not " + model::jsonKindName(name));
    asset.name = name.get<std::string>();
    const model::Json& rate = field("sampleRate");
    if (!rate.is_number()) throw model::DecodeError("sampleRate", "must be a number, not " + model::jsonKindName(rate));
    asset.sampleRate = rate.get<double>();
    const model::Json& frames = field("frames");
    if (!frames.is_number_integer())
        throw model::DecodeError("frames", "must be an integer, not " + model::jsonKindName(frames));
    asset.frames = frames.get<int64_t>();
    return asset;
}

// ---- Errors ----

HeadphoneRoomLibrary::ImportError::ImportError(Kind kind) : std::runtime_error(description(kind)), kind_(kind) {}

const char* HeadphoneRoomLibrary::ImportError::description(Kind kind) {
    switch (kind) {
        case Kind::format:
            return "Use a four-channel WAV: 1 = left speaker \u2192 left ear, 2 = left \u2192 right, 3 = right \u2192 "
                   "left, 4 = right \u2192 right. Sample rates: 8\u2013192 kHz.";
        case Kind::length:
            return "Use an impulse response no longer than 683 ms and a WAV smaller than 16 MB. Trim its tail first "
                   "if needed.";
        case Kind::signal: return "The response contains invalid samples or an empty direct path.";
        case Kind::libraryFull: return "The room library holds 16 responses. Remove one before importing another.";
        case Kind::missing: return MISSING_DESCRIPTION;
    }
    return "";
}

// ---- The library ----

std::string HeadphoneRoomLibrary::defaultDirectory() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velmar/HeadphoneRooms")
        .toStdString();
}

HeadphoneRoomLibrary::HeadphoneRoomLibrary(QSettings& defaults, std::string directory)
    : defaults_(defaults), directory_(std::move(directory)) {}

std::optional<std::string> HeadphoneRoomLibrary::roomFileName(const std::string& id) {
    const std::optional<model::Uuid> uuid = model::Uuid::parse(id);
    if (!uuid) return std::nullopt;
    return uuid->text() + ".vhr";
}

HeadphoneRoomLibrary::StoredList HeadphoneRoomLibrary::readList() const {
    StoredList stored;
    if (!defaults_.contains(LIST_KEY)) return stored;
    const QVariant value = defaults_.value(LIST_KEY);
    const QByteArray bytes = value.toByteArray();
    if (value.typeId() != QMetaType::QByteArray || bytes.size() > MAX_LIST_BYTES) {
        stored.unreadable = true;
        return stored;
    }
    try {
        const model::Json list =
            model::parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!list.is_array()) throw model::DecodeError("", "must be an array");
        std::vector<HeadphoneRoomAsset> all;
        for (const model::Json& element : list) all.push_back(headphoneRoomAssetFromJson(element));
        for (HeadphoneRoomAsset& asset : all) {
            if (listable(asset) && stored.assets.size() < static_cast<std::size_t>(MAX_ROOMS))
                stored.assets.push_back(std::move(asset));
        }
    } catch (const model::DecodeError&) {
        stored.assets.clear();
        stored.unreadable = true;
    }
    return stored;
}

bool HeadphoneRoomLibrary::writeList(const std::vector<HeadphoneRoomAsset>& list, bool keepUnreadable) {
    model::Json json = model::Json::array();
    for (const HeadphoneRoomAsset& asset : list) json.push_back(headphoneRoomAssetToJson(asset));
    std::string text;
    try {
        text = model::writeJson(json);
    } catch (const model::EncodeError&) {
        return false;
    }
    const bool had = defaults_.contains(LIST_KEY);
    const QVariant before = defaults_.value(LIST_KEY);
    // The user's rooms are not lost to a stored list this version cannot read.
    if (keepUnreadable) defaults_.setValue(QString(LIST_KEY) + UNREADABLE_SUFFIX, before);
    defaults_.setValue(LIST_KEY, QByteArray::fromStdString(text));
    // The shared object keeps its first error for good; this write is judged alone.
    if (!model::storePreferences(defaults_)) return true;
    // Not stored: the list reads as it did, so no entry outlives its file.
    if (had) {
        defaults_.setValue(LIST_KEY, before);
    } else {
        defaults_.remove(LIST_KEY);
    }
    return false;
}

std::vector<HeadphoneRoomAsset> HeadphoneRoomLibrary::assets() const {
    std::lock_guard lock(libraryMutex());
    return readList().assets;
}

HeadphoneRoomAsset HeadphoneRoomLibrary::importWAV(const std::string& path) {
    std::lock_guard lock(libraryMutex());
    if (readList().assets.size() >= static_cast<std::size_t>(MAX_ROOMS)) throw ImportError(ImportError::Kind::libraryFull);
    QByteArray data;
    try {
        data = model::SecureFileRead::read(path, MAX_WAV_BYTES);
    } catch (const model::SecureFileRead::Error& error) {
        // The safe read's own words name the path and the system's reason; the window says
        // what was wrong with the choice and what to choose instead.
        if (error.failure() == model::SecureFileRead::Failure::tooLarge) throw ImportError(ImportError::Kind::length);
        throw UnreadableFile();
    }
    Decoded decoded = decodeWAV(data);
    validate(decoded.response);

    HeadphoneRoomAsset asset;
    asset.id = model::Uuid::random().text();
    // The last extension goes; a name that only starts with a dot keeps it (".wav" stays ".wav").
    QString baseName = QFileInfo(QString::fromStdString(path)).fileName();
    const qsizetype dot = baseName.lastIndexOf('.');
    if (dot > 0) baseName.truncate(dot);
    asset.name = model::graphemePrefix(baseName, MAX_NAME_CHARACTERS).toStdString();
    asset.sampleRate = decoded.rate;
    asset.frames = static_cast<int64_t>(decoded.response.leftToLeft.size());

    makeFolders(directory_);
    FdCloser folder{openFolder(directory_)};
    if (folder.fd < 0) throw StorageError("The room library folder could not be opened: " + systemReason(errno) + ".");
    const std::string name = *roomFileName(asset.id);
    writeRoomFile(folder.fd, name, encode(decoded.response, decoded.rate));

    StoredList stored = readList();
    stored.assets.push_back(asset);
    if (!writeList(stored.assets, stored.unreadable)) {
        // No room file stays without its entry.
        ::unlinkat(folder.fd, name.c_str(), 0);
        throw StorageError("The room library list could not be saved.");
    }
    return asset;
}

void HeadphoneRoomLibrary::remove(const std::string& id) {
    std::lock_guard lock(libraryMutex());
    StoredList stored = readList();
    const std::optional<std::string> name = roomFileName(id);
    std::erase_if(stored.assets, [&](const HeadphoneRoomAsset& asset) { return roomFileName(asset.id) == name; });
    writeList(stored.assets, stored.unreadable);
    if (!name) return;
    // Only that name, inside the folder itself: a folder replaced by a link is not followed.
    FdCloser folder{openFolder(directory_)};
    if (folder.fd >= 0) ::unlinkat(folder.fd, name->c_str(), 0);
}

BinauralRoomResponse HeadphoneRoomLibrary::response(const HeadphoneRoomAsset& asset, double sampleRate) const {
    const std::optional<std::string> name = roomFileName(asset.id);
    if (!name) throw ImportError(ImportError::Kind::missing);
    QByteArray data;
    try {
        data = model::SecureFileRead::read(*name, directory_, MAX_ROOM_FILE_BYTES);
    } catch (const model::SecureFileRead::Error&) {
        // A room whose file is gone or cannot be read is, to the listener, a missing room.
        throw ImportError(ImportError::Kind::missing);
    }
    Decoded decoded = decode(data);
    if (decoded.rate != asset.sampleRate || static_cast<int64_t>(decoded.response.leftToLeft.size()) != asset.frames) {
        throw ImportError(ImportError::Kind::missing);
    }
    BinauralRoomResponse out = std::move(decoded.response);
    if (std::fabs(sampleRate - decoded.rate) > 0.5) {
        out = out.resampled(decoded.rate, sampleRate, false);
        const double rounded = std::round(sampleRate * static_cast<double>(asset.frames) / decoded.rate);
        const int64_t expected = std::min({roomResponseLengthCap(sampleRate), static_cast<int64_t>(rounded), int64_t{131072}});
        if (static_cast<int64_t>(out.leftToLeft.size()) != expected) throw ImportError(ImportError::Kind::missing);
    }
    out.normaliseImportedResponse();
    return out;
}

QByteArray HeadphoneRoomLibrary::encode(const BinauralRoomResponse& response, double sampleRate) {
    const std::size_t n = response.leftToLeft.size();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(ROOM_HEADER_BYTES + 16 * n));
    out.append("VHR1", 4);
    appendU64(out, std::bit_cast<uint64_t>(sampleRate));
    appendU32(out, static_cast<uint32_t>(n));
    for (const std::vector<float>* path :
         {&response.leftToLeft, &response.leftToRight, &response.rightToLeft, &response.rightToRight}) {
        for (float sample : *path) appendU32(out, std::bit_cast<uint32_t>(sample));
    }
    return out;
}

HeadphoneRoomLibrary::Decoded HeadphoneRoomLibrary::decode(const QByteArray& data) {
    const auto size = static_cast<uint64_t>(data.size());
    if (size < ROOM_HEADER_BYTES || std::memcmp(data.constData(), "VHR1", 4) != 0) {
        throw ImportError(ImportError::Kind::missing);
    }
    const double rate = std::bit_cast<double>(readU64(data, 4));
    const uint64_t n = readU32(data, 12);
    if (n < 1 || !usableRate(rate) || n > static_cast<uint64_t>(roomResponseLengthCap(rate))) {
        throw ImportError(ImportError::Kind::missing);
    }
    if (size != ROOM_HEADER_BYTES + 16 * n) throw ImportError(ImportError::Kind::missing);
    Decoded decoded;
    decoded.rate = rate;
    BinauralRoomResponse& r = decoded.response;
    std::size_t offset = ROOM_HEADER_BYTES;
    for (std::vector<float>* path : {&r.leftToLeft, &r.leftToRight, &r.rightToLeft, &r.rightToRight}) {
        path->resize(static_cast<std::size_t>(n));
        for (float& sample : *path) {
            sample = std::bit_cast<float>(readU32(data, offset));
            offset += 4;
        }
    }
    validate(r);
    return decoded;
}

void HeadphoneRoomLibrary::validate(const BinauralRoomResponse& response) {
    const std::size_t n = response.leftToLeft.size();
    const auto bad = [] { return ImportError(ImportError::Kind::signal); };
    if (n == 0 || response.leftToRight.size() != n || response.rightToLeft.size() != n ||
        response.rightToRight.size() != n) {
        throw bad();
    }
    for (const std::vector<float>* path :
         {&response.leftToLeft, &response.leftToRight, &response.rightToLeft, &response.rightToRight}) {
        for (float sample : *path) {
            if (!std::isfinite(sample) || std::fabs(sample) > MAX_SAMPLE_MAGNITUDE) throw bad();
        }
    }
    const auto audible = [](const std::vector<float>& path) {
        return std::any_of(path.begin(), path.end(), [](float s) { return std::fabs(s) > AUDIBLE_FLOOR; });
    };
    if (!audible(response.leftToLeft) || !audible(response.rightToRight)) throw bad();
}

}  // namespace velmar::headphones
