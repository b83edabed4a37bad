#pragma once
// The words and conditions of the headphone monitoring window, as pure functions of the live
// engine's headphone setup: the room list and what each chip, menu and line says, the speaker
// presentation's state, the listening knobs' readouts and tips, the subwoofer readout and the
// reset of the correction tuning. No widgets; any thread.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headphones/binaural_room_response.h"
#include "headphones/headphone_calibration.h"
#include "headphones/headphone_profile.h"
#include "headphones/headphone_room_library.h"

namespace velmar::ui::headphones {

using velmar::headphones::BinauralRoomResponse;
using velmar::headphones::HeadphoneCalibration;
using velmar::headphones::HeadphoneProfile;
using velmar::headphones::HeadphoneRoomAsset;
using velmar::headphones::HeadphoneRoomCharacter;
using velmar::headphones::HeadphoneSpeakerSetup;
using RoomModel = BinauralRoomResponse::Model;

// The three pages by their stored names, and the label each shows in the selector.
inline constexpr const char* PAGE_LISTENING = "Listening";
inline constexpr const char* PAGE_SETUP = "Setup";
inline constexpr const char* PAGE_LEVELS = "Levels";
QString pageLabel(const QString& page);
bool isPageName(const QString& page);
// The page area's height in the sheet: 300 for "Levels", 465 for every other page.
int sheetPageHeight(const QString& page);

// What the window's text reads off the engine's setup.
struct HeadphoneSetupView {
    RoomModel room;
    std::optional<HeadphoneRoomAsset> imported;
    HeadphoneSpeakerSetup speaker = HeadphoneSpeakerSetup::reference;
    HeadphoneRoomCharacter character = HeadphoneRoomCharacter::natural;
    HeadphoneProfile profile;
    double roomMix = 1.0;
    double correctionAmount = 1.0;
    double crossfeed = 0.35;
    double trimDB = 0.0;
    HeadphoneCalibration calibration;

    // An imported response is present, or the built-in room is not "off".
    bool roomActive() const;
    // An imported response is present, or the built-in room carries a measurement record.
    bool captured() const;
    // Not captured, and the built-in room is not "off".
    bool adjustable() const;
    // Not the "none" profile, and at least one band.
    bool profileActive() const;
};

// ---- Room section ----
// "off", then the measured rooms, then the other rooms without a measurement, in table order.
std::vector<RoomModel> roomChoices();
// "Bypass", "Measured" or "Modelled".
QString roomKind(const RoomModel& room);
// No imported response in use and the room's id is the chip's.
bool roomChipSelected(const HeadphoneSetupView& setup, const RoomModel& room);
// "<name>, <kind>".
QString roomChipAccessibleLabel(const RoomModel& room);
// Why a chip cannot be chosen (the measured room while its response is not installed), else none.
std::optional<QString> roomChipUnavailableReason(const RoomModel& room, bool measuredRoomAvailable);
inline constexpr const char* MEASURED_ROOM_NOT_INSTALLED = "The measured studio response is not installed.";
// "Imported · 683 ms" (frames ÷ rate × 1000, rounded).
QString importedLengthText(const HeadphoneRoomAsset& asset);
// The imported responses menu's label: the response in use, else "Your room responses".
QString importedMenuLabel(const HeadphoneSetupView& setup);
// The four-path sentence while a response is in use, else the built-in room's blurb.
QString roomDescription(const HeadphoneSetupView& setup);
// What of the shipped data a modelled room would play with: the head-related table and, for the
// room's reference presentation, its bundled file.
struct InstalledRoomData {
    bool headResponses = true;
    std::function<bool(const std::string& roomID)> bundledRoom;
};
enum class RoomOrigin {
    none, measured, modelledBundled, modelledCustom, modelledWithoutHead, modelledBundledMissing
};
// A modelled room without the head-related table is synthesised without a head; its reference
// presentation without its file is synthesised instead of read: both are said, never hidden.
RoomOrigin roomOrigin(const HeadphoneSetupView& setup, const InstalledRoomData& installed);
// "Measured response", "Modeled room · bundled response", "Modeled room · custom presentation",
// "Modeled room · head responses not installed", "Modeled room · bundled response not installed".
QString roomOriginText(RoomOrigin origin);
inline constexpr const char* ROOM_IMPORT_MESSAGE =
    "Four-channel binaural WAV, up to 683 ms: LL, LR, RL, RR. Use a response you own or have permission to use.";

// ---- Speaker presentation ----
enum class PresentationState { adjustable, captured, noRoom };
PresentationState presentationState(const HeadphoneSetupView& setup);
QString presentationTip(PresentationState state);
double presentationOpacity(PresentationState state);
// The captured form's detail line.
QString capturedDetail(const HeadphoneSetupView& setup);
QString speakerSetupLabel(HeadphoneSpeakerSetup setup);
QString speakerSetupDescription(HeadphoneSpeakerSetup setup);
QString roomCharacterLabel(HeadphoneRoomCharacter character);
QString roomCharacterDescription(HeadphoneRoomCharacter character);

// ---- Listening knobs ----
// "%.0f%%" of value × 100.
QString percentText(double value);
QString roomKnobDisplay(const HeadphoneSetupView& setup);
QString roomKnobTip(const HeadphoneSetupView& setup);
QString eqKnobTip(const HeadphoneSetupView& setup);
QString crossfeedKnobDisplay(const HeadphoneSetupView& setup);
QString crossfeedKnobTip(const HeadphoneSetupView& setup);
// "%+.1f dB".
QString trimText(double trimDB);
QString trimKnobTip();
// The TRIM knob's position for a trim, and the trim for a position (−24 … 24 dB over 0 … 1).
double trimPosition(double trimDB);
double trimFromPosition(double position);
inline constexpr double KNOB_DIMMED_OPACITY = 0.45;

// ---- Subwoofer boost ----
// "Off" at exactly 0, else "+%.1f dB".
QString subwooferText(double boostDB);
// "Off" at exactly 0, else "+%.1f decibels".
QString subwooferAccessibleValue(double boostDB);
// The calibration with a new boost, sanitized (the boost kept within 0 … 6 dB).
HeadphoneCalibration withSubwooferBoost(const HeadphoneCalibration& calibration, double boostDB);
// Range 20 Hz … 20 kHz, cap 6 dB, bass and treble 0, the current subwoofer boost kept.
HeadphoneCalibration resetCorrectionTuning(const HeadphoneCalibration& calibration);

// ---- Frame ----
// The warning line: the window's import error hides the engine's configuration error.
std::optional<QString> warningLine(const std::optional<QString>& importError,
                                   const std::optional<std::string>& configurationError);
// The thirteen help lines of the header's information dot.
const QStringList& headphoneHelpLines();

}  // namespace velmar::ui::headphones
