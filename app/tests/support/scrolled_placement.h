#pragma once
// A view's place on a scrolled page, for tests of what a view does out of sight: a window whose
// viewport clips a tall content widget (as a scroll view's viewport does) and, when asked, an
// opaque band over the top of the viewport (as the pinned console lies over the workspace). A
// view made in content() and put there by place() lands `top` points below the viewport's top
// (negative: above it, scrolled away).
#include <QWidget>

namespace velmar::ui::testing {

class ScrolledPlacement {
public:
    ScrolledPlacement(int width, int viewportHeight, int top, int bandHeight = 0) {
        window.resize(width, viewportHeight);
        auto* viewport = new QWidget(&window);
        viewport->setGeometry(0, 0, width, viewportHeight);
        content_ = new QWidget(viewport);
        content_->setGeometry(0, top - CONTENT_ROW, width, 3 * CONTENT_ROW);
        if (bandHeight > 0) {
            band_ = new QWidget(viewport);  // made after the content, so it lies over it
            band_->setAttribute(Qt::WA_OpaquePaintEvent);
            band_->setGeometry(0, 0, width, bandHeight);
        }
    }

    QWidget window;
    // The parent of the view under test.
    QWidget* content() const { return content_; }
    // Puts `view`, a child of content(), at the placement's row, `width` by `height` points.
    static void place(QWidget* view, int width, int height) { view->setGeometry(0, CONTENT_ROW, width, height); }
    // Scrolls the content so that the placement's row lands `top` points below the viewport's top.
    void scrollTo(int top) const { content_->move(0, top - CONTENT_ROW); }
    // Takes the band away (none was asked for: nothing).
    void uncover() const {
        if (band_) band_->hide();
    }

private:
    static constexpr int CONTENT_ROW = 1000;
    QWidget* content_ = nullptr;
    QWidget* band_ = nullptr;
};

}  // namespace velmar::ui::testing
