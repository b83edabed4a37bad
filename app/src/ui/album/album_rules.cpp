#include "ui/album/album_rules.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "model/processing/master_target.h"
#include "model/processing/reference_match.h"
#include "ui/kit/number_text.h"

namespace velmar::ui::album {

using document::AlbumTrack;
using document::AlbumTrackStatus;
using Case = AlbumTrackStatus::Case;

namespace {

QString albumRulesText(const std::string& text) { return QString::fromStdString(text); }

QString albumRulesFixed(const char* format, double value) { return kit::printfText(format, value); }

}  // namespace

QString albumStatusText(const AlbumTrack& track) {
    switch (track.status.kind) {
    case Case::queued: return QStringLiteral("Queued");
    case Case::analyzing: return QStringLiteral("Analyzing\u2026");
    case Case::mastering: return QStringLiteral("Mastering\u2026");
    case Case::ready: {
        if (!track.measuredLUFS || !track.proposedLUFS) return QStringLiteral("Ready");
        QString text = kit::printfText("%.1f \u2192 %.1f LUFS", *track.measuredLUFS, *track.proposedLUFS);
        if (track.sourceTruePeakDB) text += albumRulesFixed(" \u00B7 TP %.1f", *track.sourceTruePeakDB);
        if (track.sourceCrestDB) text += albumRulesFixed(" \u00B7 crest %.1f", *track.sourceCrestDB);
        if (track.contextLabel) text += QStringLiteral(" \u00B7 ") + albumRulesText(*track.contextLabel);
        return text;
    }
    case Case::done: {
        if (!track.renderedLUFS) return QStringLiteral("Done");
        QString text = albumRulesFixed("Done \u00B7 %.1f LUFS", *track.renderedLUFS);
        if (track.renderedTruePeakDB) text += albumRulesFixed(" \u00B7 %.1f dBTP", *track.renderedTruePeakDB);
        return text;
    }
    case Case::failed: return QStringLiteral("Failed: ") + albumRulesText(track.status.reason);
    }
    return {};
}

QString albumNotesBadgeText(size_t count) {
    return QString::number(count) + QStringLiteral(" NOTE") + (count == 1 ? QString() : QStringLiteral("S"));
}

QString albumNotesTip(const std::vector<std::string>& warnings) {
    QStringList parts;
    for (const std::string& warning : warnings) parts << albumRulesText(warning);
    return parts.join(QStringLiteral(" \u2022 "));
}

bool albumTrackHasEdits(const AlbumTrack& track) {
    constexpr double EDIT_SEC = 0.001;
    return track.trimStart > EDIT_SEC || track.trimEnd > EDIT_SEC || track.fadeIn > EDIT_SEC || track.fadeOut > EDIT_SEC;
}

QString AlbumAnchorLook::tip() const {
    return chosen ? QStringLiteral("This is the chosen album-cohesion anchor. Click to return to Velmar's automatic "
                                   "representative track.")
                  : QStringLiteral("Use this track as the tonal, stereo and dynamics anchor for Album Cohesion.");
}

AlbumAnchorLook albumAnchorLook(const document::AlbumProcessor& album, const model::Uuid& trackID) {
    AlbumAnchorLook look;
    look.shown = album.processing() == model::AlbumProcessingMode::smartAlbumCohesion && album.preflightReady();
    const std::optional<model::Uuid>& chosen = album.anchorTrackID();
    const std::optional<model::Uuid> inEffect = chosen ? chosen : album.resolvedAnchorTrackID();
    look.inEffect = inEffect == trackID;
    look.chosen = chosen == trackID;
    return look;
}

std::optional<model::Uuid> albumAnchorAfterClick(const document::AlbumProcessor& album, const model::Uuid& trackID) {
    if (album.anchorTrackID() == trackID) return std::nullopt;
    return trackID;
}

QString albumAnchorSelectionLabel(const document::AlbumProcessor& album) {
    const auto titleOf = [&](const std::optional<model::Uuid>& id) -> std::optional<QString> {
        if (!id) return std::nullopt;
        for (const AlbumTrack& track : album.tracks())
            if (track.id == *id) return albumRulesText(track.title);
        return std::nullopt;
    };
    if (const auto chosen = titleOf(album.anchorTrackID())) return *chosen;
    if (album.preflightReady()) {
        if (const auto resolved = titleOf(album.resolvedAnchorTrackID())) return QStringLiteral("Automatic \u00B7 ") + *resolved;
    }
    return QStringLiteral("Automatic (Recommended)");
}

QString albumReadinessText(size_t notes) {
    if (notes == 0) return QStringLiteral("All tracks are ready");
    return QString::number(notes) + QStringLiteral(" release note") + (notes == 1 ? QString() : QStringLiteral("s")) +
           QStringLiteral(" to review");
}

QString albumCohesionText(double cohesion) {
    const double percent = std::isfinite(cohesion) ? std::round(cohesion * 100.0) : 0.0;
    return QString::number(static_cast<long long>(percent)) + QStringLiteral("%");
}

std::optional<QString> albumSpreadText(std::optional<double> source, std::optional<double> planned) {
    if (!source || !planned) return std::nullopt;
    return kit::printfText("%.1f \u2192 %.1f LU", *source, *planned);
}

QString albumProfileText(const std::optional<std::string>& label) {
    return label ? albumRulesText(*label) : QStringLiteral("Mixed material");
}

QString albumProcessingLabel(model::AlbumProcessingMode mode) {
    switch (mode) {
    case model::AlbumProcessingMode::smartPerTrack: return QStringLiteral("Smart Analysis (per track)");
    case model::AlbumProcessingMode::smartAlbumCohesion: return QStringLiteral("Smart Album Cohesion");
    case model::AlbumProcessingMode::currentSettings: return QStringLiteral("Use current settings");
    }
    return {};
}

QString albumProcessingHelp(model::AlbumProcessingMode mode) {
    switch (mode) {
    case model::AlbumProcessingMode::smartPerTrack:
        return QStringLiteral("Each track is analyzed and mastered on its own evidence. Best when the songs differ.");
    case model::AlbumProcessingMode::smartAlbumCohesion:
        return QStringLiteral("Keeps each track's Smart decisions, then gently aligns tone, width and dynamics around "
                              "an album anchor.");
    case model::AlbumProcessingMode::currentSettings:
        return QStringLiteral("Applies the exact controls from your loaded track to every song. Master one how you "
                              "like it, then reuse it across the album.");
    }
    return {};
}

QString albumLoudnessLabel(model::AlbumLoudnessMode mode) {
    return mode == model::AlbumLoudnessMode::perTrack ? QStringLiteral("Per-track (each to target)")
                                                      : QStringLiteral("Album (preserve relative levels)");
}

QString albumLoudnessHelp(model::AlbumLoudnessMode mode) {
    return mode == model::AlbumLoudnessMode::perTrack
               ? QStringLiteral("Every track is normalized to the same loudness. Best for singles or compilations.")
               : QStringLiteral("Keeps the level differences between songs, like a cohesive album. The loudest track "
                                "defines the target.");
}

QString albumFormatLabel(model::ExportFormat format) {
    switch (format) {
    case model::ExportFormat::wav24: return QStringLiteral("24-bit WAV");
    case model::ExportFormat::wav16: return QStringLiteral("16-bit WAV");
    case model::ExportFormat::mp3High: return QStringLiteral("High Quality MP3");
    case model::ExportFormat::aacHigh: return QStringLiteral("High Quality AAC");
    case model::ExportFormat::flacHigh: return QStringLiteral("FLAC (Lossless)");
    }
    return {};
}

QString albumSampleRateLabel(model::ExportSampleRate rate) {
    switch (rate) {
    case model::ExportSampleRate::source: return QStringLiteral("Source Rate");
    case model::ExportSampleRate::hz44100: return QStringLiteral("44.1 kHz");
    case model::ExportSampleRate::hz48000: return QStringLiteral("48 kHz");
    case model::ExportSampleRate::hz88200: return QStringLiteral("88.2 kHz");
    case model::ExportSampleRate::hz96000: return QStringLiteral("96 kHz");
    }
    return {};
}

QString albumTargetLabel(const std::string& id) {
    for (const model::MasterTarget& target : model::kTargets())
        if (target.id == id) return albumRulesText(target.label);
    return QStringLiteral("Streaming");
}

std::vector<model::AlbumProcessingMode> albumProcessingOptions(bool songLoaded) {
    std::vector<model::AlbumProcessingMode> options{model::AlbumProcessingMode::smartPerTrack,
                                                    model::AlbumProcessingMode::smartAlbumCohesion};
    if (songLoaded) options.push_back(model::AlbumProcessingMode::currentSettings);
    return options;
}

AlbumFooterLook albumFooterLook(const document::AlbumProcessor& album) {
    AlbumFooterLook look;
    look.statusShown = album.isRunning() || album.isAnalyzing() || album.completed() || album.preflightReady();
    if (album.isRunning() || album.isAnalyzing()) {
        look.cancelShown = true;
        return look;
    }
    const bool failed = std::any_of(album.tracks().begin(), album.tracks().end(),
                                    [](const AlbumTrack& track) { return track.status.kind == Case::failed; });
    look.revealShown = album.completed() && album.destinationFolder().has_value();
    look.retryShown = album.completed() && failed;
    look.stageSucceeded = album.completed() && !failed;
    look.reanalyzeShown = album.preflightReady();
    look.chipShown = true;
    look.chipMasters = album.preflightReady();
    look.chipEnabled = look.chipMasters ? album.canRun() : album.canAnalyze();
    if (!look.chipEnabled && album.tracks().empty()) look.chipDisabledReason = QStringLiteral("Add tracks to begin.");
    return look;
}

bool albumAcceptsAudioFile(const QString& path) {
    static const QStringList extensions{QStringLiteral("wav"), QStringLiteral("wave"), QStringLiteral("aif"),
                                        QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("flac"),
                                        QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
                                        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("mp4"),
                                        QStringLiteral("aac"), QStringLiteral("caf")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

QString albumTimeString(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return QStringLiteral("0:00.0");
    // The passages' form: rounded to a tenth before the split, so 59.96 s reads 1:00.0, never 0:60.0.
    return QString::fromStdString(model::AuditionTime::format(seconds));
}

QString albumFadeValueText(double seconds) {
    if (!(seconds >= 0.05)) return QStringLiteral("OFF");
    return kit::printfText("%.1f s", seconds);
}

QString albumCurveName(double shape) {
    if (shape < -0.25) return QStringLiteral("Fast");
    if (shape > 0.25) return QStringLiteral("Slow");
    return QStringLiteral("Smooth");
}

double albumKeptDuration(double duration, const AlbumTrack* track) {
    if (track == nullptr) return duration;
    return std::max(duration - track->trimStart - track->trimEnd, 0.0);
}

document::AlbumEnvelopeRange albumTrimStartRange(double duration, const AlbumTrack* track) {
    const double other = track != nullptr ? track->trimEnd : 0.0;
    return {0.0, std::max(duration - other - 0.1, 0.0)};
}

document::AlbumEnvelopeRange albumTrimEndRange(double duration, const AlbumTrack* track) {
    const double other = track != nullptr ? track->trimStart : 0.0;
    return {0.0, std::max(duration - other - 0.1, 0.0)};
}

document::AlbumEnvelopeRange albumFadeRange(double duration, const AlbumTrack* track) {
    return {0.0, std::min(albumKeptDuration(duration, track), 30.0)};
}

double albumSliderLimit(const document::AlbumEnvelopeRange& range) { return std::max(range.upper, 0.1); }

}  // namespace velmar::ui::album
