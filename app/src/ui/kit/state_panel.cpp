#include "ui/kit/state_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {


// The banner's small × button: a 20 × 20 target, all of it clickable.
class StatePanelDismissButton final : public KitButtonBase {
public:
    explicit StatePanelDismissButton(QWidget* parent) : KitButtonBase(parent) {
        setButtonStyle(PlainButtonStyle{});
        setRingRoom(0);
        setAccessibleName(VelmarStatePanel::tr("Dismiss"));
        tip(this, VelmarStatePanel::tr("Hide this message. Settings are unchanged."));
    }

protected:
    QSizeF contentSize() const override { return {20, 20}; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        Glyphs::paint(painter, QRectF(rect.center() - QPointF(4, 4), QSizeF(8, 8)), QStringLiteral("xmark"),
                      Theme::textSecondary.resolve());
    }
    std::optional<double> rectRingRadius() const override { return 6.0; }
};

QColor state_panel_alpha(const AdaptiveColor& color, double factor) {
    QColor c = color.resolve();
    c.setAlphaF(float(c.alphaF() * factor));
    return c;
}

}  // namespace

VelmarStatePanel::VelmarStatePanel(VelmarWorkspaceState state, const std::optional<QString>& title,
                                   const std::optional<QString>& explanation, VelmarStatePanelStyle style,
                                   const std::optional<QString>& actionTitle, Action action, Action onDismiss,
                                   std::optional<double> minHeight, QWidget* parent)
    : QWidget(parent),
      state_(state),
      title_(title),
      explanation_(explanation),
      style_(style),
      actionTitle_(actionTitle),
      action_(std::move(action)),
      onDismiss_(std::move(onDismiss)),
      minHeight_(minHeight) {
    repaintOnThemeChange(this);
    build();
}

QString VelmarStatePanel::shownTitle() const { return title_ ? *title_ : title(state_); }

QString VelmarStatePanel::shownExplanation() const { return explanation_ ? *explanation_ : explanation(state_); }

QString VelmarStatePanel::leadingSymbol() const {
    if (spinner_ != nullptr) return {};
    if (style_ == VelmarStatePanelStyle::overlay || !showsSpinner(state_)) return icon(state_);
    return {};
}

void VelmarStatePanel::insertAnimated(const MotionToken& token, Motion::TransitionKind kind) {
    transition_.insert(Motion::transition(kind, false).insertion, token);
}

void VelmarStatePanel::removeAnimated(const MotionToken& token, Motion::TransitionKind kind) {
    transition_.remove(Motion::transition(kind, false).removal, token);
}

void VelmarStatePanel::setState(VelmarWorkspaceState state) {
    if (state == state_) return;
    state_ = state;
    build();
}

QRect VelmarStatePanel::contentFrame() const {
    if (style_ != VelmarStatePanelStyle::panel) return {};
    return rect().adjusted(PANEL_INSET_X, PANEL_INSET_Y, -PANEL_INSET_X, -PANEL_INSET_Y);
}

void VelmarStatePanel::build() {
    // Rebuilt whole from the fields: the view keeps nothing of its own between states.
    delete layout();
    // Its own children only: a window's tooltip layer may live here too when the view is a window.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<TooltipLayer*>(child) == nullptr) delete child;
    spinner_ = nullptr;
    chip_ = nullptr;
    dismiss_ = nullptr;

    const AdaptiveColor stateTint = tint(state_);
    const auto leading = [&](double size, QWidget* parent) -> QWidget* {
        if (showsSpinner(state_)) {
            spinner_ = new Spinner(16.0, parent);
            return spinner_;
        }
        return new GlyphView(icon(state_), size, stateTint, parent);
    };
    const bool hasChip = actionTitle_.has_value() && static_cast<bool>(action_);

    switch (style_) {
    case VelmarStatePanelStyle::overlay: {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(6);
        // The state's own symbol, never a spinner, in the label's ink.
        row->addWidget(new GlyphView(icon(state_), 8, Theme::plotInk, this), 0, Qt::AlignVCenter);
        auto* label = new TextLabel(shownTitle(), kitFont(8, QFont::Black), Theme::plotInk, this);
        label->setTracking(0.35);
        row->addWidget(label, 0, Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        break;
    }
    case VelmarStatePanelStyle::banner: {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        row->addWidget(leading(12, this), 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(new TextLabel(shownTitle(), kitFont(11, QFont::DemiBold), stateTint, this));
        auto* text = new TextLabel(shownExplanation(), kitFont(10, QFont::Medium), Theme::textSecondary, this);
        text->setWrapping(true);
        column->addWidget(text);
        row->addLayout(column, 1);
        // The row's spacing (8) keeps the chip at least 6 away from the text.
        if (hasChip) {
            chip_ = new VelmarChip(*actionTitle_, std::nullopt, actionChipKind(state_), true, true, std::nullopt, false, this);
            connect(chip_, &QAbstractButton::clicked, this, [this] {
                if (action_) action_();
            });
            row->addWidget(chip_, 0, Qt::AlignTop);
        }
        if (onDismiss_) {
            dismiss_ = new StatePanelDismissButton(this);
            connect(dismiss_, &QAbstractButton::clicked, this, [this] {
                if (onDismiss_) onDismiss_();
            });
            row->addWidget(dismiss_, 0, Qt::AlignTop);
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        break;
    }
    case VelmarStatePanelStyle::panel: {
        // The content frame is the panel inside its insets; the children are the panel's own, so
        // that its action chip is its accessible child.
        // A zero-wide strut beside the column holds the frame's least height.
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(PANEL_INSET_X, PANEL_INSET_Y, PANEL_INSET_X, PANEL_INSET_Y);
        outer->setSpacing(0);
        const double frameHeight = std::max(0.0, minHeight_.value_or(DEFAULT_MIN_HEIGHT));
        outer->addSpacerItem(new QSpacerItem(0, static_cast<int>(std::ceil(frameHeight)), QSizePolicy::Fixed, QSizePolicy::Fixed));
        auto* column = new QVBoxLayout;
        column->setSpacing(10);
        outer->addLayout(column, 1);
        column->addStretch(1);
        column->addWidget(leading(22, this), 0, Qt::AlignHCenter);
        auto* heading = new TextLabel(shownTitle(), kitFont(13, QFont::DemiBold), Theme::textPrimary, this);
        heading->setWrapping(true);
        heading->setAlignment(Qt::AlignHCenter);
        column->addWidget(heading);
        auto* text = new TextLabel(shownExplanation(), kitFont(Theme::Typography::supporting), Theme::textDim, this);
        text->setWrapping(true);
        text->setMaximumLines(2);
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumWidth(360);
        column->addWidget(text, 0, Qt::AlignHCenter);
        if (hasChip) {
            chip_ = new VelmarChip(*actionTitle_, std::nullopt, actionChipKind(state_), false, true, std::nullopt, false, this);
            connect(chip_, &QAbstractButton::clicked, this, [this] {
                if (action_) action_();
            });
            column->addWidget(chip_, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // An empty placeholder lets clicks through to what lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !action_ && !onDismiss_);
        break;
    }
    }
    // Children made while the view is shown stay hidden until shown.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<TooltipLayer*>(child) == nullptr) child->show();
    // The value first: it makes the kit's element of the panel (see kit_accessibility.h).
    setKitAccessibleValue(this, shownExplanation());
    setAccessibleName(shownTitle());
    updateGeometry();
    update();
}

void VelmarStatePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    const AdaptiveColor stateTint = tint(state_);
    switch (style_) {
    case VelmarStatePanelStyle::overlay: {
        const double radius = shape.height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(HudFill::color(ThemeState::instance().scheme()));
        painter.drawRoundedRect(shape, radius, radius);
        painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        break;
    }
    case VelmarStatePanelStyle::banner:
        painter.setPen(Qt::NoPen);
        painter.setBrush(state_panel_alpha(stateTint, 0.09));
        painter.drawRoundedRect(shape, 9, 9);
        painter.setPen(QPen(state_panel_alpha(stateTint, 0.32), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
        break;
    case VelmarStatePanelStyle::panel:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::overlayFill.resolve());
        painter.drawRoundedRect(shape, 15, 15);
        painter.setPen(QPen(state_panel_alpha(stateTint, 0.42), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 14.5, 14.5);
        break;
    }
}

}  // namespace velmar::ui::kit
