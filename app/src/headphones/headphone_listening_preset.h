#pragma once
// A named snapshot of a whole headphone listening setup (profile, room, speaker placement, room
// character, amounts, matches, calibration), its validity rule and stored form, and the store that
// keeps the 16 newest in the preferences. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "headphones/binaural_room_response.h"
#include "headphones/headphone_calibration.h"
#include "headphones/headphone_profile.h"
#include "model/records/json_io.h"

class QSettings;

namespace velmar::headphones {

struct HeadphoneListeningPreset {
    static constexpr int MAX_NAME_CHARACTERS = 80;
    static constexpr double MAX_TRIM_DB = 24.0;

    std::string id;  // UUID text, upper case
    std::string name;
    HeadphoneProfile profile;
    std::string roomID = "off";  // a built-in room (BinauralRoomResponse::models)
    std::optional<std::string> importedRoomID;  // UUID text of an imported room used instead
    std::string speaker = "Reference";
    std::string character = "Natural";
    double crossfeed = 0.35;
    double trimDB = 0.0;
    double correctionAmount = 1.0;
    double roomMix = 1.0;
    bool gainMatch = true;
    bool programMatch = true;
    HeadphoneCalibration calibration;

    // A name of 1 to 80 user-perceived characters (not trimmed here), a profile valid for
    // monitoring, finite amounts within 0..1 and a trim within +-24 dB, a calibration equal to its
    // sanitized form, a built-in room id, and exactly "Close"/"Reference"/"Wide" and
    // "Direct"/"Natural"/"Ambient".
    bool isValid() const;
    bool operator==(const HeadphoneListeningPreset&) const = default;
};

// A name as a new preset gets it: white space and line ends trimmed at both ends, cut to its
// first 80 user-perceived characters (never inside one).
std::string presetNameFrom(const std::string& name);

// Keys in field order; "importedRoomID" left out when absent. Reading requires every other key
// with its JSON kind and UUID texts for the ids (model::DecodeError); writing fails
// (model::EncodeError) for an id that is not a UUID. Ranges are isValid's business.
model::Json headphoneListeningPresetToJson(const HeadphoneListeningPreset& preset);
HeadphoneListeningPreset headphoneListeningPresetFromJson(const model::Json& json);

class HeadphoneListeningPresetStore {
public:
    static constexpr const char* KEY = "velmar.headphone.listeningPresets.v1";
    // Where a stored value that cannot be read is kept before a save or removal replaces it.
    static constexpr const char* UNREADABLE_SUFFIX = ".unreadable";
    static constexpr int MAX_PRESETS = 16;
    static constexpr qsizetype MAX_STORED_BYTES = 262144;

    explicit HeadphoneListeningPresetStore(QSettings& defaults) : defaults_(defaults) {}

    // The stored valid presets, newest first, at most 16; none when the value is missing, larger
    // than 256 KiB or not readable as a whole.
    std::vector<HeadphoneListeningPreset> presets() const;
    // Stores a valid preset as the newest, replacing a stored one with its id or its name
    // (canonically equivalent text, case kept); an invalid preset is ignored. Nothing when the
    // list is stored (or nothing was to be stored); otherwise why not, in the user's words
    // without a full stop ("the disk is full").
    std::optional<std::string> save(const HeadphoneListeningPreset& preset);
    // Deletes the presets with this id; the list is rewritten also when none matched. The result
    // as for `save`.
    std::optional<std::string> remove(const std::string& id);

private:
    struct Stored {
        std::vector<HeadphoneListeningPreset> presets;
        bool unreadable = false;
    };
    Stored read() const;
    std::optional<std::string> write(const std::vector<HeadphoneListeningPreset>& presets, bool keepUnreadable);

    QSettings& defaults_;
};

}  // namespace velmar::headphones
