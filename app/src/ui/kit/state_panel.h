#pragma once
// A workspace state drawn in one of three presentations: a small head-up label over a display
// (overlay; never takes clicks), an inline strip inside a panel (banner; with an optional action
// chip and dismiss button), or a centred placeholder card filling an empty area (panel; takes
// clicks only when it has an action or a dismiss action). Callers may replace the title and the
// explanation. The view holds no state of its own: the caller decides what the next state is.
// Accessible as one element labelled with the title, its value the explanation; its action chip
// and dismiss button stay reachable inside it.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/kit/view_transition.h"
#include "ui/kit/workspace_state.h"

namespace velmar::ui::kit {

class KitButtonBase;
class Spinner;
class VelmarChip;

enum class VelmarStatePanelStyle { panel, banner, overlay };

class VelmarStatePanel : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // Every field explicitly; an empty `action` or `onDismiss` is an absent one. The action chip
    // exists only with both `actionTitle` and `action`; the dismiss button only in the banner.
    // `minHeight`: the least height of the panel presentation's content frame (160 when absent);
    // its insets of 14 above and below come on top.
    VelmarStatePanel(VelmarWorkspaceState state, const std::optional<QString>& title,
                     const std::optional<QString>& explanation, VelmarStatePanelStyle style,
                     const std::optional<QString>& actionTitle, Action action, Action onDismiss,
                     std::optional<double> minHeight, QWidget* parent = nullptr);

    static constexpr double DEFAULT_MIN_HEIGHT = 160.0;
    static constexpr int PANEL_INSET_X = 20;
    static constexpr int PANEL_INSET_Y = 14;

    // Redraws in place for another state (the caller's texts and actions stay).
    void setState(VelmarWorkspaceState state);
    VelmarWorkspaceState state() const { return state_; }
    VelmarStatePanelStyle style() const { return style_; }

    // What the presentation shows now.
    QString shownTitle() const;
    QString shownExplanation() const;
    // The symbol drawn before the title; empty when a spinner stands in its place.
    QString leadingSymbol() const;
    Spinner* spinner() const { return spinner_; }
    VelmarChip* actionChip() const { return chip_; }
    KitButtonBase* dismissButton() const { return dismiss_; }
    // Added and dropped by the caller: shows the panel growing from 0.97 of its size about its top
    // centre as it fades in, or shrinks and fades it the same way and then hides it (a plain fade
    // under reduce motion). It takes no clicks while it leaves. `token` is the caller's
    // animation; by default the one of panels changing state. `kind` another transition in place
    // of the growing fade (a plain fade over a display, say).
    void insertAnimated(const MotionToken& token = Motion::settle,
                        Motion::TransitionKind kind = Motion::TransitionKind::statePanel);
    void removeAnimated(const MotionToken& token = Motion::settle,
                        Motion::TransitionKind kind = Motion::TransitionKind::statePanel);
    const ViewTransition& viewTransition() const { return transition_; }

    bool takesClicks() const { return !testAttribute(Qt::WA_TransparentForMouseEvents); }
    // The panel presentation's content frame, inside its insets (empty for the other styles).
    QRect contentFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    VelmarWorkspaceState state_;
    std::optional<QString> title_;
    std::optional<QString> explanation_;
    VelmarStatePanelStyle style_;
    std::optional<QString> actionTitle_;
    Action action_;
    Action onDismiss_;
    std::optional<double> minHeight_;
    Spinner* spinner_ = nullptr;
    VelmarChip* chip_ = nullptr;
    KitButtonBase* dismiss_ = nullptr;
    ViewTransition transition_{this};
};

}  // namespace velmar::ui::kit
