#pragma once
// The headphone setup as values: the listening preset (profile, room, speaker setup, character,
// amounts, matches, calibration), the imported-room record, the configuration a monitor is
// prepared from, the translation perspectives, and the preparation of a monitor.
//
// The headphone monitoring itself (room responses, correction filters, crossfeed, programme
// match) belongs to the headphone subsystem and does not exist yet: `prepareHeadphoneMonitor` is
// its stand-in. It marks the monitor prepared for the rate (a frozen programme match reports the
// learned values on the monitor's meter) and refuses an imported room whose recording is
// unusable, as loading a missing or damaged room response will.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "headphones/headphone_calibration.h"
#include "headphones/headphone_profile.h"
#include "live/render_path/headphone_output_stage.h"

namespace velmar::playback {

inline constexpr const char* HEADPHONE_ROOM_MISSING =
    "The saved room response is missing or damaged. Choose another room or import it again.";
inline constexpr const char* ZERO_UUID = "00000000-0000-0000-0000-000000000000";
inline constexpr int PRESET_NAME_MAX_CHARACTERS = 80;

enum class HeadphoneSpeakerSetup { close, reference, wide };
enum class HeadphoneRoomCharacter { direct, natural, ambient };

// "Close", "Reference", "Wide" and "Direct", "Natural", "Ambient"; none for other texts.
const char* speakerSetupText(HeadphoneSpeakerSetup setup);
const char* roomCharacterText(HeadphoneRoomCharacter character);
std::optional<HeadphoneSpeakerSetup> speakerSetupFromText(const std::string& text);
std::optional<HeadphoneRoomCharacter> roomCharacterFromText(const std::string& text);

// The correction profile and the listener's calibration are the headphone library's values.
using headphones::HeadphoneCalibration;
using headphones::HeadphoneProfile;

// An imported room response.
struct HeadphoneRoomAsset {
    std::string id;  // UUID text, upper case
    std::string name;
    double sampleRate = 0.0;
    int64_t frames = 0;
    bool operator==(const HeadphoneRoomAsset&) const = default;
};

// A built-in room model.
struct HeadphoneRoomModel {
    std::string id;
    std::string name;
    bool operator==(const HeadphoneRoomModel&) const = default;
};
// The built-in models, "off" first, then the rooms of the translation perspectives.
const std::vector<HeadphoneRoomModel>& builtInRoomModels();
const HeadphoneRoomModel* findRoomModel(const std::string& id);

struct HeadphoneListeningPreset {
    std::string id;  // UUID text
    std::string name;
    HeadphoneProfile profile;
    std::string roomID = "off";
    std::optional<std::string> importedRoomID;
    std::string speaker = "Reference";
    std::string character = "Natural";
    double crossfeed = 0.35;
    double trimDB = 0.0;
    double correctionAmount = 1.0;
    double roomMix = 1.0;
    bool gainMatch = true;
    bool programMatch = true;
    HeadphoneCalibration calibration;

    // A name of 1 to 80 characters, a usable profile, amounts within 0..1, trim within +-24 dB,
    // a sanitized calibration, a built-in room and known speaker and character texts.
    bool isValid() const;
    bool operator==(const HeadphoneListeningPreset&) const = default;
};

// A name with white space and line breaks trimmed at both ends, cut to its first 80 characters.
std::string presetNameFrom(const std::string& name);
// A new random UUID in upper-case text form.
std::string newUUIDText();

// What a monitor is prepared from.
struct HeadphoneMonitoringConfiguration {
    HeadphoneListeningPreset preset;
    std::optional<HeadphoneRoomAsset> imported;
    bool enabled = false;
    std::optional<float> learnedGainDB;
    std::optional<float> learnedReserveDB;
    bool operator==(const HeadphoneMonitoringConfiguration&) const = default;
};

// The room response could not be loaded; what() is the user-facing description.
class HeadphoneRoomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Prepares `monitor` in place for `sampleRate` (any thread but the render thread). With
// `freezeProgramMatch` and both matches on, the match starts frozen at the learned values
// (0 dB when absent). Throws HeadphoneRoomError when the room response cannot be loaded.
void prepareHeadphoneMonitor(const HeadphoneMonitoringConfiguration& configuration, live::HeadphoneMonitor& monitor,
                             double sampleRate, bool freezeProgramMatch);

enum class TranslationPerspective { normal, mono, nearfield, car, club };
const char* translationPerspectiveText(TranslationPerspective perspective);
std::optional<TranslationPerspective> translationPerspectiveFromText(const std::string& text);
// Heard through a simulated room: nearfield, car and club.
bool isRoomPerspective(TranslationPerspective perspective);

}  // namespace velmar::playback
