#pragma once
// The "LISTENING SPACE" card at the top of the Listening page: three short texts naming the
// listening setup and a drawing of it, whose pulses move on the display clock, 30 times a second
// on the views' beat, while monitored playback runs, the card is visible and reduce motion is
// off; otherwise it leaves the clock and redraws only when a setting it shows changes. It writes
// nothing to the engine. Main thread only; the engine outlives the card.
#include <QWidget>

#include <functional>
#include <memory>

#include "playback/monitoring/paced_display_ticks.h"
#include "ui/headphones/listening_space_drawing.h"

namespace velmar::playback {
class RealtimeEngine;
}
namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::headphones {

class ListeningSpaceView;

class HeadphoneListeningVisual final : public QWidget {
    Q_OBJECT
public:
    // `now` gives seconds since a fixed instant (the process's steady clock when left empty);
    // `clock` paces the pulses (the application's display clock when null).
    explicit HeadphoneListeningVisual(playback::RealtimeEngine& player, QWidget* parent = nullptr,
                                      std::function<double()> now = {},
                                      std::shared_ptr<playback::DisplayClockInterface> clock = nullptr);
    ~HeadphoneListeningVisual() override;

    ListeningSpaceInputs inputs() const;
    // Monitoring on, playing, nothing being built, visible and reduce motion off.
    bool animating() const;
    bool animating(const ListeningSpaceInputs& in) const;
    // The frame drawn now.
    ListeningSpaceDrawing drawing() const;
    QString title() const;
    QString detail() const;
    QString status() const;
    // Redraws of the drawing so far (the schedule's and the settings' together).
    int frameCount() const;
    // How many times the drawing's still parts were drawn into its kept picture.
    int stillDraws() const;
    // Whether the pulses ride the display clock.
    bool scheduled() const { return ticks_.active(); }
    QWidget* drawingView() const;

    static constexpr int TEXT_WIDTH = 156;
    static constexpr int DRAWING_HEIGHT = 94;
    static QString tipText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void updateSchedule();
    void step();

    playback::RealtimeEngine& player_;
    std::function<double()> now_;
    bool visible_ = false;
    playback::PacedDisplayTicks ticks_;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* detail_ = nullptr;
    kit::TextLabel* status_ = nullptr;
    QWidget* dot_ = nullptr;
    ListeningSpaceView* drawing_ = nullptr;
};

}  // namespace velmar::ui::headphones
