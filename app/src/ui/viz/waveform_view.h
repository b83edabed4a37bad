#pragma once
// A waveform as rounded vertical bars: the unplayed part in the base style, the played part in the
// accent gradient up to the playhead, the playhead itself (plain or illuminated), pointer seeking
// (a plain drag layer, or the timeline surface when the view is the playback timeline) and, in the
// stereo layout, a lane per channel with L/R listening-mute badges beside them.
//
// The view draws what its host gives it (peaks 0…1 from the model); it never reads a file, and an
// empty peak list simply draws no bars. Both bar styles are pictures cached by size, pixel ratio,
// scheme, peaks and window, so a playhead tick (PlayheadLayer, the one piece that listens to the
// position) only reveals a narrow strip more of the played picture. Main thread only.
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "model/processing/setting_enums.h"
#include "ui/kit/buttons.h"
#include "ui/viz/player_readings.h"
#include "ui/viz/waveform_layout.h"

namespace velmar::ui::viz {

class PlayheadLayer;
class WaveformTimelineSeekSurface;
class WaveformView;

// One of the L/R badges: mutes that channel for listening, or unmutes it.
class WaveformChannelBadge final : public kit::KitButtonBase {
    Q_OBJECT
public:
    WaveformChannelBadge(const QString& label, model::OutputChannelMute side, QWidget* parent = nullptr);
    static constexpr double WIDTH = 28.0;
    static constexpr double HEIGHT = 40.0;
    static constexpr double RADIUS = 8.0;

    void setMuted(bool muted);
    bool muted() const { return muted_; }
    model::OutputChannelMute side() const { return side_; }
    QString label() const { return label_; }
    // The texts of a badge in a state (the help text is also its accessible description's source).
    static QString helpText(const QString& label, bool muted);
    static QString accessibleLabel(const QString& label, bool muted);
    static QString tipText(const QString& label, bool muted);

protected:
    QSizeF contentSize() const override { return {WIDTH, HEIGHT}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return RADIUS; }

private:
    void refreshTexts();
    QString label_;
    model::OutputChannelMute side_;
    bool muted_ = false;
};

class WaveformView final : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;

    static constexpr double BADGE_COLUMN = 34.0;
    static constexpr double SPACING = 6.0;

    // ---- Inputs ----
    void setSamples(WaveformSamples samples);
    const WaveformSamples& samples() const { return samples_; }
    void setStereoLayout(bool stereo);
    // The playhead without readings (ignored while readings are set).
    void setProgress(double progress);
    void setOnSeek(std::function<void(double)> onSeek);
    // The live playback the playhead follows (not owned; none: the fixed progress).
    void setPlayer(PlayerReadings* player);
    void setPreviewSeconds(std::optional<double> seconds);
    void setWindow(std::optional<WaveformWindow> window);
    void setSeekEnabled(bool enabled);
    void setUnplayedOpacity(double opacity);
    void setIlluminated(bool illuminated);
    void setTimeline(bool timeline);
    void setChannelMute(model::OutputChannelMute mute);
    // Called by the badges; without it they are disabled.
    void setOnToggleChannelMute(std::function<void(model::OutputChannelMute)> toggle);
    // What the host paints under the bar field, as a picture at the field's size and pixel ratio
    // (kept by the host: the same picture while nothing under the field changed). With it the
    // playhead layer paints opaquely over the field and the ground, so a playhead tick repaints
    // the moving strip alone and never the host's card under it. None: the layer is transparent.
    void setGround(std::function<QImage()> ground);

    // ---- What is shown ----
    bool showsStereoLanes() const;
    QWidget* barField() const { return field_; }
    PlayheadLayer* playheadLayer() const { return playhead_; }
    // The timeline surface while it is the input layer; none while the plain drag layer is.
    WaveformTimelineSeekSurface* timelineSurface() const;
    QWidget* badgeColumn() const { return badges_; }
    WaveformChannelBadge* badge(model::OutputChannelMute side) const;
    // The bars of each lane as they are drawn now.
    std::vector<WaveformLaneBars> laneBars() const;
    // The pictures of the two styles at the bar field's size (rendered when their key changed).
    QPixmap basePicture();
    QPixmap playedPicture();
    // The host's ground with the bar field's own drawing over it, at the field's size (null
    // without a ground); what the opaque playhead layer lays down under its marks.
    QImage underPicture();
    // How many pictures were rendered so far (a cache check for tests).
    int pictureRenders() const { return renders_; }
    const WaveformSeekScratch& seekScratch() const { return seekScratch_; }

    QSize sizeHint() const override { return {600, 96}; }
    QSize minimumSizeHint() const override { return {40, 24}; }

private:
    friend class WaveformBarField;
    struct PictureKey {
        QSize size;
        qreal ratio = 1.0;
        int scheme = 0;
        uint64_t revision = 0;
        friend bool operator==(const PictureKey&, const PictureKey&) = default;
    };
    struct CachedPicture {
        std::optional<PictureKey> key;
        QPixmap picture;
    };
    PictureKey currentKey() const;
    // The bar field's drawing: the base style, the lane divider and the muted lane's shade.
    void paintField(QPainter& painter);
    QPixmap picture(CachedPicture& cache, bool played);
    QPixmap render(bool played) const;
    void invalidatePictures();
    void refreshLayers();
    void dragAt(double x);

    WaveformSamples samples_;
    bool stereoLayout_ = false;
    double progress_ = 0.0;
    std::function<void(double)> onSeek_;
    QPointer<PlayerReadings> player_;
    std::optional<double> previewSeconds_;
    std::optional<WaveformWindow> window_;
    bool seekEnabled_ = true;
    double unplayedOpacity_ = 0.34;
    bool illuminated_ = false;
    bool timeline_ = false;
    model::OutputChannelMute channelMute_ = model::OutputChannelMute::none;
    std::function<void(model::OutputChannelMute)> onToggleChannelMute_;

    WaveformSeekScratch seekScratch_;
    uint64_t revision_ = 0;
    CachedPicture base_;
    CachedPicture played_;
    std::function<QImage()> ground_;
    struct UnderKey {
        PictureKey field;
        qint64 ground = 0;
        model::OutputChannelMute mute = model::OutputChannelMute::none;
        QRgb divider = 0;
        friend bool operator==(const UnderKey&, const UnderKey&) = default;
    };
    std::optional<UnderKey> underKey_;
    QImage under_;
    int renders_ = 0;

    QWidget* field_ = nullptr;
    PlayheadLayer* playhead_ = nullptr;
    WaveformTimelineSeekSurface* surface_ = nullptr;
    QWidget* badges_ = nullptr;
    WaveformChannelBadge* left_ = nullptr;
    WaveformChannelBadge* right_ = nullptr;
};

}  // namespace velmar::ui::viz
