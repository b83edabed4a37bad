#pragma once
// The headphone setup as playback uses it: the configuration a monitor is prepared from (a
// listening preset and its imported room), the translation perspectives, and the preparation of a
// monitor.
//
// The monitor's signal path (convolution, correction filters, crossfeed, programme match) does not
// exist yet: `prepareHeadphoneMonitor` is its stand-in. It marks the monitor prepared for the rate (a frozen programme match reports the
// learned values on the monitor's meter) and refuses an imported room whose recording is
// unusable, as loading a missing or damaged room response will.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "headphones/binaural_room_response.h"
#include "headphones/headphone_calibration.h"
#include "headphones/headphone_listening_preset.h"
#include "headphones/headphone_profile.h"
#include "headphones/headphone_room_library.h"
#include "live/render_path/headphone_output_stage.h"

namespace velmar::playback {

// The headphone library's values: the correction profile, the listener's calibration, the rooms
// with their listening choices, the imported rooms and the listening preset.
using headphones::BinauralRoomResponse;
using headphones::HeadphoneCalibration;
using headphones::HeadphoneListeningPreset;
using headphones::HeadphoneProfile;
using headphones::HeadphoneRoomAsset;
using headphones::HeadphoneRoomCharacter;
using headphones::HeadphoneRoomLibrary;
using headphones::HeadphoneSpeakerSetup;
using headphones::presetNameFrom;
using headphones::roomCharacterFromText;
using headphones::roomCharacterText;
using headphones::speakerSetupFromText;
using headphones::speakerSetupText;
using HeadphoneRoomModel = headphones::BinauralRoomResponse::Model;

inline constexpr const char* HEADPHONE_ROOM_MISSING = HeadphoneRoomLibrary::MISSING_DESCRIPTION;
inline constexpr const char* ZERO_UUID = "00000000-0000-0000-0000-000000000000";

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
