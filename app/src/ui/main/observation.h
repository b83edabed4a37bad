#pragma once
// Narrow refresh scopes inside the main window. An island builds its content from a closure and
// re-evaluates only itself when a change it watches arrives: every change of one event-loop turn
// causes one re-evaluation on the next turn, so the large view around it never refreshes for it.
// `PlayerLive` gives content that follows the live player (the playhead) the same private scope.
// `PlaybackVisibleWorkObserver` is an invisible, zero-size part of the main screen that calls its
// `sync` each time playback starts or stops (not when it is first shown). Main thread only.
#include <QWidget>

#include <functional>
#include <memory>

#include "ui/main/refresher.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::playback {
class RealtimeEngine;
}

namespace velmar::ui::main {

class ObservationIsland : public QWidget {
    Q_OBJECT
public:
    explicit ObservationIsland(std::function<QWidget*()> content, QWidget* parent = nullptr);
    ~ObservationIsland() override;

    // Re-evaluates the content on the next turn (once for any number of calls in one turn).
    void invalidate();
    // Watches a change signal of `sender`.
    template <class Sender, class Signal>
    void watch(const Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { invalidate(); });
    }
    QWidget* content() const { return content_; }
    // How often the content closure ran (the first build included).
    int evaluations() const { return evaluations_; }

private:
    void evaluate();
    std::function<QWidget*()> build_;
    QWidget* content_ = nullptr;
    int evaluations_ = 0;
    std::unique_ptr<Refresher> refresher_;
};

class PlayerLive final : public ObservationIsland {
    Q_OBJECT
public:
    PlayerLive(playback::RealtimeEngine& player, std::function<QWidget*(playback::RealtimeEngine&)> content,
               QWidget* parent = nullptr);
    playback::RealtimeEngine& player() const { return player_; }

private:
    playback::RealtimeEngine& player_;
};

class PlaybackVisibleWorkObserver final : public QWidget {
    Q_OBJECT
public:
    PlaybackVisibleWorkObserver(document::AppModel& model, std::function<void()> sync, QWidget* parent = nullptr);
};

}  // namespace velmar::ui::main
