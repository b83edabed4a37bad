#pragma once
// The headphone setup as playback uses it: the configuration a monitor is prepared from (a
// listening preset, its imported room, the switch and the programme-match values already
// learned), the preparation of a monitor from it, and the translation perspectives.
//
// Preparing loads or synthesises the room at the playback rate, sets crossfeed (heard only
// without a room), the correction and listening-target filters, preamp, target headroom, trim
// and protection, runs the gain-match calibration and starts (or freezes) the programme match.
// It runs on a preparation thread, on a monitor that no render thread uses.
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
    // The folder of the imported room library (empty: HeadphoneRoomLibrary::defaultDirectory()).
    std::string importedRoomDirectory;
    bool operator==(const HeadphoneMonitoringConfiguration&) const = default;

    // Prepares `monitor` for `sampleRate` (at least 8000 Hz is used). With `freezeProgramMatch`
    // and both matches on, the programme match starts frozen at the learned values (0 dB when
    // absent). Throws BinauralRoomResponse::RoomError for a measured room whose response is
    // missing or damaged and the room library's ImportError for an imported room that cannot be
    // loaded; a throw leaves the monitor as it was.
    void prepare(live::HeadphoneMonitor& monitor, double sampleRate, bool freezeProgramMatch) const;
};

// The preparation in the form the hand-off and the monitored player take as their hook.
void prepareHeadphoneMonitor(const HeadphoneMonitoringConfiguration& configuration, live::HeadphoneMonitor& monitor,
                             double sampleRate, bool freezeProgramMatch);

// A profile band as the monitor's filters take it.
live::HeadphoneFilterBand monitorBand(const HeadphoneProfile::Band& band);

enum class TranslationPerspective { normal, mono, nearfield, car, club };
const char* translationPerspectiveText(TranslationPerspective perspective);
std::optional<TranslationPerspective> translationPerspectiveFromText(const std::string& text);
// Heard through a simulated room: nearfield, car and club.
bool isRoomPerspective(TranslationPerspective perspective);

}  // namespace velmar::playback
