#pragma once
// Measures the width a window's content has and writes its width class into `velmarWidthTier`
// for everything inside it. The shell puts one on the root content of the main window and of
// every tool window. Widths of 1 point or less (a window being created or collapsed) are ignored;
// a width that stays within its class writes nothing.
#include <QObject>

#include "ui/kit/theme.h"

class QWidget;

namespace velmar::ui::kit {

// The class of a measured width: compact below 1200 points, standard below 1480, wide from 1480;
// `current` when the width is 1 point or less.
Theme::Layout::WidthTier widthTierFor(double widthPt, Theme::Layout::WidthTier current);

class WidthTierReader final : public QObject {
    Q_OBJECT
public:
    // Follows `content`'s width from now on; owned by `content`. Starts at standard.
    explicit WidthTierReader(QWidget* content);

    Theme::Layout::WidthTier tier() const { return tier_; }
    // A width measurement, in points (also what a resize of the content reports).
    void reportWidth(double widthPt);

Q_SIGNALS:
    void tierChanged(velmar::ui::kit::Theme::Layout::WidthTier tier);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* content_;
    Theme::Layout::WidthTier tier_ = Theme::Layout::WidthTier::standard;
};

}  // namespace velmar::ui::kit
