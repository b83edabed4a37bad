#include "ui/main/observation.h"

#include <QVBoxLayout>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"

namespace velmar::ui::main {

ObservationIsland::ObservationIsland(std::function<QWidget*()> content, QWidget* parent)
    : QWidget(parent), build_(std::move(content)), refresher_(std::make_unique<Refresher>([this] { evaluate(); })) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    evaluate();
}

ObservationIsland::~ObservationIsland() = default;

void ObservationIsland::invalidate() { refresher_->request(); }

void ObservationIsland::evaluate() {
    ++evaluations_;
    QWidget* next = build_ ? build_() : nullptr;
    if (next == content_) return;
    if (content_ != nullptr) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = next;
    if (content_ != nullptr) layout()->addWidget(content_);
}

PlayerLive::PlayerLive(playback::RealtimeEngine& player, std::function<QWidget*(playback::RealtimeEngine&)> content,
                       QWidget* parent)
    : ObservationIsland([&player, content = std::move(content)] { return content ? content(player) : nullptr; },
                        parent),
      player_(player) {}

PlaybackVisibleWorkObserver::PlaybackVisibleWorkObserver(document::AppModel& model, std::function<void()> sync,
                                                         QWidget* parent)
    : QWidget(parent) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    // Hidden from accessibility: an invisible helper, not a control.
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&model.realtimePlayer(), &playback::RealtimeEngine::isPlayingChanged, this, [sync = std::move(sync)] {
        if (sync) sync();
    });
}

}  // namespace velmar::ui::main
