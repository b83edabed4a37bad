#pragma once
// Counts the pixels painted in a widget and its descendants while it lives: the area of every
// paint event's region they receive.
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

namespace velmar::ui::main {

class PaintedPixels final : public QObject {
public:
    explicit PaintedPixels(QWidget& root) : root_(root) { QApplication::instance()->installEventFilter(this); }
    ~PaintedPixels() override { QApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != &root_ && !root_.isAncestorOf(widget)) return false;
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) pixels += qint64(rect.width()) * rect.height();
        return false;
    }
    qint64 pixels = 0;

private:
    QWidget& root_;
};

}  // namespace velmar::ui::main
