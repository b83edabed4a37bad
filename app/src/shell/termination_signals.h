#pragma once
// SIGTERM and SIGHUP (the desktop session ending, the terminal closed) handed to the main loop:
// the handler only writes a byte to a pipe, and a socket notifier on the main thread reads it and
// calls back there, where the program can end as Quit does. Without this the default action ends
// the program at once: engine children orphaned, temporary files left, unsaved work lost.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velmar::shell {

class TerminationSignals final : public QObject {
public:
    // Installs the handlers; `onSignal` runs on this object's thread, once per signal received.
    // Only one instance may exist at a time.
    explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    // Puts the default actions back.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readSignals();

    std::function<void(int)> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace velmar::shell
