#include "ui/studio/loudness/loudness_texts.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/number_text.h"

namespace velmar::ui::studio::loudness {

QString wholeLUFS(double lufs) {
    // Truncation toward zero, as an integer: -14.7 reads -14.
    return QString::number(static_cast<long long>(std::trunc(lufs)));
}

QString wholeLUFSText(double lufs) { return wholeLUFS(lufs) + QStringLiteral(" LUFS"); }

bool targetRowSelected(const model::MasterTarget& row, const model::MasterTarget& current) { return row == current; }

QString targetHeadline(const model::MasterTarget& target) {
    return QString::fromStdString(target.label) + QStringLiteral("  ") + wholeLUFSText(target.lufs);
}

QString ceilingText(double ceilingDBTP) { return kit::printfText("%.1f dBTP", ceilingDBTP); }

QString modeText(const std::string& targetID) {
    if (targetID == "ultra") return QStringLiteral("Extreme");
    if (targetID == "club") return QStringLiteral("Loud");
    return QStringLiteral("Clean");
}

bool isHighTarget(const std::string& targetID) { return targetID == "club" || targetID == "ultra"; }

std::optional<model::MasterTarget> builtInTarget(const std::string& id) {
    for (const model::MasterTarget& target : model::kTargets())
        if (target.id == id) return target;
    return std::nullopt;
}

QString normalisationText(const std::optional<double>& normalizesToLUFS) {
    if (!normalizesToLUFS) return QStringLiteral("no normalisation");
    return wholeLUFSText(*normalizesToLUFS);
}

model::DeliveryStatus overallStatus(const model::DeliveryCheck& check) {
    return std::max(check.loudnessStatus, check.peakStatus);
}

QString deliveryStatusSymbol(model::DeliveryStatus status) {
    switch (status) {
    case model::DeliveryStatus::pass: return QStringLiteral("checkmark.circle.fill");
    case model::DeliveryStatus::warn: return QStringLiteral("exclamationmark.triangle.fill");
    case model::DeliveryStatus::fail: break;
    }
    return QStringLiteral("xmark.octagon.fill");
}

DeliveryTrailing deliveryTrailing(const model::DeliveryCheck& check, const std::string& targetID) {
    if (targetID == check.platform.matchingTargetID) return DeliveryTrailing::targetBadge;
    if (check.loudnessStatus != model::DeliveryStatus::pass && check.platform.normalizesToLUFS)
        return DeliveryTrailing::match;
    return DeliveryTrailing::none;
}

QString matchTip(const std::string& platformName) {
    return QStringLiteral("Set the loudness target to the level ") + QString::fromStdString(platformName) +
           QStringLiteral(" plays at, then re-master.");
}

QString driveText(double driveDB) { return kit::printfText("%+0.1f", driveDB); }

bool driveWarns(double driveDB) { return driveDB > 2.5; }

std::optional<double> roundedDrive(double driveDB) {
    if (!std::isfinite(driveDB)) return std::nullopt;
    // std::round takes halves away from zero.
    return std::round(driveDB * 10.0) / 10.0;
}

QString architectureCaption(model::LimiterArchitecture architecture) {
    if (architecture == model::LimiterArchitecture::adaptive)
        return QStringLiteral("Four bands so a kick does not duck the whole mix.");
    return QStringLiteral("Linked full-band limiter, the original behaviour.");
}

QString architectureTip(model::LimiterArchitecture architecture) {
    if (architecture == model::LimiterArchitecture::adaptive)
        return QStringLiteral(
            "Four-band ceiling so a kick does not duck the whole mix, plus a linked true-peak safety pass.");
    return QStringLiteral("Linked full-band limiter. The original behaviour; keep this for sessions already in progress.");
}

QString releaseCaption(model::LimiterReleaseStyle style) {
    switch (style) {
    case model::LimiterReleaseStyle::clean: return QStringLiteral("Neutral recovery for transparent masters.");
    case model::LimiterReleaseStyle::punchy: return QStringLiteral("Faster recovery keeps drums more forward.");
    case model::LimiterReleaseStyle::smooth: break;
    }
    return QStringLiteral("Slower recovery softens limiting movement.");
}

QString releaseTip(model::LimiterReleaseStyle style) { return releaseCaption(style); }

QString safetyCaption(bool lockOn) {
    return lockOn ? QStringLiteral("Catches inter-sample peaks on export.")
                  : QStringLiteral("Off. Export has no final true-peak catch.");
}

namespace {
QString counted(int count, const char* noun) {
    return kit::printfText("%lld", static_cast<long long>(count)) + QLatin1Char(' ') + QLatin1String(noun) +
           (count == 1 ? QString() : QStringLiteral("s"));
}
}  // namespace

ReleaseVerdict releaseVerdict(const std::vector<model::ReleaseCheckItem>& checks) {
    ReleaseVerdict v;
    for (const model::ReleaseCheckItem& item : checks) {
        if (item.severity == model::ReleaseCheckSeverity::fail) ++v.fails;
        if (item.severity == model::ReleaseCheckSeverity::warn) ++v.notes;
    }
    if (v.fails > 0) {
        v.tone = ReleaseTone::danger;
        v.symbol = QStringLiteral("xmark");
        v.verdict = counted(v.fails, "issue");
    } else if (v.notes > 0) {
        v.tone = ReleaseTone::warn;
        v.symbol = QStringLiteral("exclamationmark");
        v.verdict = counted(v.notes, "note");
    } else {
        v.symbol = QStringLiteral("checkmark");
        v.verdict = QStringLiteral("Ready");
    }
    return v;
}

QString releaseCheckTitle(bool exportCurrent, bool hasReport) {
    return exportCurrent && hasReport ? QStringLiteral("RELEASE CHECK") : QStringLiteral("PREFLIGHT CHECK");
}

int releaseChipColumns(double width) {
    if (!std::isfinite(width)) return 1;
    const int columns = static_cast<int>(std::floor((width + RELEASE_CHIP_GAP) / (RELEASE_CHIP_MIN_WIDTH + RELEASE_CHIP_GAP)));
    return std::max(columns, 1);
}

MeterTone meterTone(float holdDB) {
    if (holdDB > -0.5f) return MeterTone::danger;
    if (holdDB > -3.0f) return MeterTone::warn;
    return MeterTone::positive;
}

bool meterGlows(float holdDB) { return holdDB > -90.0f; }

std::optional<QString> meterReading(float holdDB) {
    if (!(holdDB >= -90.0f)) return std::nullopt;
    return kit::printfText("%.1f", double(holdDB));
}

QString meterSpokenLevel(float levelDB) {
    if (!(levelDB > -60.0f)) return QStringLiteral("silent");
    return kit::printfText("%.1f decibels", double(levelDB));
}

}  // namespace velmar::ui::studio::loudness
