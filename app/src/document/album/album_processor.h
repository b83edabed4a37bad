#pragma once
// The album and batch queue: the ordered songs with their trims and fades, the album-wide tags,
// the processing and loudness choices, the delivery target and format, the cohesion anchor and
// strength, the state of the running album job and the caches of its analysis pass and render
// plan. One per application model, living as long as it: closing the album window or opening,
// starting or closing a session leaves it alone, and it is never written to sessions or
// preferences.
//
// This class keeps the plan honest when the queue changes: every edit that could make an
// analysis or a plan stale clears exactly what depends on it. The album driver of the model
// analyses, plans and renders the queue and writes the job state, measurements, plan and
// results back through the setters below.
//
// Observation: every field except the two caches notifies `changed(prop)`. A whole-field write
// notifies only when the value differs (floats by `!=`, so a NaN always notifies; optionals equal
// when both are empty; lists element by element); an in-place edit (`modifyTracks`) always
// notifies. The caches notify nobody and views must not depend on them. Main thread only.
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/master_render_request.h"
#include "model/processing/setting_enums.h"
#include "model/records/enum_words.h"
#include "model/records/value_types.h"
#include "model/reports/analysis.h"

namespace velmar::model {

// How each song's settings are chosen: its own Smart settings, its own pulled toward an album
// profile around an anchor song, or the main window's controls for every song.
VELMAR_WORD_ENUM(AlbumProcessingMode, false, smartPerTrack, smartAlbumCohesion, currentSettings);
// How delivery loudness is set: every song to the target on its own, or the album as a whole with
// the level differences between songs kept.
VELMAR_WORD_ENUM(AlbumLoudnessMode, false, perTrack, albumRelative);

}  // namespace velmar::model

namespace velmar::document {

// Where a queued song stands. Equal when the case is, and for `failed` the reason too.
struct AlbumTrackStatus {
    enum class Case : uint8_t { failed, queued, analyzing, ready, mastering, done };

    Case kind = Case::queued;
    std::string reason;  // `failed` only: the short text the track list shows

    static AlbumTrackStatus failed(std::string why) { return {Case::failed, std::move(why)}; }
    static AlbumTrackStatus queued() { return {Case::queued, {}}; }
    static AlbumTrackStatus analyzing() { return {Case::analyzing, {}}; }
    static AlbumTrackStatus ready() { return {Case::ready, {}}; }
    static AlbumTrackStatus mastering() { return {Case::mastering, {}}; }
    static AlbumTrackStatus done() { return {Case::done, {}}; }

    friend bool operator==(const AlbumTrackStatus& a, const AlbumTrackStatus& b) {
        return a.kind == b.kind && (a.kind != Case::failed || a.reason == b.reason);
    }
};

// One song of the queue, identified by `id`; equal only when every field is.
struct AlbumTrack {
    using Status = AlbumTrackStatus;

    model::Uuid id;
    std::string url;    // the source file exactly as it was added
    std::string title;  // the file name without its extension
    Status status;
    // Written by the album driver: the source's measurements, the plan and the render's results.
    std::optional<double> measuredLUFS;
    std::optional<double> renderedLUFS;
    std::optional<double> sourceTruePeakDB;
    std::optional<double> sourceCrestDB;
    std::optional<double> sourceCorrelation;  // -1..1
    std::optional<double> proposedLUFS;       // the loudness the plan gives the song
    std::optional<double> renderedTruePeakDB;
    std::optional<double> renderedCrestDB;
    std::optional<double> limiterReductionDB;  // larger: more reduction
    std::optional<std::string> contextLabel;   // the musical context recognised in the source
    std::optional<double> contextConfidence;
    std::vector<std::string> intentTags;
    std::vector<std::string> warnings;  // short release notes of the analysis or the render
    // The envelope. Trims (seconds) are cut before the analysis, so changing one makes the
    // analysis stale; fades (seconds) and their shapes (-1 fast start .. 0 smooth .. 1 slow
    // start) are shaped after mastering and leave the analysis valid.
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    double fadeInShape = 0.0;
    double fadeOutShape = 0.0;
    double trimStart = 0.0;
    double trimEnd = 0.0;

    friend bool operator==(const AlbumTrack&, const AlbumTrack&) = default;
};

// One of the six envelope fields of a track (the only plain numbers a track has): &AlbumTrack::fadeIn,
// fadeOut, fadeInShape, fadeOutShape, trimStart or trimEnd.
using AlbumEnvelopeField = double AlbumTrack::*;

// The closed range an envelope edit is clamped to.
struct AlbumEnvelopeRange {
    double lower = 0.0;
    double upper = 0.0;
};

// The cached analysis of one track: the engine's measurement of the trimmed source (with its
// suggestion and musical context) and the analysis text exactly as the engine printed it.
struct AlbumAnalysisSnapshot {
    model::Analysis analysis;
    std::string raw;
};

// X(Type, name, Name, start): the observed fields, in order.
#define VELMAR_ALBUM_FIELDS(X)                                                                     \
    X(std::vector<AlbumTrack>, tracks, Tracks, {})                                                 \
    X(std::string, album, Album, "")                                                               \
    X(std::string, artist, Artist, "")                                                             \
    X(std::string, year, Year, "")                                                                 \
    X(std::string, genre, Genre, "")                                                               \
    X(model::AlbumProcessingMode, processing, Processing, model::AlbumProcessingMode::smartPerTrack) \
    X(model::AlbumLoudnessMode, loudness, Loudness, model::AlbumLoudnessMode::albumRelative)       \
    X(std::string, targetID, TargetID, "cd")                                                       \
    X(model::ExportFormat, format, Format, model::ExportFormat::wav24)                             \
    X(model::ExportSampleRate, sampleRate, SampleRate, model::ExportSampleRate::source)            \
    X(std::optional<model::Uuid>, anchorTrackID, AnchorTrackID, std::nullopt)                      \
    X(double, cohesion, Cohesion, 0.6)                                                             \
    X(bool, isRunning, IsRunning, false)                                                           \
    X(bool, isAnalyzing, IsAnalyzing, false)                                                       \
    X(double, progress, Progress, 0.0)                                                             \
    X(std::string, stage, Stage, "")                                                               \
    X(bool, completed, Completed, false)                                                           \
    X(std::optional<std::string>, destinationFolder, DestinationFolder, std::nullopt)              \
    X(bool, preflightReady, PreflightReady, false)                                                 \
    X(std::optional<model::Uuid>, resolvedAnchorTrackID, ResolvedAnchorTrackID, std::nullopt)      \
    X(std::optional<std::string>, albumProfileLabel, AlbumProfileLabel, std::nullopt)              \
    X(std::optional<double>, sourceLoudnessSpread, SourceLoudnessSpread, std::nullopt)             \
    X(std::optional<double>, plannedLoudnessSpread, PlannedLoudnessSpread, std::nullopt)           \
    X(std::vector<std::string>, cohesionNotes, CohesionNotes, {})

enum class AlbumProp : uint8_t {
#define VELMAR_ALBUM_ENUM(Type, name, Name, start) name,
    VELMAR_ALBUM_FIELDS(VELMAR_ALBUM_ENUM)
#undef VELMAR_ALBUM_ENUM
};

class AlbumProcessor final : public QObject {
    Q_OBJECT

public:
    // A fresh queue: no songs, empty tags, Smart per track, album-relative loudness, target "cd",
    // 24-bit WAV at the source rate, cohesion 0.6, no anchor, no job.
    explicit AlbumProcessor(QObject* parent = nullptr) : QObject(parent) {}

    // Whole-field getters and gated setters; `modifyTracks` edits the list in place and always
    // notifies.
#define VELMAR_ALBUM_ACCESS(Type, name, Name, start)                             \
    const Type& name() const { return name##_; }                                 \
    void set##Name(const Type& value) {                                          \
        if (name##_ == value) return;                                            \
        name##_ = value;                                                         \
        Q_EMIT changed(AlbumProp::name);                                         \
    }
    VELMAR_ALBUM_FIELDS(VELMAR_ALBUM_ACCESS)
#undef VELMAR_ALBUM_ACCESS

    template <class Edit>
    void modifyTracks(Edit&& edit) {
        std::forward<Edit>(edit)(tracks_);
        Q_EMIT changed(AlbumProp::tracks);
    }

    // The caches of the analysis pass and the render plan, keyed by track id. Never observed.
    std::map<model::Uuid, AlbumAnalysisSnapshot>& analysisCache() { return analysisCache_; }
    const std::map<model::Uuid, AlbumAnalysisSnapshot>& analysisCache() const { return analysisCache_; }
    std::map<model::Uuid, bridge::MasterRenderRequest>& plannedRequests() { return plannedRequests_; }
    const std::map<model::Uuid, bridge::MasterRenderRequest>& plannedRequests() const { return plannedRequests_; }

    // The analysis pass may start: songs queued and no job running.
    bool canAnalyze() const;
    // The batch may start: songs queued, the plan complete and current, no job running.
    bool canRun() const;

    // Appends one track per path, in order, skipping a path that names (after "." and ".."
    // steps are resolved) a song queued when the call began; the same new path given twice is
    // added twice. Checks neither the file type nor that the file exists. The plan is dropped
    // afterwards, also when nothing was added; the analyses stay.
    void addFiles(const std::vector<std::string>& urls);
    // Drops the plan after a queue change: no batch is ready or completed, every track goes back
    // to queued without a proposed loudness or warnings. Measurements, context, results and
    // envelopes stay; `keepingAnalysis` false also empties the analysis cache.
    void invalidatePreflight(bool keepingAnalysis);
    // Deletes every track with `track`'s id and what is cached and planned for it, clears the
    // anchor when it was that track, and drops the plan (also when no track had the id).
    void remove(const AlbumTrack& track);
    // Moves the tracks at `offsets` to `destination` (a position in the list before the move),
    // keeping their order; offsets past the end are ignored and the destination is clamped to
    // the list. The plan is keyed by id and stays valid; only `completed` is cleared.
    void move(const std::set<size_t>& offsets, size_t destination);
    // The field of the first track with `id`; 0 when there is none.
    double envelopeValue(const model::Uuid& id, AlbumEnvelopeField field) const;
    // Writes the field of the first track with `id`, clamped to `range` (a value that is not
    // finite stores 0, whatever the range). A move of 0.0001 or less changes nothing at all.
    // Otherwise clears `completed`, and with `invalidatesAnalysis` drops that track's analysis
    // and plan entry and sends it back to queued (the other tracks keep theirs).
    void setEnvelopeValue(const model::Uuid& id, AlbumEnvelopeField field, double value, AlbumEnvelopeRange range,
                          bool invalidatesAnalysis);
    // Clears every fade and trim of the first track with `id` and `completed`; a track that had
    // a trim (more than 0.0001 s at either end) loses its analysis as a trim edit does.
    void resetEnvelope(const model::Uuid& id);
    // 1 plus the position of the first track with `track`'s id; 1 when it is not queued.
    int trackNumber(const AlbumTrack& track) const;

Q_SIGNALS:
    void changed(velmar::document::AlbumProp prop);

private:
    // The analysis and plan of one track are stale: drops both, clears `preflightReady` and sends
    // that track back to queued.
    void invalidateTrack(const model::Uuid& id);

#define VELMAR_ALBUM_MEMBER(Type, name, Name, start) Type name##_ = start;
    VELMAR_ALBUM_FIELDS(VELMAR_ALBUM_MEMBER)
#undef VELMAR_ALBUM_MEMBER
    std::map<model::Uuid, AlbumAnalysisSnapshot> analysisCache_;
    std::map<model::Uuid, bridge::MasterRenderRequest> plannedRequests_;
};

}  // namespace velmar::document
