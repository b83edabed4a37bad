#pragma once
// The Levels card's words and conditions as pure functions of the live engine's level-match
// readings: the status line, whether the capture bar shows, the peak readout and its note, the
// reserve line and why Recheck cannot run. The card keeps no state of its own; it reads a fresh
// snapshot on every engine change. No widgets; any thread.
#include <QString>

#include <optional>

namespace velmar::ui::headphones {

// The engine's values the card reads. The meter values are single precision, as the engine
// publishes them, so every threshold compares in float.
struct LevelMatchSnapshot {
    bool headphoneEnabled = false;
    bool headphoneGainMatch = true;
    bool headphoneProgramMatch = true;
    bool headphoneReconfiguring = false;
    bool headphoneGainMatchRechecking = false;
    bool isPlaying = false;
    bool playingReference = false;
    bool playbackLoudnessAvailable = false;
    float headphoneProgramMatchProgress = 0.0f;
    float headphoneProgramMatchDB = 0.0f;
    float headphoneReservedHeadroomDB = 0.0f;
    float headphoneMonitorPeakDB = -96.0f;
    float headphoneAutoLevelDB = 0.0f;
};

// The theme colour a status symbol takes.
enum class LevelTint { textDim, textSecondary, meterWarn, accent, positive };

struct LevelMatchStatus {
    QString title;
    QString detail;
    QString symbol;
    LevelTint tint = LevelTint::textSecondary;
    bool operator==(const LevelMatchStatus&) const = default;
};

// A new setup is being built or a recheck is pending.
bool levelMatchPreparing(const LevelMatchSnapshot& s);
LevelMatchStatus levelMatchStatus(const LevelMatchSnapshot& s);
bool showsMatchProgress(const LevelMatchSnapshot& s);
// "%.0f percent of three seconds of audible music".
QString matchProgressAccessibleValue(float progress);

// The peak reading: available only with monitoring on, the setup ready, live song playback and a
// peak above -95 dBFS.
bool monitorReadingAvailable(const LevelMatchSnapshot& s);
// The peak when available, else -96.
float shownMonitorPeakDB(const LevelMatchSnapshot& s);
// Available, and the peak above -0.1 dBFS or a recent reduction above 0.2 dB.
bool monitorProtectionActive(const LevelMatchSnapshot& s);
// "%.1f" of the shown peak, or an em dash without a reading.
QString monitorPeakValueText(const LevelMatchSnapshot& s);
QString monitorReadoutNote(const LevelMatchSnapshot& s, bool available);
// "%.1f dBFS. <note>" or "No reading. <note>".
QString monitorPeakAccessibleValue(const LevelMatchSnapshot& s);

QString levelReserveText(const LevelMatchSnapshot& s);
// None when Recheck may run.
std::optional<QString> recheckUnavailableReason(const LevelMatchSnapshot& s);

// The method selector's look while gain match is off, and its hint.
double matchMethodOpacity(const LevelMatchSnapshot& s);
QString matchMethodHint(const LevelMatchSnapshot& s);

}  // namespace velmar::ui::headphones
