#pragma once
// The Loudness tab: the target card and the delivery card, stacked in the compact width tier
// (the target card at full width on top) and side by side otherwise (the target card 360 wide,
// the delivery card taking the rest), both top-aligned. Main thread only.
#include <QWidget>

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::main {
class ContentController;
}

namespace velmar::ui::studio::loudness {

class DeliveryPanel;
class LoudnessTargetPanel;

class LoudnessCardBody final : public QWidget {
    Q_OBJECT
public:
    LoudnessCardBody(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr);

    LoudnessTargetPanel* targetPanel() const { return target_; }
    DeliveryPanel* deliveryPanel() const { return delivery_; }
    bool stacked() const { return stacked_; }
    void flush();

    static constexpr int TARGET_WIDTH = 360;
    static constexpr int SPACING = 16;

private:
    void arrange();
    LoudnessTargetPanel* target_ = nullptr;
    DeliveryPanel* delivery_ = nullptr;
    QWidget* holder_ = nullptr;
    bool stacked_ = false;
    bool arranged_ = false;
};

}  // namespace velmar::ui::studio::loudness
