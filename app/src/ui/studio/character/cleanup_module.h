#pragma once
// The Cleanup panel of the Character card: the "CLEANUP" header with its bypass chip, then three
// groups of two tiles ("LOW END", "PRESENCE", "PEAKS & OFFSET"): five squared amount dials
// (De-Rumble, De-Mud, De-Harsh, De-Ess, De-Spike) and the DC Offset switch. Every edit records
// one undo step first; bypassing keeps all six values and disables nothing. Main thread only.
#include <QWidget>

#include <array>

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class Knob;
class VelmarBypassChip;
class VelmarOptionChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::character {

// The plain frame every control of the Character panels sits in: a module surface of radius 14,
// 12 pt inside, at least `minHeight` tall inside that padding.
QWidget* characterControlTile(QWidget* content, int minHeight, QWidget* parent = nullptr);

// The waveform symbol beside the DC Offset switch, over a sunk circle; green while on.
class DcOffsetIcon final : public QWidget {
    Q_OBJECT
public:
    explicit DcOffsetIcon(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override { return {88, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = true;
};

class CleanupModule final : public QWidget {
    Q_OBJECT
public:
    enum class Amount { deRumble, deMud, deHarsh, deEss, deSpike };

    explicit CleanupModule(document::AppModel& model, QWidget* parent = nullptr);

    kit::Knob& knob(Amount amount) const { return *knobs_[size_t(amount)]; }
    kit::VelmarBypassChip& bypassChip() const { return *bypass_; }
    kit::VelmarOptionChip& dcOffsetChip() const { return *dc_; }
    DcOffsetIcon& dcOffsetIcon() const { return *dcIcon_; }
    void refresh();

private:
    double amount(Amount amount) const;
    void setAmount(Amount amount, double value);
    document::AppModel& model_;
    std::array<kit::Knob*, 5> knobs_{};
    kit::VelmarBypassChip* bypass_ = nullptr;
    kit::VelmarOptionChip* dc_ = nullptr;
    DcOffsetIcon* dcIcon_ = nullptr;
};

}  // namespace velmar::ui::studio::character
