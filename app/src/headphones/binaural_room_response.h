#pragma once
// The four-path binaural room response that every room source delivers and the binaural monitor
// convolves, the description of a room with the table of built-in rooms, the two listening
// choices that vary a room and the rule that makes the variant, and the conditioning every
// response passes before it is heard: conversion to the playback rate, level compensation,
// normalisation, a peak limit, a gentle high-pass and the scaling of imported responses.
//
// Plain values and pure computations: any thread but the render thread may call them.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar::headphones {

struct KemarHRTF;

// Where the virtual loudspeakers stand. Raw values "Close", "Reference", "Wide".
enum class HeadphoneSpeakerSetup { close, reference, wide };
// How live the room sounds. Raw values "Direct", "Natural", "Ambient".
enum class HeadphoneRoomCharacter { direct, natural, ambient };

const char* speakerSetupText(HeadphoneSpeakerSetup setup);
const char* roomCharacterText(HeadphoneRoomCharacter character);
// Exactly the raw values (case-sensitive); none for any other text.
std::optional<HeadphoneSpeakerSetup> speakerSetupFromText(const std::string& text);
std::optional<HeadphoneRoomCharacter> roomCharacterFromText(const std::string& text);
// Every case in declaration order.
const std::vector<HeadphoneSpeakerSetup>& allSpeakerSetups();
const std::vector<HeadphoneRoomCharacter>& allRoomCharacters();

// The longest response any room source delivers at `sampleRate`: the integer part of
// rate * 32768 / 48000 (32768 at 48 kHz, 30105 at 44.1 kHz), at least 1 and at most 131072.
int64_t roomResponseLengthCap(double sampleRate);

struct BinauralRoomResponse {
    // Credits of a measured room.
    struct Measurement {
        std::string source;
        std::string system;  // loudspeaker model and head-and-torso simulator, joined by " · "
        std::string placement;
        std::string sourceURL;
        std::string license;
        bool operator==(const Measurement&) const = default;
    };

    // One room. Lengths in metres, angle in degrees, times in seconds.
    struct Model {
        std::string id;  // also the response file's name and the room key of listening presets
        std::string name;
        double width = 0.0;
        double length = 0.0;
        double height = 0.0;
        double absorption = 0.0;
        double speakerAngle = 0.0;
        int maxImageOrder = 0;
        double modeAmount = 0.0;
        double tailAmount = 0.0;
        double irSeconds = 0.0;
        double sideReflectionGain = 1.0;
        bool speakerCurve = false;
        double speakerDistanceScale = 1.0;
        std::string blurb;
        std::optional<Measurement> measurement;

        // A measured room is never synthesised and never varied.
        bool isMeasured() const { return measurement.has_value(); }
        bool operator==(const Model&) const = default;
    };

    // The measured room response cannot be used.
    class RoomError : public std::runtime_error {
    public:
        enum class Kind { measuredResponseMissing };
        explicit RoomError(Kind kind = Kind::measuredResponseMissing);
        Kind kind() const noexcept { return kind_; }
        bool operator==(const RoomError& other) const { return kind_ == other.kind_; }

    private:
        Kind kind_;
    };
    static constexpr const char* MEASURED_RESPONSE_MISSING =
        "The measured studio response is missing or damaged. Choose another room or reinstall the app.";

    std::vector<float> leftToLeft;
    std::vector<float> leftToRight;
    std::vector<float> rightToLeft;
    std::vector<float> rightToRight;
    // How far, in dB, the peak of the magnitude spectrum lies above its RMS level (0 to 24).
    double levelCompensationDB = 0.0;

    bool operator==(const BinauralRoomResponse&) const = default;

    // Four empty paths and 0 dB: "no room".
    static const BinauralRoomResponse& empty();
    // The built-in rooms: off, dead, nearfield, midfield, car, club, iosr_studio.
    static const std::vector<Model>& models();
    static const Model* findModel(const std::string& id);
    // The room varied by the listening choices; unchanged for "off", a measured room, and
    // reference with natural. A variant's id is "<id>|<speaker>|<character>" in lower case.
    static Model configured(const Model& model, HeadphoneSpeakerSetup speaker, HeadphoneRoomCharacter character);

    // ---- Conditioning ----
    // Largest (peak) or mean squared DFT magnitude over bins 1..N/2-1 of the first N samples
    // (zero padded), N a power of two. 0 when no transform can be made.
    static double spectrumStatistic(const std::vector<float>& signal, int fftSize, bool peak);
    // 16384, doubled while below min(length of leftToLeft, 131072).
    int analysisLength() const;
    // Sets levelCompensationDB = 20 log10(spectral peak / RMS level) of the ear sums, 0..24;
    // unchanged when leftToLeft is empty or either value is at most 1e-9.
    void recomputeLevelCompensation();
    // As recomputeLevelCompensation, and scales the paths to a unit spectral peak.
    void normalise();
    // Scales down a response whose spectral ear-sum peak exceeds 1.001 to 1.
    void peakLimitToUnity();
    // Scales an imported response by the larger ear sum of the four path peaks.
    void normaliseImportedResponse();
    // Second-order Butterworth high-pass on each path from rest; the corner is limited to
    // 10 Hz .. 0.49 of the rate (the rate at least 8000 Hz).
    void highPass(double cutoff, double sampleRate);
    // The corner highPass uses: the cutoff (0.49 of the rate when not a number) limited to at most
    // 0.49 of the working rate (the rate, at least 8000 Hz), then raised to at least 10 Hz.
    static double highPassCorner(double cutoff, double sampleRate);
    // The response converted to `target` Hz by a very-high-quality resampler (empty for rates
    // outside 8000..192000 Hz or a failed conversion; unchanged within 0.5 Hz). Each converted
    // path holds exactly min(max(round(target*count/source), 1), roomResponseLengthCap(target))
    // samples. With `preservingGain` the paths are scaled by source/target and the level
    // compensation recomputed, else the response is normalised.
    BinauralRoomResponse resampled(double source, double target, bool preservingGain) const;

    // ---- Synthesised rooms ----
    // The four paths of the room's model at `sampleRate`: image sources up to order 4 with band
    // reflection, air loss and directivity, head responses per arrival, a seeded arrival jitter
    // with diffuse copies, a decaying two-band noise tail, a 22 Hz high-pass, normalisation and
    // optional room modes. Deterministic: the same model and rate give the same samples.
    // Empty when the width is 0 or less. The first form uses the shared head-related table.
    static BinauralRoomResponse synthesisePhysics(const Model& model, double sampleRate);
    static BinauralRoomResponse synthesisePhysics(const Model& model, double sampleRate, const KemarHRTF* head);
    // Adds at most six decaying low-frequency modes from `afterSample` on (the four paths of equal
    // length), lowered together until neither ear's spectral peak exceeds 1.12.
    void addRoomModes(const Model& model, double rt60, double sampleRate, int64_t afterSample, double amount);
    // The mode frequencies addRoomModes uses, ascending (at most six).
    static std::vector<double> roomModeFrequencies(const Model& model, double rt60);

    // ---- Shipped room files ----
    // The room file of `id` ("Resources/BRIR/<id>.brir", else "BRIR/<id>.brir" under the first
    // resource root that holds one) ready at `sampleRate`; read anew on every call. None for "off",
    // an empty id, a missing, damaged or unsuitable file, and for the measured room a file whose
    // SHA-256 differs from the manifest's digest (or no manifest digest). Never throws.
    static std::optional<BinauralRoomResponse> loadBaked(const std::string& id, double sampleRate);
    static std::optional<BinauralRoomResponse> loadBaked(const std::string& id, double sampleRate,
                                                         const std::vector<std::string>& resourceRoots);
    // Whether the measured room's file loads; worked out once per process, for views that offer it.
    static bool measuredRoomAvailable();
    // Whether a room file of `id` lies under the resource roots (the program's when none are
    // given), for views that say which rooms play their shipped response.
    static bool bakedRoomInstalled(const std::string& id);
    static bool bakedRoomInstalled(const std::string& id, const std::vector<std::string>& resourceRoots);
};

inline constexpr const char* MEASURED_ROOM_ID = "iosr_studio";

}  // namespace velmar::headphones
