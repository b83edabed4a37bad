#pragma once
// The outline that marks the panel a Quick Find destination stands for: laid over the panel,
// named by the destination's identity ("quick-find-" and its raw value) so that the window can
// scroll to it, and drawn as a 2-point accent line on a rounded rectangle (radius 14) while the
// view tree's quickFindHighlight holds that identity. It fades in and out with the micro motion
// (the plain fade under reduce motion), takes no clicks and is hidden from accessibility.
#include <QString>
#include <QWidget>

#include "ui/kit/motion.h"

namespace velmar::ui::kit {

class QuickFindTarget final : public QWidget {
    Q_OBJECT
public:
    // Covers `panel` (and follows its size) for the destination whose raw value is `rawValue`.
    QuickFindTarget(QWidget* panel, const QString& rawValue);

    static QString identity(const QString& rawValue) { return QStringLiteral("quick-find-") + rawValue; }
    QString identity() const { return objectName(); }
    // Whether the highlight names this target now, and the outline's opacity as drawn.
    bool highlighted() const { return highlighted_; }
    double outlineOpacity() const { return opacity_.value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void showOutline();
    bool highlighted_ = false;
    Animator opacity_;
};

}  // namespace velmar::ui::kit
