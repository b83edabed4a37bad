#pragma once
// The highlight behind the selected button of a selector group (the Guided strength and loudness
// choices, the workspace switch, the Studio tab bar): one per group, drawn behind the group's
// buttons. When the selection moves to another button the highlight glides there along the
// group's motion, so the eye follows it; with reduce motion on it is simply drawn behind the new
// button. A group with nothing selected shows no highlight. Main thread only.
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

#include "ui/kit/motion.h"

namespace velmar::ui::kit {

class GuidedSelectionHighlight final : public QWidget {
    Q_OBJECT
public:
    // Draws the highlight into the given rectangle (its own coordinates).
    using Surface = std::function<void(QPainter&, const QRectF&)>;

    // `group` names the selector group ("strength", "loudness"); the highlight is a child of the
    // buttons' parent. Without a surface it draws `surface`.
    GuidedSelectionHighlight(const QString& group, QWidget* parent, Surface surface = {});

    // Sits behind `selected` (a sibling; null: nothing selected, no highlight). From one button
    // to another it glides along `motion`, unless reduce motion is on or nothing was selected
    // before; a move or resize of the button keeps the highlight on it.
    void follow(QWidget* selected, const MotionToken& motion);
    QWidget* selected() const { return selected_; }
    const QString& group() const { return group_; }
    bool gliding() const { return glide_.running(); }

    // The standard surface: a continuous rounded rectangle of radius 8 filled with accent at 0.2,
    // with a 1-point accent border at 0.55 inside it.
    static void surface(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(double progress);
    QString group_;
    Surface surface_;
    QPointer<QWidget> selected_;
    QRect from_;
    QRect to_;
    Animator glide_;
};

}  // namespace velmar::ui::kit
