#pragma once
// Opens and closes a box by its height along a motion token: opening shows the box at once and
// lets its height grow from nothing; closing keeps it (and what it holds) until it has shut, then
// hides it. With animations off it jumps; under reduce motion the token becomes the short fade.
// `onShut` runs once a close has finished (an owner that drops the box's contents then).
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/kit/motion.h"

namespace velmar::ui::kit {

class HeightReveal {
public:
    HeightReveal(QWidget* box, bool open, std::function<void()> onShut = {});
    HeightReveal(const HeightReveal&) = delete;
    HeightReveal& operator=(const HeightReveal&) = delete;
    ~HeightReveal();

    // Opens or closes along `token`; nothing when it is already headed there.
    void setOpen(bool open, const MotionToken& token);
    // Opens or closes at once.
    void jumpTo(bool open);
    bool open() const { return open_; }
    // 0 shut to 1 open (a spring may pass 1 on its way).
    double amount() const { return animator_->value(); }

private:
    void apply(double amount);
    QWidget* box_;
    bool open_;
    std::function<void()> onShut_;
    std::unique_ptr<Animator> animator_;
};

}  // namespace velmar::ui::kit
