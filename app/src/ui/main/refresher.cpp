#include "ui/main/refresher.h"

#include "ui/kit/motion.h"

namespace velmar::ui::main {

Refresher::Refresher(std::function<void()> refresh) : refresh_(std::move(refresh)) {}

Refresher::~Refresher() {
    if (pending_ != 0) kit::uiScheduler().cancel(pending_);
}

void Refresher::request() {
    if (pending_ != 0) return;
    pending_ = kit::uiScheduler().schedule(0.0, [this] { run(); });
}

void Refresher::flush() {
    if (pending_ == 0) return;
    kit::uiScheduler().cancel(pending_);
    run();
}

void Refresher::run() {
    pending_ = 0;
    refresh_();
}

}  // namespace velmar::ui::main
