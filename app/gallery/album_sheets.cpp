#include "album_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "sheet_models.h"
#include "ui/album/album_track_editor_view.h"
#include "ui/album/album_view.h"

namespace velmar::gallery {

namespace {

using document::AlbumTrack;
using document::AlbumTrackStatus;

// The queue as a stage of a job shows it: three songs with their figures, notes and edits.
void prepareAlbum(document::AlbumProcessor& album, const QString& state) {
    album.modifyTracks([](std::vector<AlbumTrack>& tracks) { tracks.clear(); });
    album.setIsRunning(false);
    album.setIsAnalyzing(false);
    album.setCompleted(false);
    album.setPreflightReady(false);
    album.setDestinationFolder(std::nullopt);
    album.setStage("");
    album.setProgress(0.0);
    if (state == QStringLiteral("empty")) return;
    album.addFiles({"/music/Intro.wav", "/music/Night Drive.flac", "/music/Closing Time.mp3"});
    album.setAlbum("Night Drive");
    album.setProcessing(model::AlbumProcessingMode::smartAlbumCohesion);
    const bool planned = state == QStringLiteral("planned");
    const bool running = state == QStringLiteral("running");
    const bool done = state == QStringLiteral("done");
    album.modifyTracks([&](std::vector<AlbumTrack>& tracks) {
        const double measured[] = {-12.4, -10.8, -14.1};
        const double rendered[] = {-9.0, -8.8, -9.4};
        for (size_t i = 0; i < tracks.size(); ++i) {
            AlbumTrack& t = tracks[i];
            t.measuredLUFS = measured[i];
            t.proposedLUFS = rendered[i];
            t.sourceTruePeakDB = -0.3 - double(i);
            t.sourceCrestDB = 11.2 - double(i);
            t.status = AlbumTrackStatus::ready();
            if (running) t.status = i == 0 ? AlbumTrackStatus::done() : i == 1 ? AlbumTrackStatus::mastering() : AlbumTrackStatus::queued();
            if (done) t.status = i == 2 ? AlbumTrackStatus::failed("render error") : AlbumTrackStatus::done();
            if (t.status == AlbumTrackStatus::done()) {
                t.renderedLUFS = rendered[i];
                t.renderedTruePeakDB = -1.0;
            }
        }
        tracks[1].warnings = {"Quiet source", "Wide low end", "Clipped peaks"};
        tracks[0].fadeIn = 1.5;
        tracks[2].trimEnd = 4.0;
    });
    album.setResolvedAnchorTrackID(album.tracks()[1].id);
    album.setPreflightReady(planned || done);
    album.setSourceLoudnessSpread(3.3);
    album.setPlannedLoudnessSpread(0.6);
    album.setCohesionNotes({"Shared warm low end", "Vocals sit forward on every song"});
    if (running) {
        album.setIsRunning(true);
        album.setStage("Mastering 2 of 3\u2026");
        album.setProgress(0.45);
    }
    if (planned) album.setStage("Album plan ready.");
    if (done) {
        album.setCompleted(true);
        album.setStage("2 of 3 tracks mastered.");
        album.setProgress(1.0);
        album.setDestinationFolder(std::string("/music/out/Night Drive"));
    }
}

}  // namespace

int albumSheetCount() { return 2; }

QStringList writeAlbumSheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    document::AppModel model(sheetModelServices(preferences, scratch));
    QStringList written;

    WidgetSheet window;
    window.fileName = QStringLiteral("album-window.png");
    window.title = QStringLiteral("Album / Batch Master window");
    window.states = {QStringLiteral("empty"), QStringLiteral("planned"), QStringLiteral("running"), QStringLiteral("done")};
    window.cell = QSize(1080, 720);
    window.build = [&model](const QString& state) -> std::unique_ptr<QWidget> {
        prepareAlbum(model.album(), state);
        auto view = std::make_unique<ui::album::AlbumView>(model, std::nullopt, [] {});
        view->refreshNow();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(window), QDir(folder).filePath(window.fileName))) written.append(window.fileName);

    WidgetSheet editor;
    editor.fileName = QStringLiteral("album-track-editor.png");
    editor.title = QStringLiteral("Album track editor");
    editor.states = {QStringLiteral("loading"), QStringLiteral("trimmed, with fades")};
    editor.cell = QSize(920, 590);
    editor.build = [&model](const QString& state) -> std::unique_ptr<QWidget> {
        prepareAlbum(model.album(), QStringLiteral("planned"));
        auto view = std::make_unique<ui::album::AlbumTrackEditorView>(model, model.album(), model.album().tracks()[0].id);
        if (state != QStringLiteral("loading")) {
            playback::WaveformPeaks peaks;
            for (int i = 0; i < 600; ++i) {
                const float level = float(0.35 + 0.6 * std::fabs(std::sin(double(i) * 0.021)) * (0.6 + 0.4 * std::sin(double(i) * 0.37)));
                peaks.left.push_back(std::clamp(level, 0.05f, 1.0f));
            }
            peaks.right = peaks.left;
            view->applyWave({std::move(peaks), 205.4});
            view->setEnvelope(&AlbumTrack::trimStart, 6.0);
            view->setEnvelope(&AlbumTrack::trimEnd, 12.0);
            view->setEnvelope(&AlbumTrack::fadeIn, 4.0);
            view->setEnvelope(&AlbumTrack::fadeOut, 9.0);
            view->setEnvelope(&AlbumTrack::fadeOutShape, 0.7);
        }
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(editor), QDir(folder).filePath(editor.fileName))) written.append(editor.fileName);
    return written;
}

}  // namespace velmar::gallery
