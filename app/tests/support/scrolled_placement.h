#pragma once
// A view's place on a scrolled page, for tests of what a view does out of sight: a window whose
// viewport clips a tall content widget (as a scroll view's viewport does) and, when asked, an
// opaque band over the top of the viewport (as the pinned console lies over the workspace). A
// view made in content() and put there by place() lands `top` points below the viewport's top
// (negative: above it, scrolled away).
#include <QWidget>

#include <vector>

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

// Where a view `height` points high sits in a viewport `viewport` points high: its top `top` points
// below the viewport's top, under an opaque band `band` points high (the pinned section), or hidden;
// and whether any of it is then in sight.
struct Placement {
    const char* name;
    int top;
    int band;
    bool hidden;
    bool onScreen;
};

// The placements each side of every edge of sight: the viewport's bottom and top, the pinned band's
// lower edge, and hidden.
inline std::vector<Placement> placementsAroundTheEdges(int viewport, int height) {
    return {
        {"in the view", 100, 0, false, true},
        {"one row showing at the bottom", viewport - 1, 0, false, true},
        {"scrolled below the view", viewport, 0, false, false},
        {"one row showing at the top", -height + 1, 0, false, true},
        {"scrolled above the view", -height, 0, false, false},
        {"one row below the pinned band", 40, 40 + height - 1, false, true},
        {"under the pinned band", 40, 40 + height, false, false},
        {"hidden", 100, 0, true, false},
    };
}

}  // namespace velmar::ui::testing
