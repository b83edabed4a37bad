#pragma once
// The Clarity panel of the Character card: the "CLARITY" header with its delta-listen and bypass
// chips, the FOCUS choice, the live Clarity activity view, four dials (AMOUNT, TILT, BOOST LIMIT,
// CUT LIMIT) dimmed and disabled while Clarity is bypassed, and the footnote. The activity view
// follows the engine's published curve and repaints alone. Main thread only.
#include <QWidget>

#include <array>
#include <memory>

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class Knob;
class ListenChip;
class OpacityFade;
class PillSelector;
class VelmarBypassChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::viz {
class ClarityActivityView;
}

namespace velmar::ui::studio::character {

class ClarityModule final : public QWidget {
    Q_OBJECT
public:
    enum class Dial { amount, tilt, boostLimit, cutLimit };

    explicit ClarityModule(document::AppModel& model, QWidget* parent = nullptr);
    ~ClarityModule() override;

    kit::Knob& knob(Dial dial) const { return *knobs_[size_t(dial)]; }
    kit::VelmarBypassChip& bypassChip() const { return *bypass_; }
    kit::ListenChip& listenChip() const { return *listen_; }
    kit::PillSelector& focusSelector() const { return *focus_; }
    viz::ClarityActivityView& activity() const { return *activity_; }
    QWidget& grid() const { return *grid_; }
    double gridOpacity() const;
    int controlRefreshes() const { return refreshes_; }
    void refresh();
    void refreshActivity();

private:
    void writeDial(Dial dial, double position);
    document::AppModel& model_;
    std::array<kit::Knob*, 4> knobs_{};
    kit::VelmarBypassChip* bypass_ = nullptr;
    kit::ListenChip* listen_ = nullptr;
    kit::PillSelector* focus_ = nullptr;
    viz::ClarityActivityView* activity_ = nullptr;
    QWidget* grid_ = nullptr;
    std::unique_ptr<kit::OpacityFade> dim_;
    int refreshes_ = 0;
};

}  // namespace velmar::ui::studio::character
