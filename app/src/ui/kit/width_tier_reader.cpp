#include "ui/kit/width_tier_reader.h"

#include <QEvent>
#include <QWidget>

#include "ui/kit/env_scope.h"

namespace velmar::ui::kit {

using WidthTier = Theme::Layout::WidthTier;

WidthTier widthTierFor(double widthPt, WidthTier current) {
    if (!(widthPt > 1.0)) return current;
    if (widthPt < Theme::Layout::compactBelow) return WidthTier::compact;
    if (widthPt < Theme::Layout::wideFrom) return WidthTier::standard;
    return WidthTier::wide;
}

WidthTierReader::WidthTierReader(QWidget* content) : QObject(content), content_(content) {
    EnvScope::set(content_, EnvKey::velmarWidthTier, static_cast<int>(tier_));
    content_->installEventFilter(this);
    // A widget that is not shown has no laid-out width yet; its first resize reports one.
    if (content_->isVisible()) reportWidth(content_->width());
}

void WidthTierReader::reportWidth(double widthPt) {
    const WidthTier next = widthTierFor(widthPt, tier_);
    if (next == tier_) return;
    tier_ = next;
    EnvScope::set(content_, EnvKey::velmarWidthTier, static_cast<int>(tier_));
    emit tierChanged(tier_);
}

bool WidthTierReader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) reportWidth(content_->width());
    return QObject::eventFilter(watched, event);
}

}  // namespace velmar::ui::kit
