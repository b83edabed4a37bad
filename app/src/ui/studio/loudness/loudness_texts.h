#pragma once
// The pure rules of the Loudness tab: the built-in targets' whole-number levels and the tiles'
// words, the delivery check rows' level text and trailing element, the limiter's drive readout,
// rounding and captions, the release check verdict over the model's list, the output meter's
// colour, reading and spoken readout, and the chip grid's columns. Figures in the C locale.
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "model/processing/master_target.h"
#include "model/processing/setting_enums.h"
#include "model/reports/delivery.h"

namespace velmar::ui::studio::loudness {

// A level truncated toward zero and written as a plain integer ("-14", never "-14.0").
QString wholeLUFS(double lufs);
// "-14 LUFS".
QString wholeLUFSText(double lufs);
// The row of `row` is selected when the model's target equals it in all five fields.
bool targetRowSelected(const model::MasterTarget& row, const model::MasterTarget& current);
// The headline: label, two spaces, "-14 LUFS".
QString targetHeadline(const model::MasterTarget& target);
// "-1.0 dBTP".
QString ceilingText(double ceilingDBTP);
// "Extreme" for ultra, "Loud" for club, "Clean" for every other target.
QString modeText(const std::string& targetID);
// Club and Ultra show the high-target warning.
bool isHighTarget(const std::string& targetID);
// The built-in target with `id`, none for any other.
std::optional<model::MasterTarget> builtInTarget(const std::string& id);

// A delivery row's normalisation level: "no normalisation" or "-14 LUFS".
QString normalisationText(const std::optional<double>& normalizesToLUFS);
// The worse of a row's loudness and peak verdicts.
model::DeliveryStatus overallStatus(const model::DeliveryCheck& check);
QString deliveryStatusSymbol(model::DeliveryStatus status);
enum class DeliveryTrailing { none, targetBadge, match };
// "TARGET" when the current target masters for the platform, else "Match" when its loudness is
// off and it normalises, else nothing.
DeliveryTrailing deliveryTrailing(const model::DeliveryCheck& check, const std::string& targetID);
QString matchTip(const std::string& platformName);

// The drive readout ("+0.0", "+1.5").
QString driveText(double driveDB);
// Strictly above 2.5 dB.
bool driveWarns(double driveDB);
// One decimal, halves away from zero; not finite gives none.
std::optional<double> roundedDrive(double driveDB);
QString architectureCaption(model::LimiterArchitecture architecture);
QString architectureTip(model::LimiterArchitecture architecture);
QString releaseCaption(model::LimiterReleaseStyle style);
QString releaseTip(model::LimiterReleaseStyle style);
QString safetyCaption(bool lockOn);

// What the release check panel shows over the model's list.
enum class ReleaseTone { positive, warn, danger };
struct ReleaseVerdict {
    int fails = 0;
    int notes = 0;
    ReleaseTone tone = ReleaseTone::positive;
    QString symbol;   // "xmark", "exclamationmark", "checkmark"
    QString verdict;  // "1 issue", "2 notes", "Ready"
    friend bool operator==(const ReleaseVerdict&, const ReleaseVerdict&) = default;
};
ReleaseVerdict releaseVerdict(const std::vector<model::ReleaseCheckItem>& checks);
// "RELEASE CHECK" for a current render with its report, "PREFLIGHT CHECK" otherwise.
QString releaseCheckTitle(bool exportCurrent, bool hasReport);
inline constexpr int RELEASE_CHIP_LIMIT = 6;
inline constexpr double RELEASE_CHIP_MIN_WIDTH = 156.0;
inline constexpr double RELEASE_CHIP_GAP = 8.0;
// Columns of the adaptive chip grid at `width`: as many of at least 156 with 8 between as fit,
// never fewer than one.
int releaseChipColumns(double width);

// The output meter.
enum class MeterTone { positive, warn, danger };
// From the hold: above −0.5 danger, above −3 warn, else positive.
MeterTone meterTone(float holdDB);
// The tint, outline and glow: a hold above −90 dBFS.
bool meterGlows(float holdDB);
// The header reading: the hold with one decimal while it is not below −90; none otherwise.
std::optional<QString> meterReading(float holdDB);
// The bar's spoken readout: "silent" at −60 and below, else "-12.3 decibels".
QString meterSpokenLevel(float levelDB);

}  // namespace velmar::ui::studio::loudness
