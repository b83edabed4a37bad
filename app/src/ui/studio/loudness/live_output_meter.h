#pragma once
// The Loudness tab's "FINAL OUTPUT" card: the held output peak as the header's reading (none
// below −90 dBFS), the level bar from −60 to 0 dB with its hold, and the scale under it; the
// card's colour follows the hold (danger above −0.5, warning above −3, else positive) and its
// tint, outline and glow are faint while there is no signal. Readings are given by the caller
// (the engine's meters in the window, fake ones in tests). Main thread only.
#include <QWidget>

#include "ui/kit/theme.h"
#include "ui/studio/loudness/loudness_texts.h"

namespace velmar::playback {
class MonitoringControls;
}
namespace velmar::ui::kit {
class LiveMeterBar;
class MeterChromeHeader;
}  // namespace velmar::ui::kit
namespace velmar::ui::viz {
class OnScreenWatch;
}

namespace velmar::ui::studio::loudness {

const kit::AdaptiveColor& meterToneColor(MeterTone tone);

class LiveOutputMeter final : public QWidget {
    Q_OBJECT
public:
    explicit LiveOutputMeter(QWidget* parent = nullptr);

    // Follows the engine's output peak and hold as they are published. Bound, the bar takes the
    // levels only while some of it shows (the card's header can be in sight with the bar out of
    // it) and the latest ones once it shows again.
    void bind(playback::MonitoringControls& monitoring);
    void setReadings(float peakDB, float holdDB);

    kit::MeterChromeHeader* header() const { return header_; }
    kit::LiveMeterBar* bar() const { return bar_; }
    MeterTone tone() const { return meterTone(hold_); }
    // The opacities drawn now: the tint of the middle stop, the outline and the bar's glow.
    double tintOpacity() const;
    double outlineOpacity() const;
    double glowOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float peak_ = -96.0f;
    float hold_ = -96.0f;
    kit::MeterChromeHeader* header_ = nullptr;
    kit::LiveMeterBar* bar_ = nullptr;
    viz::OnScreenWatch* barScreen_ = nullptr;  // set once bound
};

}  // namespace velmar::ui::studio::loudness
