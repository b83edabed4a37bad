#pragma once
// The album track editor's preview rules: the kept region of a song, the stretch that "Preview
// Start" and "Preview End" play, and the volume that imitates the song's fades at a moment.
// The rules are plain values; `AlbumEditPreview` plays them.
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/album/album_processor.h"
#include "playback/output/audio_output.h"

namespace velmar::document::albumpreview {

// The length of the stretch a preview plays, in seconds.
inline constexpr double WINDOW_SEC = 8.0;
// A kept region this short (seconds) or shorter plays nothing.
inline constexpr double SILENT_REGION_SEC = 0.02;
// How often a playing preview's volume follows the fades, in seconds.
inline constexpr double VOLUME_TICK_SEC = 0.016;

enum class Edge { leading, trailing };

// Seconds of the source file.
struct Span {
    double start = 0.0;
    double end = 0.0;
    friend bool operator==(const Span&, const Span&) = default;
};

// The kept region of `track` in a source of `duration` seconds: from the start trim (within 0 and
// the duration) to the duration less the end trim (a negative end trim cuts nothing), never
// before its start.
Span keptRegion(const AlbumTrack& track, double duration);
// The stretch a preview plays: the first 8 s of the region (leading) or its last 8 s (trailing),
// the whole region when it is shorter; none when the region is 0.02 s long or shorter.
std::optional<Span> previewWindow(const AlbumTrack& track, double duration, Edge edge);
// The volume at source time `t`: the fade-in's and fade-out's equal-power curves bent by their
// shapes, 0..1, exactly 1 without fades.
float previewGain(const AlbumTrack& track, double t, const Span& region);

}  // namespace velmar::document::albumpreview

namespace velmar::playback {
class FilePlayer;
class PlaybackCoordinator;
}  // namespace velmar::playback
namespace velmar::scheduling {
class Scheduler;
}

namespace velmar::document {

// The album track editor's preview: the untouched source through a plain file player (no
// mastering chain, no headphone stage), from the kept region's start or 8 s before its end, the
// fades imitated by setting the volume every 16 ms on the scheduler. While it plays it holds the
// coordinator under the album owner, so any other player that claims playback stops it, and it
// stops whatever held playback before. Main thread only.
class AlbumEditPreview final : public QObject {
    Q_OBJECT

public:
    AlbumEditPreview(scheduling::Scheduler& scheduler, playback::PlaybackCoordinator& coordinator,
                     playback::AudioBackendKind backend, double outputRate, QObject* parent = nullptr);
    ~AlbumEditPreview() override;

    bool isPlaying() const { return isPlaying_; }
    // The player of the current preview, none when idle.
    const playback::FilePlayer* player() const { return player_.get(); }

    // Stops an earlier preview, claims playback for the album and plays the stretch of `url` that
    // `edge` picks with `track`'s trims and fades (copied now: later edits need a new play). A
    // file that does not open or a kept region of 0.02 s or less plays nothing and says nothing.
    void play(const std::string& url, albumpreview::Edge edge, const AlbumTrack& track, double duration);
    // Ends the preview; safe at any time.
    void stop();

Q_SIGNALS:
    void isPlayingChanged();

private:
    void setIsPlaying(bool value);
    void scheduleTick();
    void tick();

    scheduling::Scheduler& scheduler_;
    playback::PlaybackCoordinator& coordinator_;
    playback::AudioBackendKind backend_;
    double outputRate_;
    std::unique_ptr<playback::FilePlayer> player_;
    std::optional<uint64_t> tick_;
    bool isPlaying_ = false;
    AlbumTrack track_;
    albumpreview::Span region_;
    albumpreview::Span window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmar::document
