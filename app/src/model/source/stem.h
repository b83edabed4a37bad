#pragma once
// One stem of a stem session with its own processing, the repairs applied to it, and the
// stem EQ prepared inside a stereo mix (the mix separated into parts with a target EQ each).
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QUrl>

#include "model/processing/eq_band.h"
#include "model/records/enum_words.h"
#include "model/records/record.h"
#include "model/records/value_types.h"
#include "model/source/stem_repair.h"

namespace velmar::model {

// One repair pass applied to a stem.
struct StemRepairRecord {
    Uuid id;
    StemRepair repair;
    Date appliedAt;
    std::optional<bool> enabled;  // absent: on

    static constexpr auto fields() {
        return FieldList{
            stored("id", &StemRepairRecord::id),
            stored("repair", &StemRepairRecord::repair),
            stored("appliedAt", &StemRepairRecord::appliedAt),
            stored("enabled", &StemRepairRecord::enabled),
        };
    }
    VELMAR_RECORD_EQUALITY(StemRepairRecord)
};

// The largest resonance reduction a stem gets when none is stored: 3 dB for a resonance
// amount of at most 0.005, else 9 dB times the amount.
double defaultStemResonanceMaxReductionDB(double resonance);

struct Stem {
    Uuid id;
    QUrl url;        // the audio the session plays (a working copy once repaired)
    QUrl sourceURL;  // the stem's original file
    std::string name;
    double gainDB = 0.0;
    std::vector<EQBandParam> eq;
    double compression = 0.0;
    std::string compressionMode = "punchy";
    double compressionMix = 1.0;
    double resonance = 0.0;
    std::string resonanceMode = "balanced";
    double resonanceMaxReductionDB = 3.0;
    double resonanceFocus = 0.2;
    std::string resonanceResponse = "natural";
    double resonanceLowHz = 200.0;
    double resonanceHighHz = 8000.0;
    double saturation = 0.0;
    std::string saturationCharacter = "tape";
    double saturationMix = 1.0;
    double saturationTrimDB = 0.0;
    bool saturationAutoGain = true;
    bool saturationDrive2x = false;
    std::optional<StemRepair> bakedRepair;
    std::vector<StemRepairRecord> repairHistory;

    // The five first keys are required; every other key takes the value above when missing
    // or null, except that a missing largest resonance reduction follows
    // defaultStemResonanceMaxReductionDB, and an empty repair history beside a baked repair
    // becomes one record of that repair with a new id and the current time.
    static Stem decodeJson(const Json& json);
    // The bands of `eq` that act, in their order: enabled, and a pass filter or a gain beyond
    // 0.01 dB.
    std::vector<EQBandParam> activeEQ() const;
    // The seven flat bands a new stem starts with, their ids the stem's id text plus "-hp",
    // "-ls", "-b1", "-b2", "-b3", "-hs" and "-lp"; the pass filters switched off.
    static std::vector<EQBandParam> defaultEQ(const Uuid& id);
    // Whether anything changes the stem's sound or its file: an active EQ band, compression
    // above 0.01 with a mix above 0.001, resonance or saturation above 0.005, or a repair.
    bool hasProcessing() const;
    // The suppressor's detection threshold in dB by resonance mode: gentle 9, balanced 6,
    // deep 3.5; a mode missing from the table reads 6 (resonanceThreshold).
    static const std::map<std::string, double>& resonanceThresholds();
    static double resonanceThreshold(const std::string& mode);
    // Nine band centres spaced by a constant ratio: from `low` (half of `high` when that is
    // lower) up to `high`, at least an octave wide, kept inside 20 Hz .. 20 kHz. Every caller
    // asks for 200 .. 8000 Hz; a stem's own range only picks which centres may be cut.
    static std::array<double, 9> resonanceCentres(double low, double high);

    static constexpr auto fields() {
        using R = Stem;
        return FieldList{
            stored("id", &R::id),
            stored("url", &R::url),
            stored("sourceURL", &R::sourceURL),
            stored("name", &R::name),
            stored("gainDB", &R::gainDB),
            storedOrDefault("eq", &R::eq),
            storedOrDefault("compression", &R::compression),
            storedOrDefault("compressionMode", &R::compressionMode),
            storedOrDefault("compressionMix", &R::compressionMix),
            storedOrDefault("resonance", &R::resonance),
            storedOrDefault("resonanceMode", &R::resonanceMode),
            storedOrDefault("resonanceMaxReductionDB", &R::resonanceMaxReductionDB),
            storedOrDefault("resonanceFocus", &R::resonanceFocus),
            storedOrDefault("resonanceResponse", &R::resonanceResponse),
            storedOrDefault("resonanceLowHz", &R::resonanceLowHz),
            storedOrDefault("resonanceHighHz", &R::resonanceHighHz),
            storedOrDefault("saturation", &R::saturation),
            storedOrDefault("saturationCharacter", &R::saturationCharacter),
            storedOrDefault("saturationMix", &R::saturationMix),
            storedOrDefault("saturationTrimDB", &R::saturationTrimDB),
            storedOrDefault("saturationAutoGain", &R::saturationAutoGain),
            storedOrDefault("saturationDrive2x", &R::saturationDrive2x),
            stored("bakedRepair", &R::bakedRepair),
            storedOrDefault("repairHistory", &R::repairHistory),
        };
    }
    VELMAR_RECORD_EQUALITY(Stem)
};

// A separated part of a stereo mix.
VELMAR_WORD_ENUM(StereoStemTarget, true, vocals, drums, bass, other);

// The stem EQ prepared inside a stereo mix.
struct StereoStemEQState {
    std::vector<Stem> sources;               // the separated parts with their target EQ
    bool enabled = false;
    std::set<StereoStemTarget> bypassedTargets;
    std::string model;                       // the separation model used

    // A copy fit for use: four named parts of seven finite bands each, their values brought into
    // range and everything but the curve neutral; otherwise throws `StereoStemEQError`
    // (stereo_stem_eq.h).
    StereoStemEQState validated() const;
    // The sources as the live chain and the render process them: a source keeps its curve while
    // the stem EQ is on and its target is not bypassed; otherwise every band is switched off
    // (kept, not removed), so that target adds no difference at all.
    std::vector<Stem> processingSources() const;

    static constexpr auto fields() {
        return FieldList{
            stored("sources", &StereoStemEQState::sources),
            stored("enabled", &StereoStemEQState::enabled),
            stored("bypassedTargets", &StereoStemEQState::bypassedTargets),
            stored("model", &StereoStemEQState::model),
        };
    }
    VELMAR_RECORD_EQUALITY(StereoStemEQState)
};

// Codecs compiled once, in stem.cpp.
VELMAR_RECORD_EXTERN(StemRepairRecord)
VELMAR_RECORD_EXTERN(Stem)
VELMAR_RECORD_EXTERN(StereoStemEQState)

}  // namespace velmar::model
