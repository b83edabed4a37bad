#pragma once
// One repair pass on a single stem: the amounts of the ten stem repair tools, an optional
// region, the hum base frequency and optional advanced options, with the checks a pass
// goes through before it runs.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <QByteArray>

#include "model/records/enum_words.h"
#include "model/records/record.h"
#include "model/source/repair_operation.h"

namespace velmar::model {

// The ten stem repair tools, in order.
VELMAR_WORD_ENUM(StemRepairTool, true, deClick, deCrackle, dePlosive, deHum, deClip, deNoise, deEss, deReverb,
                 spectral, dropout);

// The name and one-line description a tool is shown with ("De-Click", "Isolated ticks and edit points").
std::string_view stemRepairToolTitle(StemRepairTool tool);
std::string_view stemRepairToolBlurb(StemRepairTool tool);

// Advanced options of a stem repair pass; the values below are those of a new record.
struct StemRepairOptions {
    RepairTuning tuning;
    double clipThresholdDB = -0.13;  // -12..0 dB
    int humHarmonics = 8;            // 1..12
    double clickBias = 0.5;          // 0..1
    double crackleBias = 0.5;        // 0..1
    double essHz = 5200.0;           // 2000..12000 Hz
    double essMaxDB = 6.0;           // 0..18 dB
    bool reverbLinked = true;
    double reverbMaxDB = 6.0;        // 0..18 dB
    double reverbPreserve = 0.9;     // 0..1
    std::optional<QByteArray> noiseProfile;  // text of a learned noise-profile JSON document

    // Every field in range (a value that is not finite takes the new record's value); a noise
    // profile that validProfile rejects is removed.
    StemRepairOptions sanitized() const;

    // True when the bytes are an acceptable learned noise profile: at most 200000 bytes of a
    // JSON object whose "floors" holds one or two arrays of 1..8193 finite, non-negative
    // numbers and whose "sample_rate" is a finite number in 8000..384000. Never fails.
    static bool validProfile(const QByteArray& bytes);

    static constexpr auto fields() {
        using O = StemRepairOptions;
        return FieldList{
            stored("tuning", &O::tuning),
            stored("clipThresholdDB", &O::clipThresholdDB),
            stored("humHarmonics", &O::humHarmonics),
            stored("clickBias", &O::clickBias),
            stored("crackleBias", &O::crackleBias),
            stored("essHz", &O::essHz),
            stored("essMaxDB", &O::essMaxDB),
            stored("reverbLinked", &O::reverbLinked),
            stored("reverbMaxDB", &O::reverbMaxDB),
            stored("reverbPreserve", &O::reverbPreserve),
            stored("noiseProfile", &O::noiseProfile),
        };
    }
    VELMAR_RECORD_EQUALITY(StemRepairOptions)
};

struct StemRepair {
    std::optional<StemRepairOptions> options;  // absent: the tools' plain settings
    double deClick = 0.0;    // amounts 0..1
    double deCrackle = 0.0;
    double deHum = 0.0;
    double deClip = 0.0;
    double deNoise = 0.0;
    double deEss = 0.0;
    double deReverb = 0.0;
    double dePlosive = 0.0;
    std::optional<double> regionStart;  // seconds
    std::optional<double> regionEnd;    // seconds
    double humBaseHz = 0.0;  // 0..70 Hz; 0 leaves 50 or 60 Hz to the engine

    // The tool's amount; spectral and dropout read the options' tuning (0 without options).
    double amount(StemRepairTool tool) const;
    // Stores the amount limited to 0..1 (not finite: 0); spectral and dropout first give a
    // pass without options a new options record.
    void setAmount(StemRepairTool tool, double value);

    // The tools that act (amount above 0.005; spectral and dropout only with options), in tool order.
    std::vector<StemRepairTool> engaged() const;
    // One line naming each engaged tool with its whole percentage ("De-Click 50%", "De-Hum 25% @ 60 Hz"),
    // joined by "  ·  ", then the region when it is one; empty when no tool is engaged.
    std::string summary() const;
    // The region as "1:05 – 2:10" (whole seconds), or "Whole stem" when there is none to speak of.
    std::string regionLabel() const;

    // A checked copy for a stem of `durationSec` seconds, or none when the pass cannot run:
    // amounts limited, hum base limited, options sanitized, the region ordered and inside
    // the stem; a spectral repair needs a region.
    std::optional<StemRepair> validated(double durationSec) const;

    static constexpr auto fields() {
        return FieldList{
            stored("options", &StemRepair::options),
            stored("deClick", &StemRepair::deClick),
            stored("deCrackle", &StemRepair::deCrackle),
            stored("deHum", &StemRepair::deHum),
            stored("deClip", &StemRepair::deClip),
            stored("deNoise", &StemRepair::deNoise),
            stored("deEss", &StemRepair::deEss),
            stored("deReverb", &StemRepair::deReverb),
            stored("dePlosive", &StemRepair::dePlosive),
            stored("regionStart", &StemRepair::regionStart),
            stored("regionEnd", &StemRepair::regionEnd),
            stored("humBaseHz", &StemRepair::humBaseHz),
        };
    }
    VELMAR_RECORD_EQUALITY(StemRepair)
};

// Codecs compiled once, in stem_repair.cpp.
VELMAR_RECORD_EXTERN(StemRepairOptions)
VELMAR_RECORD_EXTERN(StemRepair)

}  // namespace velmar::model
