#pragma once
// The Stereo card's feed of the band scope: the latest per-band stereo snapshot of the playing
// master measured into four band meters, and a mirror of the playing state. A frame is published
// only when its meters differ from the last ones (an equal snapshot keeps the earlier time), and
// the playing state only when it changes, so the scope redraws at most as often as the engine
// stores snapshots (ten times a second while playing) and not at all while it is still. Main
// thread only.
#include <QObject>
#include <QPointer>

#include <memory>
#include <span>
#include <vector>

#include "playback/monitoring/stereo_scope_feed.h"
#include "ui/viz/stereo_band_meter.h"

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::studio::stereo {

// What the feed reads of the engine: its stored band samples and their time, its playing state,
// and the two sends it follows. Tests drive a fake one.
class StereoScopeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The band lists in band order; fewer than four when the engine holds fewer.
    virtual std::span<const std::vector<playback::StereoScopeSample>> bandSamples() const = 0;
    virtual double updatedAt() const = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    // A new snapshot was stored at `at` (media seconds).
    void updatedAtSent(double at);
    // The playing state was assigned, changed or not.
    void playingSent(bool playing);
};

// The live engine as a source: its monitoring's stored snapshot and its playing stream.
class EngineStereoScopeSource final : public StereoScopeSource {
    Q_OBJECT
public:
    explicit EngineStereoScopeSource(playback::RealtimeEngine& engine, QObject* parent = nullptr);
    std::span<const std::vector<playback::StereoScopeSample>> bandSamples() const override;
    double updatedAt() const override;
    bool isPlaying() const override;

private:
    QPointer<playback::RealtimeEngine> engine_;
};

class LiveStereoScopeFeed final : public QObject {
    Q_OBJECT
public:
    static constexpr size_t BAND_COUNT = 4;

    struct Frame {
        std::vector<viz::StereoBandMeter> meters;  // always four, low to high
        double updatedAt = 0.0;
        bool operator==(const Frame&) const = default;
    };

    // Reads the first frame and the playing state from `source` directly, then follows its later
    // sends (what it held before does not arrive again). The source is held weakly: once it is
    // gone, or once the feed is, nothing more happens.
    explicit LiveStereoScopeFeed(StereoScopeSource& source, QObject* parent = nullptr);

    // Four meters in band order; a band the list lacks is measured from an empty list.
    static std::vector<viz::StereoBandMeter> meters(std::span<const std::vector<playback::StereoScopeSample>> bands);

    const Frame& frame() const { return frame_; }
    bool isPlaying() const { return isPlaying_; }

Q_SIGNALS:
    void frameChanged();
    void isPlayingChanged();

private:
    void update(double at);
    void setPlaying(bool playing);
    QPointer<StereoScopeSource> source_;
    Frame frame_;
    bool isPlaying_ = false;
};

}  // namespace velmar::ui::studio::stereo
