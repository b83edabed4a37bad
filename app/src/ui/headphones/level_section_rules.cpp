#include "ui/headphones/level_section_rules.h"

#include "ui/kit/number_text.h"

namespace velmar::ui::headphones {

namespace {

// Always signed: +1.5, -2.0, +0.0.
QString levelSignedDecimal(float value) { return kit::printfText("%+.1f", static_cast<double>(value)); }

LevelMatchStatus levelStatus(const char* title, QString detail, const char* symbol, LevelTint tint) {
    return {QString::fromUtf8(title), std::move(detail), QString::fromUtf8(symbol), tint};
}

bool levelLiveUnavailable(const LevelMatchSnapshot& s) {
    return s.isPlaying && !s.playbackLoudnessAvailable;
}

}  // namespace

bool levelMatchPreparing(const LevelMatchSnapshot& s) {
    return s.headphoneReconfiguring || s.headphoneGainMatchRechecking;
}

LevelMatchStatus levelMatchStatus(const LevelMatchSnapshot& s) {
    const float progress = s.headphoneProgramMatchProgress;
    if (!s.headphoneGainMatch)
        return levelStatus("Gain Match bypassed", QStringLiteral("Your Trim setting still applies."), "minus.circle",
                      LevelTint::textDim);
    if (!s.headphoneEnabled)
        return levelStatus("Monitoring is off", QStringLiteral("Turn on Headphone Reference to match levels."),
                      "headphones", LevelTint::textDim);
    if (levelMatchPreparing(s))
        return levelStatus("Preparing listening setup", QStringLiteral("Matching updates when the setup is ready."),
                      "hourglass", LevelTint::meterWarn);
    if (s.playingReference)
        return levelStatus("Choose Original or Mastered", QStringLiteral("Music matching uses live song playback."),
                      "play.circle", LevelTint::textSecondary);
    if (levelLiveUnavailable(s))
        return levelStatus("Live matching unavailable", QStringLiteral("Use live Original or Mastered playback."),
                      "pause.circle", LevelTint::textSecondary);
    if (!s.headphoneProgramMatch)
        return levelStatus("Estimated match",
                      levelSignedDecimal(s.headphoneProgramMatchDB) +
                          QString::fromUtf8(" dB match offset \u00b7 Trim is additional."),
                      "waveform.path", LevelTint::textSecondary);
    if (progress >= 1.0f)
        return levelStatus("Music matched",
                      levelSignedDecimal(s.headphoneProgramMatchDB) +
                          QString::fromUtf8(" dB match offset \u00b7 held until Recheck."),
                      "checkmark.circle.fill", LevelTint::positive);
    if (s.playbackLoudnessAvailable && progress <= 0.0f)
        return levelStatus("Waiting for audible music", QStringLiteral("Silence does not count toward the capture."),
                      "waveform", LevelTint::textSecondary);
    if (s.playbackLoudnessAvailable)
        return levelStatus("Measuring passage", QStringLiteral("Capturing three seconds of audible music."), "waveform",
                      LevelTint::accent);
    if (progress > 0.0f)
        return levelStatus("Capture paused", QStringLiteral("Resume playback to finish matching."), "pause.circle",
                      LevelTint::textSecondary);
    return levelStatus("Ready to match", QStringLiteral("Play three seconds of audible music."), "play.circle",
                  LevelTint::textSecondary);
}

bool showsMatchProgress(const LevelMatchSnapshot& s) {
    const float progress = s.headphoneProgramMatchProgress;
    return s.headphoneEnabled && s.headphoneGainMatch && s.headphoneProgramMatch && !levelMatchPreparing(s) &&
           !s.playingReference && !levelLiveUnavailable(s) && progress > 0.0f && progress < 1.0f;
}

QString matchProgressAccessibleValue(float progress) {
    return kit::printfText("%.0f percent of three seconds of audible music", static_cast<double>(progress) * 100.0);
}

bool monitorReadingAvailable(const LevelMatchSnapshot& s) {
    return s.headphoneEnabled && !levelMatchPreparing(s) && s.playbackLoudnessAvailable &&
           s.headphoneMonitorPeakDB > -95.0f;
}

float shownMonitorPeakDB(const LevelMatchSnapshot& s) {
    return monitorReadingAvailable(s) ? s.headphoneMonitorPeakDB : -96.0f;
}

bool monitorProtectionActive(const LevelMatchSnapshot& s) {
    return monitorReadingAvailable(s) && (s.headphoneMonitorPeakDB > -0.1f || s.headphoneAutoLevelDB > 0.2f);
}

QString monitorPeakValueText(const LevelMatchSnapshot& s) {
    if (!monitorReadingAvailable(s)) return QString::fromUtf8("\u2014");
    return kit::printfText("%.1f", static_cast<double>(s.headphoneMonitorPeakDB));
}

QString monitorReadoutNote(const LevelMatchSnapshot& s, bool available) {
    if (!s.headphoneEnabled) return QStringLiteral("Monitoring off");
    if (levelMatchPreparing(s)) return QStringLiteral("Preparing setup");
    if (!s.playbackLoudnessAvailable) return QStringLiteral("Play to meter");
    if (!available) return QStringLiteral("Waiting for signal");
    if (s.headphoneAutoLevelDB > 0.2f)
        return QString::fromUtf8("Recent protection \u2212") +
               kit::printfText("%.1f dB", static_cast<double>(s.headphoneAutoLevelDB));
    if (s.headphoneMonitorPeakDB > -0.1f) return QStringLiteral("Near full scale");
    return QStringLiteral("After monitoring");
}

QString monitorPeakAccessibleValue(const LevelMatchSnapshot& s) {
    const bool available = monitorReadingAvailable(s);
    const QString note = monitorReadoutNote(s, available);
    if (!available) return QStringLiteral("No reading. ") + note;
    return kit::printfText("%.1f dBFS. ", static_cast<double>(s.headphoneMonitorPeakDB)) + note;
}

QString levelReserveText(const LevelMatchSnapshot& s) {
    if (!s.headphoneEnabled || levelMatchPreparing(s))
        return QString::fromUtf8("Playback level only \u00b7 Trim is additional");
    if (s.playingReference || levelLiveUnavailable(s)) return QStringLiteral("Applies to live song monitoring");
    if (s.headphoneReservedHeadroomDB > 0.1f)
        return QString::fromUtf8("Headroom reserve \u00b7 ") +
               kit::printfText("%.1f dB", static_cast<double>(s.headphoneReservedHeadroomDB));
    return QString::fromUtf8("Playback level only \u00b7 Trim is additional");
}

std::optional<QString> recheckUnavailableReason(const LevelMatchSnapshot& s) {
    if (!s.headphoneEnabled) return QStringLiteral("Turn on Headphone Reference to capture a passage.");
    if (!s.headphoneGainMatch) return QStringLiteral("Turn on Gain Match to capture a passage.");
    if (!s.headphoneProgramMatch) return QStringLiteral("Choose Playing music to capture a passage.");
    if (levelMatchPreparing(s)) return QStringLiteral("The listening setup is still preparing.");
    return std::nullopt;
}

double matchMethodOpacity(const LevelMatchSnapshot& s) { return s.headphoneGainMatch ? 1.0 : 0.38; }

QString matchMethodHint(const LevelMatchSnapshot& s) {
    return s.headphoneGainMatch ? QString() : QStringLiteral("Turn Gain Match on to choose its matching method.");
}

}  // namespace velmar::ui::headphones
