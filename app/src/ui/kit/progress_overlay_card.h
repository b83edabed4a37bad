#pragma once
// The full-window card that blocks the window while a song or a set of stems is imported, summed
// and analysed: the window background over everything, and on it a card with a large pulsing
// symbol, the title, the file name, a caption, a 340 × 7 progress bar with its percentage and an
// optional Cancel button. The pulse flag belongs to the caller and the card writes it: on when the
// card appears (off under reduce motion), off when it goes. While on, the symbol swells to 1.08
// and back on a 1.3 s ease-in-out, for as long as the card is shown. Showing the card takes
// keyboard focus away from whatever had it, so no text field keeps typing under the card.
// Accessible as one element labelled with the title, its value the percentage.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace velmar::ui::kit {

class KitButtonBase;
class ProgressBar;
class TextLabel;

class ProgressOverlayCard : public QWidget {
    Q_OBJECT
public:
    // The caller's pulse flag: how the card reads it and writes it.
    struct PulseBinding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    ProgressOverlayCard(const QString& icon, const QString& title, const QString& filename, const QString& caption,
                        double progress, bool showsCancel, PulseBinding pulse, std::function<void()> onCancel,
                        QWidget* parent = nullptr);
    ~ProgressOverlayCard() override;

    static constexpr double PULSE_SCALE = 1.08;
    static constexpr double PULSE_SEC = 1.3;
    static constexpr double FRAME_SEC = 1.0 / 60.0;

    void setProgress(double progress);
    double progress() const { return progress_; }
    // The symbol's scale as drawn now.
    double symbolScale() const;
    bool pulsing() const { return pending_ != 0; }
    ProgressBar* bar() const { return bar_; }
    QString percentText() const;
    KitButtonBase* cancelButton() const { return cancel_; }
    // The card's shape in the widget (the rest is the window background).
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followPulse();
    void step();
    bool pulseOn() const;
    QWidget* card_;
    QString icon_;
    double progress_;
    PulseBinding pulse_;
    std::function<void()> onCancel_;
    ProgressBar* bar_ = nullptr;
    TextLabel* percent_ = nullptr;
    KitButtonBase* cancel_ = nullptr;
    QWidget* symbol_ = nullptr;
    double phaseSec_ = 0.0;
    uint64_t pending_ = 0;
};

}  // namespace velmar::ui::kit
