#pragma once
// The album window's words and switches as plain functions over the queue's values: a row's
// status line, notes badge, edit and anchor looks; the settings panel's anchor label, readiness
// line, cohesion percentage and spread; the footer's controls and the album folder's name; the
// track editor's time texts, fade and curve names and the ranges its edits are clamped to.
// Figures are printf-style ("%.1f"), never the locale's.
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "document/album/album_processor.h"

namespace velmar::ui::album {

// A row's status line ("Queued", "-12.4 → -9.0 LUFS · TP -0.3", "Done · -9.0 LUFS", "Failed: …").
QString albumStatusText(const document::AlbumTrack& track);
// "1 NOTE", "3 NOTES".
QString albumNotesBadgeText(size_t count);
// The badge's tip: the warnings in order, joined by " • ".
QString albumNotesTip(const std::vector<std::string>& warnings);
// A trim or fade longer than 0.001 s.
bool albumTrackHasEdits(const document::AlbumTrack& track);

// The anchor star of one row: shown only in Smart Album Cohesion once the plan is ready.
struct AlbumAnchorLook {
    bool shown = false;
    bool inEffect = false;  // "star.fill", accessibility value "Selected"
    bool chosen = false;    // the accent colour; the click returns to automatic
    QString symbol() const { return inEffect ? QStringLiteral("star.fill") : QStringLiteral("star"); }
    QString tip() const;
};
AlbumAnchorLook albumAnchorLook(const document::AlbumProcessor& album, const model::Uuid& trackID);
// What a click on the star writes into `anchorTrackID`.
std::optional<model::Uuid> albumAnchorAfterClick(const document::AlbumProcessor& album, const model::Uuid& trackID);

// The anchor menu's label: the chosen track's title, "Automatic · <title>" once the plan picked
// one, else "Automatic (Recommended)".
QString albumAnchorSelectionLabel(const document::AlbumProcessor& album);
// "All tracks are ready", "1 release note to review", "3 release notes to review".
QString albumReadinessText(size_t notes);
// The whole percentage of the cohesion, halves away from zero: "38%".
QString albumCohesionText(double cohesion);
// "6.0 → 2.5 LU"; none unless both spreads are known.
std::optional<QString> albumSpreadText(std::optional<double> source, std::optional<double> planned);
// The release profile's name, "Mixed material" without one.
QString albumProfileText(const std::optional<std::string>& label);

// The option labels and help texts of the settings panel.
QString albumProcessingLabel(model::AlbumProcessingMode mode);
QString albumProcessingHelp(model::AlbumProcessingMode mode);
QString albumLoudnessLabel(model::AlbumLoudnessMode mode);
QString albumLoudnessHelp(model::AlbumLoudnessMode mode);
QString albumFormatLabel(model::ExportFormat format);
QString albumSampleRateLabel(model::ExportSampleRate rate);
// The label of the built-in target with `id`, "Streaming" when none has it.
QString albumTargetLabel(const std::string& id);
// The processing options offered: all three while a song is loaded, else the first two.
std::vector<model::AlbumProcessingMode> albumProcessingOptions(bool songLoaded);

// The footer's controls for the queue's state, left to right.
struct AlbumFooterLook {
    bool statusShown = false;
    bool cancelShown = false;
    bool revealShown = false;
    bool retryShown = false;
    bool reanalyzeShown = false;
    // The closing stage is drawn in the success colour: a job that ended with every track
    // written ("Album complete."), never one that ended with failures.
    bool stageSucceeded = false;
    bool chipShown = false;
    bool chipMasters = false;  // "Master Album…", else "Analyze Album"
    bool chipEnabled = false;
    std::optional<QString> chipDisabledReason;
};
AlbumFooterLook albumFooterLook(const document::AlbumProcessor& album);
// The files a drop or the add panel accepts, by extension (WAV, AIFF, FLAC, MP3, M4A and kin).
bool albumAcceptsAudioFile(const QString& path);

// ---- Track editor ----

// "%d:%04.1f" of whole minutes and the remaining seconds, the time rounded to a tenth first;
// "0:00.0" for a negative or non-finite value.
QString albumTimeString(double seconds);
// "OFF" below 0.05 s, else "%.1f s".
QString albumFadeValueText(double seconds);
// "Fast" below -0.25, "Slow" above 0.25, else "Smooth".
QString albumCurveName(double shape);
// The kept length: the file's length less both trims, never negative; the file's length without
// a track.
double albumKeptDuration(double duration, const document::AlbumTrack* track);
// The ranges an edit of each field is clamped to, for the file's length and the track's values.
document::AlbumEnvelopeRange albumTrimStartRange(double duration, const document::AlbumTrack* track);
document::AlbumEnvelopeRange albumTrimEndRange(double duration, const document::AlbumTrack* track);
document::AlbumEnvelopeRange albumFadeRange(double duration, const document::AlbumTrack* track);
// The sliders' ends: never below 0.1, so a slider always has room to move.
double albumSliderLimit(const document::AlbumEnvelopeRange& range);

}  // namespace velmar::ui::album
