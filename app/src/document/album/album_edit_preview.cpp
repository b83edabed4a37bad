#include "document/album/album_edit_preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "playback/output/file_player.h"
#include "playback/output/playback_coordinator.h"
#include "scheduling/scheduler.h"

namespace velmar::document::albumpreview {

Span keptRegion(const AlbumTrack& track, double duration) {
    const double start = std::clamp(track.trimStart, 0.0, std::max(duration, 0.0));
    const double end = track.trimEnd < 0.0 ? duration : duration - track.trimEnd;
    return {start, std::max(end, start)};
}

std::optional<Span> previewWindow(const AlbumTrack& track, double duration, Edge edge) {
    const Span region = keptRegion(track, duration);
    // A region the trims leave at 0.02 s counts as that, whatever the binary remainder.
    if (region.end - region.start <= SILENT_REGION_SEC + 1e-9) return std::nullopt;
    if (edge == Edge::leading) return Span{region.start, std::min(region.start + WINDOW_SEC, region.end)};
    return Span{region.start <= region.end - WINDOW_SEC ? region.end - WINDOW_SEC : region.start, region.end};
}

namespace {

// The quarter-sine fade at `progress` (0 at its silent end) raised to `exponent`.
double fadeFactor(double progress, double exponent) {
    if (progress < 0.0) return 0.0;
    return std::pow(std::sin(std::min(progress, 1.0) * std::numbers::pi / 2.0), exponent);
}

}  // namespace

float previewGain(const AlbumTrack& track, double t, const Span& region) {
    double gain = 1.0;
    if (track.fadeIn > 0.0)
        gain *= fadeFactor((t - region.start) / track.fadeIn, std::pow(2.0, 2.0 * track.fadeInShape));
    if (track.fadeOut > 0.0)
        gain *= fadeFactor((region.end - t) / track.fadeOut, std::pow(2.0, -2.0 * track.fadeOutShape));
    if (!(gain >= 0.0)) gain = 0.0;
    return static_cast<float>(std::min(gain, 1.0));
}

}  // namespace velmar::document::albumpreview

namespace velmar::document {

using playback::PlaybackCoordinator;

AlbumEditPreview::AlbumEditPreview(scheduling::Scheduler& scheduler, PlaybackCoordinator& coordinator,
                                   playback::AudioBackendKind backend, double outputRate, QObject* parent)
    : QObject(parent), scheduler_(scheduler), coordinator_(coordinator), backend_(backend), outputRate_(outputRate) {}

AlbumEditPreview::~AlbumEditPreview() {
    *alive_ = false;
    if (tick_) scheduler_.cancel(*tick_);
}

void AlbumEditPreview::play(const std::string& url, albumpreview::Edge edge, const AlbumTrack& track, double duration) {
    stop();
    const std::weak_ptr<bool> alive = alive_;
    coordinator_.stops[PlaybackCoordinator::Owner::album] = [this, alive] {
        if (const auto living = alive.lock(); living && *living) stop();
    };
    coordinator_.claim(PlaybackCoordinator::Owner::album);

    // Opened on the main thread: a file the player would have to decode first plays nothing.
    std::unique_ptr<playback::FilePlayer> player = playback::FilePlayer::open(url, backend_, outputRate_, nullptr, false);
    if (!player) return;
    const std::optional<albumpreview::Span> window = albumpreview::previewWindow(track, duration, edge);
    if (!window) return;
    track_ = track;
    region_ = albumpreview::keptRegion(track, duration);
    window_ = *window;
    player->setCurrentTime(window_.start);
    player->setVolume(albumpreview::previewGain(track_, window_.start, region_), 0.0);
    player->prepareToPlay();
    if (!player->play()) return;
    player_ = std::move(player);
    setIsPlaying(true);
    scheduleTick();
}

void AlbumEditPreview::stop() {
    if (coordinator_.owner() == PlaybackCoordinator::Owner::album) coordinator_.setOwner(std::nullopt);
    if (tick_) scheduler_.cancel(*tick_), tick_.reset();
    if (player_) player_->pause();
    player_.reset();
    setIsPlaying(false);
}

void AlbumEditPreview::setIsPlaying(bool value) {
    if (isPlaying_ == value) return;
    isPlaying_ = value;
    Q_EMIT isPlayingChanged();
}

void AlbumEditPreview::scheduleTick() {
    const std::weak_ptr<bool> alive = alive_;
    tick_ = scheduler_.schedule(albumpreview::VOLUME_TICK_SEC, [this, alive] {
        if (const auto living = alive.lock(); living && *living) {
            tick_.reset();
            tick();
        }
    });
}

void AlbumEditPreview::tick() {
    if (!player_ || !player_->isPlaying()) {
        // The player ended by itself: the album keeps playback until something else claims it.
        setIsPlaying(false);
        return;
    }
    const double now = player_->currentTime();
    if (window_.end <= now) {
        stop();
        return;
    }
    player_->setVolume(albumpreview::previewGain(track_, now, region_), 0.0);
    scheduleTick();
}

}  // namespace velmar::document
