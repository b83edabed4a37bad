#include "ui/studio/loudness/loudness_card_body.h"

#include <QBoxLayout>

#include "ui/kit/env_scope.h"
#include "ui/studio/loudness/delivery_panel.h"
#include "ui/studio/loudness/loudness_target_panel.h"

namespace velmar::ui::studio::loudness {

LoudnessCardBody::LoudnessCardBody(document::AppModel& model, main::ContentController& controller, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("loudnessCardBody"));
    target_ = new LoudnessTargetPanel(model, this);
    delivery_ = new DeliveryPanel(model, controller, this);
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SPACING);
    layout->addWidget(target_, 0, Qt::AlignTop);
    layout->addWidget(delivery_, 1, Qt::AlignTop);
    // Stacked, the room left below the two cards stays empty rather than stretching them.
    layout->addStretch(0);
    kit::EnvScope::watch(this, kit::EnvKey::velmarWidthTier, [this] { arrange(); });
    arrange();
}

void LoudnessCardBody::flush() {
    target_->flush();
    delivery_->flush();
}

void LoudnessCardBody::arrange() {
    const bool compact = kit::EnvScope::widthTier(this) == kit::Theme::Layout::WidthTier::compact;
    if (arranged_ && compact == stacked_) return;
    arranged_ = true;
    stacked_ = compact;
    auto* layout = static_cast<QBoxLayout*>(this->layout());
    if (compact) {
        layout->setDirection(QBoxLayout::TopToBottom);
        target_->setMinimumWidth(0);
        target_->setMaximumWidth(QWIDGETSIZE_MAX);
        layout->setAlignment(target_, Qt::Alignment());
        layout->setAlignment(delivery_, Qt::Alignment());
        layout->setStretch(1, 0);
        layout->setStretch(2, 1);
    } else {
        layout->setDirection(QBoxLayout::LeftToRight);
        target_->setFixedWidth(TARGET_WIDTH);
        layout->setAlignment(target_, Qt::AlignTop);
        layout->setAlignment(delivery_, Qt::AlignTop);
        layout->setStretch(1, 1);
        layout->setStretch(2, 0);
    }
    layout->invalidate();
}

}  // namespace velmar::ui::studio::loudness
