#pragma once
// The user's imported rooms: four-channel WAV files of a measured room's four loudspeaker-to-ear
// paths, checked strictly, kept as compact ".vhr" files in a private folder and listed in the
// preferences, turned back into a room response at the playback rate.
//
// Imports and loads may run on any thread but the render thread; listing and removal run on the
// main thread. Every use of the list (and of the QSettings given) is serialised by one process-wide
// lock, so two overlapping imports never lose an entry: give the library a QSettings of its own
// (QSettings objects over the same file may live on different threads).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>

#include "headphones/binaural_room_response.h"
#include "model/records/json_io.h"

class QSettings;

namespace velmar::headphones {

// One imported room.
struct HeadphoneRoomAsset {
    std::string id;  // UUID text, upper case; also names the room's file
    std::string name;  // the imported file's name without its extension, at most 160 characters
    double sampleRate = 0.0;  // Hz, of the stored response
    int64_t frames = 0;  // samples per path of the stored response
    bool operator==(const HeadphoneRoomAsset&) const = default;
};

// {"id","name","sampleRate","frames"}, all required; the id must be a UUID (written upper case).
model::Json headphoneRoomAssetToJson(const HeadphoneRoomAsset& asset);
HeadphoneRoomAsset headphoneRoomAssetFromJson(const model::Json& json);

class HeadphoneRoomLibrary {
public:
    static constexpr const char* LIST_KEY = "velmar.headphone.roomLibrary.v1";
    // Where a stored list that cannot be read is kept before a removal or import replaces it.
    static constexpr const char* UNREADABLE_SUFFIX = ".unreadable";
    static constexpr int MAX_ROOMS = 16;
    static constexpr int MAX_NAME_CHARACTERS = 160;
    static constexpr std::int64_t MAX_WAV_BYTES = 16777216;
    // The largest valid room file is 16 + 16 * 131072 = 2097168 bytes.
    static constexpr std::int64_t MAX_ROOM_FILE_BYTES = 2200000;
    static constexpr std::int64_t MAX_LIST_BYTES = 16384;
    static constexpr double MIN_SAMPLE_RATE = 8000.0;
    static constexpr double MAX_SAMPLE_RATE = 192000.0;
    // What a listener is told about a stored room that cannot be used.
    static constexpr const char* MISSING_DESCRIPTION =
        "The saved room response is missing or damaged. Choose another room or import it again.";

    class ImportError : public std::runtime_error {
    public:
        enum class Kind { format, length, signal, libraryFull, missing };
        explicit ImportError(Kind kind);
        Kind kind() const noexcept { return kind_; }
        bool operator==(const ImportError& other) const { return kind_ == other.kind_; }
        static const char* description(Kind kind);

    private:
        Kind kind_;
    };

    // The chosen file could not be read at all (missing, a folder, a link, a device, no
    // permission, a read error); what() says so in the window's words and what to choose.
    class UnreadableFile : public std::runtime_error {
    public:
        UnreadableFile() : std::runtime_error(DESCRIPTION) {}
        static constexpr const char* DESCRIPTION =
            "This file cannot be read. Choose a WAV file itself, not a folder, a shortcut or a device, that your "
            "account may open.";
    };

    // The room folder or file could not be written; what() says why.
    class StorageError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The application's room folder: the generic data location + "/Velmar/HeadphoneRooms".
    static std::string defaultDirectory();

    // `directory` must be absolute; it is created (mode 0700, with missing parents) at the first
    // import.
    HeadphoneRoomLibrary(QSettings& defaults, std::string directory);

    const std::string& directory() const { return directory_; }

    // Imports one WAV file (absolute path). Throws ImportError, StorageError, or the safe
    // reader's model::SecureFileRead::Error unchanged. A failed import leaves the list and the
    // folder as they were.
    HeadphoneRoomAsset importWAV(const std::string& path);
    // The valid stored rooms in stored order, at most 16. Never fails; never rewrites the list.
    std::vector<HeadphoneRoomAsset> assets() const;
    // Forgets the room and deletes its file; the list is rewritten also for an unknown id.
    // Never fails.
    void remove(const std::string& id);
    // The stored room at `sampleRate`, normalised as an imported response. Throws ImportError
    // (missing for a file that is absent, unreadable, damaged or not the listed one; signal).
    BinauralRoomResponse response(const HeadphoneRoomAsset& asset, double sampleRate) const;

    // The room file bytes: "VHR1", the rate (64-bit float), the frame count (unsigned 32-bit),
    // then the four paths as 32-bit floats, all little-endian. The paths must be of equal length.
    static QByteArray encode(const BinauralRoomResponse& response, double sampleRate);
    struct Decoded {
        double rate = 0.0;
        BinauralRoomResponse response;
    };
    // Throws ImportError (missing, or signal when the samples break the signal rule).
    static Decoded decode(const QByteArray& data);
    // Four paths of one non-zero length, finite samples of magnitude at most 16, and both direct
    // paths audible (above 1e-9). Throws ImportError(signal).
    static void validate(const BinauralRoomResponse& response);
    // "<UPPER-UUID>.vhr" for a UUID text; none for anything else.
    static std::optional<std::string> roomFileName(const std::string& id);

private:
    struct StoredList {
        std::vector<HeadphoneRoomAsset> assets;
        bool unreadable = false;
    };
    StoredList readList() const;
    // False when the list cannot be encoded or stored.
    bool writeList(const std::vector<HeadphoneRoomAsset>& list, bool keepUnreadable);

    QSettings& defaults_;
    std::string directory_;
};

}  // namespace velmar::headphones
