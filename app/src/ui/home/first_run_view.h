#pragma once
// The introduction a new user sees once: four pages of a symbol, a title and a paragraph, walked
// through with "Next" ("Get Started" on the last page, also Return) and ended at any page with
// "Skip" (also Escape). It stores nothing: `onFinish` runs when it ends, and the window that shows
// it records that. There is no way back to an earlier page.
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "ui/kit/motion.h"

namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
}  // namespace velmar::ui::kit

namespace velmar::ui::home {

class FirstRunView final : public QWidget {
    Q_OBJECT
public:
    struct Page {
        const char* icon;
        const char* title;
        const char* body;
    };
    static const std::array<Page, 4>& pages();
    static constexpr int WIDTH = 520;
    static constexpr int HEIGHT = 420;

    explicit FirstRunView(std::function<void()> onFinish, QWidget* parent = nullptr);

    int step() const { return step_; }
    // "Next", or "Get Started" on the last page: the next page, or the end.
    void advance();
    void skip();
    kit::VelmarChip* skipChip() const { return skip_; }
    kit::VelmarChip* primaryChip() const { return primary_; }
    kit::TextLabel* titleLabel() const { return title_; }
    kit::TextLabel* bodyLabel() const { return body_; }
    // The width of each page's capsule in the indicator as drawn now.
    double capsuleWidth(int page) const;
    // The motion the last page change played.
    const kit::MotionToken& lastPageMotion() const { return pageMotion_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPage();
    std::function<void()> onFinish_;
    int step_ = 0;
    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* body_ = nullptr;
    kit::VelmarChip* skip_ = nullptr;
    kit::VelmarChip* primary_ = nullptr;
    QWidget* icon_ = nullptr;
    QWidget* indicator_ = nullptr;
    // The indicator's position between pages (the wide capsule glides) and the page's fade-in.
    kit::Animator indicatorPosition_;
    kit::Animator pageOpacity_;
    kit::MotionToken pageMotion_ = kit::Motion::soft;
};

}  // namespace velmar::ui::home
