#include "ui/headphones/headphone_panel_rules.h"

#include <cmath>

#include "ui/kit/number_text.h"

namespace velmar::ui::headphones {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

QString pageLabel(const QString& page) {
    if (page == QLatin1String(PAGE_SETUP)) return QStringLiteral("Headphone setup");
    if (page == QLatin1String(PAGE_LEVELS)) return QStringLiteral("Monitor levels");
    return QStringLiteral("Listening");
}

bool isPageName(const QString& page) {
    return page == QLatin1String(PAGE_LISTENING) || page == QLatin1String(PAGE_SETUP) ||
           page == QLatin1String(PAGE_LEVELS);
}

int sheetPageHeight(const QString& page) { return page == QLatin1String(PAGE_LEVELS) ? 300 : 465; }

bool HeadphoneSetupView::roomActive() const { return imported.has_value() || room.id != "off"; }

bool HeadphoneSetupView::captured() const { return imported.has_value() || room.isMeasured(); }

bool HeadphoneSetupView::adjustable() const { return !captured() && room.id != "off"; }

bool HeadphoneSetupView::profileActive() const {
    return profile.id != HeadphoneProfile::none().id && !profile.bands.empty();
}

// ---- Room section ----

std::vector<RoomModel> roomChoices() {
    const std::vector<RoomModel>& table = BinauralRoomResponse::models();
    std::vector<RoomModel> rooms;
    for (const RoomModel& room : table) {
        if (room.id == "off") rooms.push_back(room);
    }
    for (const RoomModel& room : table) {
        if (room.id != "off" && room.isMeasured()) rooms.push_back(room);
    }
    for (const RoomModel& room : table) {
        if (room.id != "off" && !room.isMeasured()) rooms.push_back(room);
    }
    return rooms;
}

QString roomKind(const RoomModel& room) {
    if (room.id == "off") return QStringLiteral("Bypass");
    return room.isMeasured() ? QStringLiteral("Measured") : QStringLiteral("Modelled");
}

bool roomChipSelected(const HeadphoneSetupView& setup, const RoomModel& room) {
    return !setup.imported && setup.room.id == room.id;
}

QString roomChipAccessibleLabel(const RoomModel& room) { return text(room.name) + QStringLiteral(", ") + roomKind(room); }

std::optional<QString> roomChipUnavailableReason(const RoomModel& room, bool measuredRoomAvailable) {
    if (room.isMeasured() && !measuredRoomAvailable) return QString::fromLatin1(MEASURED_ROOM_NOT_INSTALLED);
    return std::nullopt;
}

QString importedLengthText(const HeadphoneRoomAsset& asset) {
    const double ms = asset.sampleRate > 0 ? double(asset.frames) / asset.sampleRate * 1000.0 : 0.0;
    return kit::printfText("Imported \u00B7 %.0f ms", ms);
}

QString importedMenuLabel(const HeadphoneSetupView& setup) {
    return setup.imported ? text(setup.imported->name) : QStringLiteral("Your room responses");
}

QString roomDescription(const HeadphoneSetupView& setup) {
    if (setup.imported) {
        return QStringLiteral("Your four-path response. Speaker placement and room balance are captured in the file.");
    }
    return text(setup.room.blurb);
}

RoomOrigin roomOrigin(const HeadphoneSetupView& setup, const InstalledRoomData& installed) {
    if (setup.imported || setup.room.id == "off") return RoomOrigin::none;
    if (setup.room.isMeasured()) return RoomOrigin::measured;
    if (!installed.headResponses) return RoomOrigin::modelledWithoutHead;
    const bool bundled =
        setup.speaker == HeadphoneSpeakerSetup::reference && setup.character == HeadphoneRoomCharacter::natural;
    if (!bundled) return RoomOrigin::modelledCustom;
    if (installed.bundledRoom && !installed.bundledRoom(setup.room.id)) return RoomOrigin::modelledBundledMissing;
    return RoomOrigin::modelledBundled;
}

QString roomOriginText(RoomOrigin origin) {
    switch (origin) {
    case RoomOrigin::measured:
        return QStringLiteral("Measured response");
    case RoomOrigin::modelledBundled:
        return QStringLiteral("Modeled room \u00B7 bundled response");
    case RoomOrigin::modelledCustom:
        return QStringLiteral("Modeled room \u00B7 custom presentation");
    case RoomOrigin::modelledWithoutHead:
        return QStringLiteral("Modeled room \u00B7 head responses not installed");
    case RoomOrigin::modelledBundledMissing:
        return QStringLiteral("Modeled room \u00B7 bundled response not installed");
    case RoomOrigin::none:
        break;
    }
    return {};
}

// ---- Speaker presentation ----

PresentationState presentationState(const HeadphoneSetupView& setup) {
    if (setup.captured()) return PresentationState::captured;
    return setup.adjustable() ? PresentationState::adjustable : PresentationState::noRoom;
}

QString presentationTip(PresentationState state) {
    switch (state) {
    case PresentationState::adjustable:
        return QStringLiteral("Adjust modeled speaker placement and direct-to-room balance.");
    case PresentationState::captured:
        return QStringLiteral("The recording keeps its captured speaker and room presentation.");
    case PresentationState::noRoom:
        break;
    }
    return QStringLiteral("Select a room to adjust its speaker presentation.");
}

double presentationOpacity(PresentationState state) {
    return state == PresentationState::noRoom ? KNOB_DIMMED_OPACITY : 1.0;
}

QString capturedDetail(const HeadphoneSetupView& setup) {
    if (setup.imported) return QStringLiteral("Speaker placement and room balance come from your response.");
    if (setup.room.measurement) return text(setup.room.measurement->placement);
    return QStringLiteral("Captured speaker placement");
}

QString speakerSetupLabel(HeadphoneSpeakerSetup setup) {
    switch (setup) {
    case HeadphoneSpeakerSetup::close:
        return QStringLiteral("Close");
    case HeadphoneSpeakerSetup::wide:
        return QStringLiteral("Wide");
    case HeadphoneSpeakerSetup::reference:
        break;
    }
    return QStringLiteral("Reference");
}

QString speakerSetupDescription(HeadphoneSpeakerSetup setup) {
    switch (setup) {
    case HeadphoneSpeakerSetup::close:
        return QStringLiteral("Closer speakers with a compact, focused stage.");
    case HeadphoneSpeakerSetup::wide:
        return QStringLiteral("A wider speaker angle and slightly greater distance.");
    case HeadphoneSpeakerSetup::reference:
        break;
    }
    return QStringLiteral("The room's reference speaker placement.");
}

QString roomCharacterLabel(HeadphoneRoomCharacter character) {
    switch (character) {
    case HeadphoneRoomCharacter::direct:
        return QStringLiteral("Direct");
    case HeadphoneRoomCharacter::ambient:
        return QStringLiteral("Ambient");
    case HeadphoneRoomCharacter::natural:
        break;
    }
    return QStringLiteral("Natural");
}

QString roomCharacterDescription(HeadphoneRoomCharacter character) {
    switch (character) {
    case HeadphoneRoomCharacter::direct:
        return QStringLiteral("More direct sound and shorter room decay.");
    case HeadphoneRoomCharacter::ambient:
        return QStringLiteral("More translation-revealing reflection and decay.");
    case HeadphoneRoomCharacter::natural:
        break;
    }
    return QStringLiteral("The room's reference direct-to-room balance.");
}

// ---- Listening knobs ----

QString percentText(double value) { return kit::printfText("%.0f%%", value * 100.0); }

QString roomKnobDisplay(const HeadphoneSetupView& setup) {
    return setup.roomActive() ? percentText(setup.roomMix) : QStringLiteral("Off");
}

QString roomKnobTip(const HeadphoneSetupView& setup) {
    if (!setup.roomActive()) return QStringLiteral("Select a room above to enable room mix.");
    return QStringLiteral("Blend the complete room response with dry calibrated headphones. 100% is full room; 0% is "
                          "headphones with no room. Recorded room timing stays intact. Changes are immediate; Gain "
                          "Match quietly rechecks after you stop moving it.");
}

QString eqKnobTip(const HeadphoneSetupView& setup) {
    if (!setup.profileActive()) return QStringLiteral("Pick a headphone profile to enable EQ amount.");
    return QStringLiteral("How much of the headphone EQ correction to apply. 100% is the full AutoEq profile; 50% "
                          "halves each boost and cut (room and crossfeed still apply). Changes are immediate; Gain "
                          "Match quietly rechecks after you stop moving it.");
}

QString crossfeedKnobDisplay(const HeadphoneSetupView& setup) {
    return setup.roomActive() ? QStringLiteral("Room") : percentText(setup.crossfeed);
}

QString crossfeedKnobTip(const HeadphoneSetupView& setup) {
    if (setup.roomActive()) {
        return QStringLiteral("Crossfeed is off while a room is active - the room response already includes the "
                              "far-ear path. Set Room to Off to use crossfeed alone.");
    }
    return QStringLiteral("How much of each channel reaches the opposite ear, delayed and shadowed by the head. "
                          "Headphones give you none of this; speakers give you a lot. Around 35% is a realistic "
                          "starting point.");
}

QString trimText(double trimDB) { return kit::printfText("%+.1f dB", trimDB); }

QString trimKnobTip() {
    return QStringLiteral("Monitoring level, -24 to +24 dB. A room costs level: the response is scaled so no "
                          "frequency is boosted, which puts broadband material well below unity. Bring it back here. "
                          "The profile's own preamp is already applied underneath this.");
}

double trimPosition(double trimDB) { return (trimDB + 24.0) / 48.0; }

double trimFromPosition(double position) { return position * 48.0 - 24.0; }

// ---- Subwoofer boost ----

QString subwooferText(double boostDB) {
    return boostDB == 0.0 ? QStringLiteral("Off") : kit::printfText("+%.1f dB", boostDB);
}

QString subwooferAccessibleValue(double boostDB) {
    return boostDB == 0.0 ? QStringLiteral("Off") : kit::printfText("+%.1f decibels", boostDB);
}

HeadphoneCalibration withSubwooferBoost(const HeadphoneCalibration& calibration, double boostDB) {
    HeadphoneCalibration changed = calibration;
    changed.subwooferBoostDB = boostDB;
    return changed.sanitized();
}

HeadphoneCalibration resetCorrectionTuning(const HeadphoneCalibration& calibration) {
    HeadphoneCalibration reset;
    reset.lowHz = 20.0;
    reset.highHz = 20000.0;
    reset.maximumBoostDB = 6.0;
    reset.bassDB = 0.0;
    reset.trebleDB = 0.0;
    reset.subwooferBoostDB = calibration.sanitized().subwooferBoostDB;
    return reset;
}

// ---- Frame ----

std::optional<QString> warningLine(const std::optional<QString>& importError,
                                   const std::optional<std::string>& configurationError) {
    if (importError && !importError->isEmpty()) return importError;
    if (configurationError && !configurationError->empty()) return text(*configurationError);
    return std::nullopt;
}

const QStringList& headphoneHelpLines() {
    static const QStringList lines{
        QStringLiteral("Monitoring only. Room, crossfeed and calibration EQ shape what you hear on the way to your "
                       "DAC. Exports, bounces and rendered masters never go through this path. The offline engine "
                       "has no headphone stage."),
        QStringLiteral("Signal order matches the real world: room first (speakers in a space), then crossfeed "
                       "(far-ear path when no room is selected), then headphone EQ (the transducer last), then trim."),
        QStringLiteral("Calibration picks a measured AutoEq profile for your headphones. EQ scales each correction "
                       "boost and cut from 0% to 100%. Room mixes the selected room from 0% (dry headphones) to 100% "
                       "(full room). Gain Match keeps the chain as loud as bypass so A/B is about tone, not level."),
        QStringLiteral("The Listening Space graphic illustrates the selected listening setup. Its light paths move "
                       "during active monitored playback and pause when monitoring is bypassed, playback stops, or "
                       "Reduce Motion is enabled. It is a setup illustration, not an audio meter or a measured room "
                       "map. Imported responses keep an abstract captured-path illustration because their speaker "
                       "geometry is unknown."),
        // The measured studio response is not shipped, so the credit goes to the head responses
        // every modelled room is built from.
        QStringLiteral("Head responses: the modelled rooms are heard through the KEMAR head-and-torso measurements "
                       "of the MIT Media Lab (Bill Gardner and Keith Martin, 1994), as distributed with libmysofa "
                       "under the MIT licence. They are a generic listener, not a personalized measurement. The "
                       "measured studio is offered only when its captured response is installed."),
        QStringLiteral("Dry, Nearfield, Living room, Car and Club remain modeled translation checks. Their bundled "
                       "responses use pyroomacoustics image source / ray tracing with measured generic KEMAR head "
                       "responses; custom presentations use on-device synthesis. A missing measured recording "
                       "produces an error instead of being silently replaced by a model."),
        QStringLiteral("Dry externalises with almost no room colour. Nearfield is a treated mix room. Living room, "
                       "Car and Club are consumer / venue checks. Crossfeed is disabled while a room is on because "
                       "the room already includes far-ear paths."),
        QStringLiteral("Speaker Setup and Space affect modeled rooms only. Reference + Natural uses the shipped "
                       "offline-baked response; custom combinations are generated deterministically off the audio "
                       "and UI threads. Measured studio and imported responses retain their captured presentation. "
                       "Room amount blends the complete binaural response with dry calibrated headphones; it is not "
                       "an isolated reflections control."),
        QStringLiteral("Calibration tuning limits the composite correction boost and tapers filters by centre "
                       "frequency over half an octave at each range boundary. Bells and shelves still extend "
                       "naturally outside that range. Bass and treble preferences add gentle \u00B13 dB target "
                       "shelves. The graph shows the actual EQ response, before preamp and level matching, not a "
                       "measurement of the final headphone sound."),
        QStringLiteral("Subwoofer Boost in Listening adds a gentle 60 Hz low shelf from Off to +6 dB for checking "
                       "deep-bass emphasis on systems with strong subwoofers. It is separate from the broader Bass "
                       "preference, remains active at zero EQ or room amount, and is included in the applied EQ "
                       "curve, automatic headroom and Gain Match. It adds bass emphasis, not harmonic density or "
                       "physical vibration. Listening presets save it; Reset correction tuning leaves it as set."),
        QStringLiteral("Music matching captures three seconds of audible stereo program with K weighting and then "
                       "freezes the level offset. A fixed headroom reserve applies equally to the monitored and dry "
                       "comparison. Recheck measures a new passage; silence does not count. Trim remains your "
                       "deliberate level offset, and emergency protection still catches peaks beyond the measured "
                       "reserve."),
        QStringLiteral("Save a listening preset to recall the complete monitor setup independently of mastering "
                       "versions. Imported AutoEq profiles and room responses persist locally. Room import expects a "
                       "four-channel WAV ordered LL, LR, RL, RR, at 8\u2013192 kHz and up to 683 ms. Ordinary stereo "
                       "room IRs and proprietary commercial preset formats are not compatible. Imported responses "
                       "retain their captured speaker geometry."),
        QStringLiteral("Check a room with familiar finished recordings before making mastering decisions. Keep "
                       "calibration and Gain Match consistent, compare room amount at 0% and 100%, and check the same "
                       "passage on trusted speakers when available. Listen for center placement, bass balance, treble "
                       "coloration and transient clarity. Objective integrity checks do not establish perceptual "
                       "realism. A concern heard only in one translation model needs confirmation before changing the "
                       "master."),
    };
    return lines;
}

}  // namespace velmar::ui::headphones
