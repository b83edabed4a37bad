#include "headphones/binaural_room_response.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velmar::headphones {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

const char* speakerSetupText(HeadphoneSpeakerSetup setup) {
    switch (setup) {
        case HeadphoneSpeakerSetup::close: return "Close";
        case HeadphoneSpeakerSetup::reference: return "Reference";
        case HeadphoneSpeakerSetup::wide: return "Wide";
    }
    return "Reference";
}

const char* roomCharacterText(HeadphoneRoomCharacter character) {
    switch (character) {
        case HeadphoneRoomCharacter::direct: return "Direct";
        case HeadphoneRoomCharacter::natural: return "Natural";
        case HeadphoneRoomCharacter::ambient: return "Ambient";
    }
    return "Natural";
}

const std::vector<HeadphoneSpeakerSetup>& allSpeakerSetups() {
    static const std::vector<HeadphoneSpeakerSetup> all = {HeadphoneSpeakerSetup::close, HeadphoneSpeakerSetup::reference,
                                                           HeadphoneSpeakerSetup::wide};
    return all;
}

const std::vector<HeadphoneRoomCharacter>& allRoomCharacters() {
    static const std::vector<HeadphoneRoomCharacter> all = {
        HeadphoneRoomCharacter::direct, HeadphoneRoomCharacter::natural, HeadphoneRoomCharacter::ambient};
    return all;
}

std::optional<HeadphoneSpeakerSetup> speakerSetupFromText(const std::string& text) {
    for (HeadphoneSpeakerSetup setup : allSpeakerSetups()) {
        if (text == speakerSetupText(setup)) return setup;
    }
    return std::nullopt;
}

std::optional<HeadphoneRoomCharacter> roomCharacterFromText(const std::string& text) {
    for (HeadphoneRoomCharacter character : allRoomCharacters()) {
        if (text == roomCharacterText(character)) return character;
    }
    return std::nullopt;
}

int64_t roomResponseLengthCap(double sampleRate) {
    if (!std::isfinite(sampleRate)) return 1;
    const double cap = std::floor(sampleRate * 32768.0 / 48000.0);
    return static_cast<int64_t>(std::clamp(cap, 1.0, 131072.0));
}

BinauralRoomResponse::RoomError::RoomError(Kind kind) : std::runtime_error(MEASURED_RESPONSE_MISSING), kind_(kind) {}

const BinauralRoomResponse& BinauralRoomResponse::empty() {
    static const BinauralRoomResponse none;
    return none;
}

const std::vector<BinauralRoomResponse::Model>& BinauralRoomResponse::models() {
    static const std::vector<Model> table = [] {
        std::vector<Model> rooms;
        const auto room = [&](const char* id, const char* name, double width, double length, double height,
                              double absorption, double angle, int order, double modes, double tail, double seconds,
                              double side, bool curve, double distance, const char* blurb) {
            Model m;
            m.id = id;
            m.name = name;
            m.width = width;
            m.length = length;
            m.height = height;
            m.absorption = absorption;
            m.speakerAngle = angle;
            m.maxImageOrder = order;
            m.modeAmount = modes;
            m.tailAmount = tail;
            m.irSeconds = seconds;
            m.sideReflectionGain = side;
            m.speakerCurve = curve;
            m.speakerDistanceScale = distance;
            m.blurb = blurb;
            rooms.push_back(std::move(m));
        };
        room("off", "Off", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, false, 1.0, "No room. Headphones as they are.");
        room("dead", "Dry", 3.0, 3.6, 2.4, 0.78, 30, 1, 0, 0.04, 0.065, 0.22, false, 1.0,
             "Speakers outside your head with almost no room colour - just enough early reflection to externalise "
             "the image.");
        room("nearfield", "Nearfield", 3.6, 4.8, 2.6, 0.48, 30, 2, 0.42, 0.38, 0.13, 0.36, true, 1.0,
             "Treated nearfield monitors - short reflections, controlled sides, little tail. Offline-baked IR with "
             "on-device fallback.");
        room("midfield", "Living room", 4.5, 6.2, 2.7, 0.18, 28, 3, 0.68, 0.72, 0.26, 0.9, true, 1.0,
             "Domestic room check - early reflections, boomier bass, longer air. Offline-baked with synthesis "
             "fallback.");
        room("car", "Car", 1.8, 2.8, 1.25, 0.38, 40, 2, 0.55, 0.18, 0.1, 0.95, true, 1.0,
             "Cabin translation - close walls, bass buildup, narrow image. Offline-baked IR.");
        room("club", "Club", 11.0, 16.0, 4.5, 0.2, 32, 3, 0.85, 1.05, 0.62, 1.0, true, 1.0,
             "Larger space with a longer tail - air and bass weight. Offline-baked with modelled late field.");
        // The credits of the measured room belong to the published data set its response file comes
        // from; the texts that name the institution, the equipment and the address arrive with that file.
        room("iosr_studio", "Measured studio", 7.35, 5.7, 2.5, 0, 30, 0, 0, 0, 32768.0 / 48000.0, 0, false, 1.0,
             "A measured, treated listening room heard through its studio monitors. Captured stereo placement "
             "stays fixed.");
        Measurement credits;
        credits.source = "Institute of Sound Recording, University of Surrey";
        credits.system = "Studio monitors · head-and-torso simulator";
        credits.placement = "Captured speakers at \u00B130\u00B0 \u00B7 head facing forward";
        credits.sourceURL = "";
        credits.license = "CC BY 4.0";
        rooms.back().measurement = credits;
        return rooms;
    }();
    return table;
}

const BinauralRoomResponse::Model* BinauralRoomResponse::findModel(const std::string& id) {
    for (const Model& model : models()) {
        if (model.id == id) return &model;
    }
    return nullptr;
}

BinauralRoomResponse::Model BinauralRoomResponse::configured(const Model& model, HeadphoneSpeakerSetup speaker,
                                                             HeadphoneRoomCharacter character) {
    if (model.id == "off" || model.isMeasured() ||
        (speaker == HeadphoneSpeakerSetup::reference && character == HeadphoneRoomCharacter::natural)) {
        return model;
    }
    Model out = model;
    out.id = model.id + "|" + lowerCase(speakerSetupText(speaker)) + "|" + lowerCase(roomCharacterText(character));
    switch (speaker) {
        case HeadphoneSpeakerSetup::close:
            out.speakerAngle = std::clamp(model.speakerAngle - 4.0, 18.0, 45.0);
            out.speakerDistanceScale = 0.78;
            break;
        case HeadphoneSpeakerSetup::reference:
            out.speakerAngle = std::clamp(model.speakerAngle, 18.0, 45.0);
            out.speakerDistanceScale = 1.0;
            break;
        case HeadphoneSpeakerSetup::wide:
            out.speakerAngle = std::clamp(model.speakerAngle + 8.0, 18.0, 45.0);
            out.speakerDistanceScale = 1.15;
            break;
    }
    switch (character) {
        case HeadphoneRoomCharacter::direct:
            out.sideReflectionGain = model.sideReflectionGain * 0.72;
            out.absorption = std::min(model.absorption + 0.14, 0.9);
            out.tailAmount = model.tailAmount * 0.58;
            out.irSeconds = model.irSeconds * 0.78;
            break;
        case HeadphoneRoomCharacter::natural: break;
        case HeadphoneRoomCharacter::ambient:
            out.sideReflectionGain = std::min(model.sideReflectionGain * 1.12, 1.0);
            out.absorption = std::max(model.absorption - 0.07, 0.08);
            out.tailAmount = model.tailAmount * 1.22;
            out.irSeconds = model.irSeconds * 1.18;
            break;
    }
    return out;
}

}  // namespace velmar::headphones
