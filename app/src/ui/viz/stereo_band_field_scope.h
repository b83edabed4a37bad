#pragma once
// The stereo field of the playing master in four bands side by side. Each band tile has a header
// (band mark, name, range, and a warning dot when the live correlation is below 0.25), a plot row
// (left/right level rail, the band's particle goniometer with its guides, the correlation rail)
// and the WIDTH and CORR readouts. A tile holds its last reliable readings through quiet moments
// and shows "No signal yet" or "Play to analyze" over the plot as its gates decide.
//
// The readings come from the engine's band samples (measured here once per publication); the
// particle scopes receive their samples straight from the engine's feed hub. While the field shows
// nowhere on screen it takes no readings (nor does a scope out of sight take samples); back on
// screen it asks its source for the latest. Main thread only.
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/processing/setting_enums.h"
#include "playback/monitoring/display_clock.h"
#include "playback/monitoring/paced_display_ticks.h"
#include "scheduling/scheduler.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/theme.h"
#include "ui/viz/particle_scope_view.h"
#include "ui/viz/stereo_band_meter.h"

namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::kit {
class VelmarStatePanel;
}

namespace velmar::ui::viz {

class OnScreenWatch;

class StereoBandScopeTile final : public QWidget {
public:
    static constexpr int MIN_PLOT = 180;
    static constexpr int INSET = 10;

    StereoBandScopeTile(playback::StereoImageBand band, std::shared_ptr<scheduling::Scheduler> scheduler,
                        std::shared_ptr<playback::DisplayClockInterface> clock, QWidget* parent = nullptr);

    playback::StereoImageBand band() const { return band_; }
    QColor bandColor() const { return stereoBandInfo(band_).color; }
    void setMeter(const StereoBandMeter& meter);
    void setPlaying(bool playing);
    void setActive(bool active);
    void setQuality(model::VisualQualityMode quality);
    void setPlotMax(int plotMax);

    const StereoBandMeter& meter() const { return meter_; }
    const StereoBandTileGates& gates() const { return gates_; }
    ParticleScopeView& scope() { return *scope_; }
    bool live() const { return gates_.live(meter_.metrics); }
    StereoScopeMetrics shownMetrics() const { return gates_.shownMetrics(meter_.metrics); }
    QString widthText() const { return stereoWidthText(shownMetrics(), live()); }
    QString correlationText() const { return stereoCorrelationText(shownMetrics(), live()); }
    bool warns() const { return live() && shownMetrics().correlation < 0.25; }
    // The state panels over the plot face ("Play to analyze", "No signal yet"); at most one is
    // shown (or entering) at a time.
    kit::VelmarStatePanel* playToAnalyzeOverlay() const { return playOverlay_; }
    kit::VelmarStatePanel* lowSignalOverlay() const { return signalOverlay_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the tile's parts go at its size.
    struct TileLayout {
        QRectF inner;
        double rowTop = 0, rowBottom = 0;
        QRectF leftColumn, rightColumn, corr;
        // What new readings can change.
        QRectF warning, levels, correlation, readouts;
    };
    TileLayout layout() const;
    void refreshGround(const TileLayout& layout, kit::ColorScheme scheme);
    void drawGround(const TileLayout& layout, kit::ColorScheme scheme, bool light);
    // The card whose fill shows under the whole tile, with the field between them painting
    // nothing: the tile then paints that fill under its own ground and is opaque.
    kit::CardSurface* groundCard() const;
    void followGround();
    QRectF plotRect() const;
    void refreshScope();
    void updateChrome();
    void flushChrome();
    void refreshOverlays();
    void placeOverlays();
    playback::StereoImageBand band_;
    StereoBandTileGates gates_;
    ParticleScopeView* scope_;
    kit::VelmarStatePanel* playOverlay_;
    kit::VelmarStatePanel* signalOverlay_;
    StereoBandMeter meter_;
    model::VisualQualityMode quality_ = model::VisualQualityMode::standard;
    bool playing_ = false;
    bool active_ = true;
    bool appeared_ = false;
    bool paper_ = false;
    int plotMax_ = MIN_PLOT;
    QPixmap ground_;
    int groundScheme_ = -1;
    // What lies under the ground in it: the card's fill at this place and look, or nothing.
    struct GroundUnder {
        bool card = false;
        kit::CardSurface::FillLook look;
        QPoint at;
        bool operator==(const GroundUnder&) const = default;
    };
    GroundUnder groundUnder_;
    // What the chrome last asked to show: only parts whose values changed are redrawn.
    struct ChromeShown {
        bool live = false;
        double left = 0, right = 0, correlation = 0;
        bool warns = false;
        QString widthText, correlationText;
    };
    ChromeShown chromeShown_;
    // What new readings moved, repainted on the display clock's next beat of the scopes' pace.
    QRegion chromeDirty_;
    std::unique_ptr<playback::PacedDisplayTicks> chromeTicks_;
};

class StereoBandFieldScope final : public QWidget {
public:
    // `scheduler` none: Qt timers; `clock` none: the application's display clock.
    explicit StereoBandFieldScope(QWidget* parent = nullptr, std::shared_ptr<scheduling::Scheduler> scheduler = nullptr,
                                  std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);

    // Follows the live engine: its band samples (measured into the tiles' readings), its feed hub
    // (the particles) and its playing state. Turns the engine's scope captures on while shown.
    void bind(playback::RealtimeEngine& engine);
    // One meter per band position; missing bands get the neutral meter. Ignored while the field
    // shows nowhere on screen.
    void setMeters(const std::vector<StereoBandMeter>& meters);
    // What gives the latest meters when the field comes back on screen (bind() sets the engine's).
    void setMeterSource(std::function<std::vector<StereoBandMeter>()> source) { meterSource_ = std::move(source); }
    bool onScreen() const { return onScreen_; }
    void setPlaying(bool playing);
    void setActive(bool active);
    void setQuality(model::VisualQualityMode quality);
    // The largest plot height the tiles may use, set by the host; without one the field's own
    // height is the limit.
    void setPlotMax(std::optional<int> plotMax);

    StereoBandScopeTile& tile(int position) { return *tiles_[static_cast<size_t>(position)]; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followScreen(bool onScreen);
    std::array<StereoBandScopeTile*, 4> tiles_{};
    OnScreenWatch* screen_ = nullptr;
    bool onScreen_ = false;
    std::function<std::vector<StereoBandMeter>()> meterSource_;
    playback::RealtimeEngine* engine_ = nullptr;
    bool turnedScopeOn_ = false;
    std::optional<int> plotMax_;
};

}  // namespace velmar::ui::viz
