#pragma once
// Settings of the mastering chain's precision extensions: a direction and a stereo routing
// per Dynamic EQ band, the temporal shaper, stereo detail and spectrum match, with their
// clamps, the 64-band spectrum-match correction curve and the text handed to the engine.
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/processing/dynamic_eq.h"
#include "model/records/record.h"

namespace velmar::model {

inline constexpr std::size_t SPECTRUM_BANDS = 64;

// Averaged spectrum of a stretch of audio: levels[i] in dB for the band centred at
// 20 * 1000^(i/63) Hz (64 bands, 20 Hz to 20 kHz), over `seconds` of audio.
struct SpectrumSnapshot {
    std::vector<double> levels;
    double seconds = 0.0;

    static constexpr auto fields() {
        return FieldList{
            stored("levels", &SpectrumSnapshot::levels),
            stored("seconds", &SpectrumSnapshot::seconds),
        };
    }
    VELMAR_RECORD_EQUALITY(SpectrumSnapshot)
};

// Shaping of the transient or the sustained part of the signal; neutral = 0, 0, 0, 1.
struct TemporalChannelSettings {
    double bassDB = 0.0;    // low-shelf gain, -3..3 dB
    double trebleDB = 0.0;  // high-shelf gain, -3..3 dB
    double color = 0.0;     // saturation, 0..0.5
    double width = 1.0;     // stereo width, 0.5..1.5

    TemporalChannelSettings sanitized() const;

    static constexpr auto fields() {
        return FieldList{
            stored("bassDB", &TemporalChannelSettings::bassDB),
            stored("trebleDB", &TemporalChannelSettings::trebleDB),
            stored("color", &TemporalChannelSettings::color),
            stored("width", &TemporalChannelSettings::width),
        };
    }
    VELMAR_RECORD_EQUALITY(TemporalChannelSettings)
};

struct TemporalSettings {
    bool enabled = false;
    double sensitivity = 0.5;  // how readily the signal counts as transient, 0..1
    TemporalChannelSettings transient;
    TemporalChannelSettings sustain;

    static constexpr auto fields() {
        return FieldList{
            stored("enabled", &TemporalSettings::enabled),
            stored("sensitivity", &TemporalSettings::sensitivity),
            stored("transient", &TemporalSettings::transient),
            stored("sustain", &TemporalSettings::sustain),
        };
    }
    VELMAR_RECORD_EQUALITY(TemporalSettings)
};

struct StereoDetailSettings {
    bool recoverEnabled = false;
    double recover = 0.2;    // 0..0.5
    bool stereoizeEnabled = false;
    double stereoize = 0.2;  // 0..0.5

    static constexpr auto fields() {
        return FieldList{
            stored("recoverEnabled", &StereoDetailSettings::recoverEnabled),
            stored("recover", &StereoDetailSettings::recover),
            stored("stereoizeEnabled", &StereoDetailSettings::stereoizeEnabled),
            stored("stereoize", &StereoDetailSettings::stereoize),
        };
    }
    VELMAR_RECORD_EQUALITY(StereoDetailSettings)
};

struct SpectrumMatchSettings {
    bool enabled = false;
    double amount = 0.4;       // share of the measured difference corrected, 0..1
    double smoothing = 0.65;   // smoothing across bands, 0..1
    double limitDB = 3.0;      // largest correction of any band, 0..6 dB
    double lowHz = 40.0;       // lower edge of the corrected range
    double highHz = 16000.0;   // upper edge of the corrected range
    std::optional<SpectrumSnapshot> source;     // a passage of the song
    std::optional<SpectrumSnapshot> reference;  // a passage of the reference

    // Every number in range; a snapshot that is not 64 finite levels in -200..100 dB over
    // 0 < seconds <= 60 is dropped. Idempotent.
    SpectrumMatchSettings sanitized() const;

    // The correction in dB per band (positive boosts) from the sanitized settings; 64
    // zeros when off, without both snapshots, for silence or with fewer than 8 valid bands.
    std::array<float, SPECTRUM_BANDS> curve() const;

    static constexpr auto fields() {
        return FieldList{
            stored("enabled", &SpectrumMatchSettings::enabled),
            stored("amount", &SpectrumMatchSettings::amount),
            stored("smoothing", &SpectrumMatchSettings::smoothing),
            stored("limitDB", &SpectrumMatchSettings::limitDB),
            stored("lowHz", &SpectrumMatchSettings::lowHz),
            stored("highHz", &SpectrumMatchSettings::highHz),
            stored("source", &SpectrumMatchSettings::source),
            stored("reference", &SpectrumMatchSettings::reference),
        };
    }
    VELMAR_RECORD_EQUALITY(SpectrumMatchSettings)
};

struct PrecisionSettings {
    std::vector<DynamicEQDirection> directions =
        std::vector<DynamicEQDirection>(DynamicEQBands::BAND_COUNT, DynamicEQDirection::cut);
    std::vector<DynamicEQRouting> routing =
        std::vector<DynamicEQRouting>(DynamicEQBands::BAND_COUNT, DynamicEQRouting::stereo);
    TemporalSettings temporal;
    StereoDetailSettings stereo;
    SpectrumMatchSettings match;

    // Every field in range; lists padded (cut, stereo) or cut to six. Idempotent.
    PrecisionSettings sanitized() const;

    // The value of the engine's --precision-json: the sanitized settings plus `matchCurve`
    // (the 64 curve values), compact, keys sorted byte-wise at every level; "{}" when it
    // cannot be built.
    std::string renderJSON() const;

    static constexpr auto fields() {
        return FieldList{
            stored("directions", &PrecisionSettings::directions),
            stored("routing", &PrecisionSettings::routing),
            stored("temporal", &PrecisionSettings::temporal),
            stored("stereo", &PrecisionSettings::stereo),
            stored("match", &PrecisionSettings::match),
        };
    }
    VELMAR_RECORD_EQUALITY(PrecisionSettings)
};

// Codecs compiled once, in precision_settings.cpp.
VELMAR_RECORD_EXTERN(SpectrumSnapshot)
VELMAR_RECORD_EXTERN(TemporalChannelSettings)
VELMAR_RECORD_EXTERN(TemporalSettings)
VELMAR_RECORD_EXTERN(StereoDetailSettings)
VELMAR_RECORD_EXTERN(SpectrumMatchSettings)
VELMAR_RECORD_EXTERN(PrecisionSettings)

}  // namespace velmar::model
