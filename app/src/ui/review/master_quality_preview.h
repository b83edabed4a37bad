#pragma once
// The export-quality preview: the current master rendered by the engine exactly as the export's
// final render asks (the export rate, no loudness override, no stems folder) into
// "velmar_quality_<UUID>.wav" in the private temporary folder, and played through the monitored
// player so the listener's headphone monitoring and output device apply. A preview that no
// longer matches the settings or the export rate is never played; the next render, leaving the
// page, another audition or a new song deletes its file. `QualityPreviewController` holds the
// state and the operations; `MasterQualityPreview` is the page over it. Main thread only, except
// the engine call.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "ui/tools/tool_window.h"

class QLabel;
class QSlider;
class QTimer;

namespace velmar::bridge {
class RenderProcessHandle;
}
namespace velmar::document {
class AppModel;
}
namespace velmar::playback {
class MonitoredAudioPlayer;
}
namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::tools {
class ToolWindowStore;
}

namespace velmar::ui::review {

class QualityPreviewController final : public QObject {
    Q_OBJECT
public:
    QualityPreviewController(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                             std::optional<tools::ToolWindow> detachedTool, QObject* parent = nullptr);
    ~QualityPreviewController() override;

    // A fresh render: the current preview ends first; nothing more while the model works or
    // exports, without a song or without an engine.
    void render();
    // Ends everything and deletes the preview file.
    void stop();
    // Abandons a running attempt and pauses, but keeps, the current preview.
    void invalidatePlayback();
    // Play/Pause; a stale preview renders again instead of playing.
    void togglePlayback();
    void seek(double seconds);
    // The page's hooks: showing (stop handler, hand-over taken) and hiding (hand-over when the
    // Review tool is being detached, then stop).
    void appeared();
    void disappeared();

    bool running() const { return running_; }
    bool preparingMonitoring() const { return preparingMonitoring_; }
    bool hasPlayer() const { return player_ != nullptr; }
    bool isPlaying() const;
    double position() const;
    double duration() const;
    const std::optional<std::string>& error() const { return error_; }
    const std::optional<std::string>& output() const { return output_; }
    bool isStale() const;
    int renderedRate() const { return renderedRate_; }
    // The output rate the running or last render asked the engine for (0: the source rate).
    std::optional<int> requestedRate() const { return requestedRate_; }

Q_SIGNALS:
    void changed();

private:
    void release();
    void pausePlayer();
    bool currentFor(uint64_t token, uint64_t session, const std::optional<std::string>& fingerprint, int rate) const;
    void renderFinished(uint64_t token, uint64_t session, std::optional<std::string> fingerprint, int rate,
                        std::string file, std::exception_ptr error);
    void makePlayer(const std::string& file, std::function<void(std::unique_ptr<playback::MonitoredAudioPlayer>,
                                                                std::optional<std::string>)> done);
    void attachCallbacks(playback::MonitoredAudioPlayer& player, uint64_t token);
    void startPlayer();
    void restore(const std::string& file, std::optional<std::string> fingerprint, int rate, double position);
    void settingsMayHaveChanged();

    document::AppModel& model_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    std::optional<tools::ToolWindow> detachedTool_;
    std::unique_ptr<playback::MonitoredAudioPlayer> player_;
    std::shared_ptr<bridge::RenderProcessHandle> handle_;
    std::shared_ptr<std::stop_source> stopSource_;
    std::optional<std::string> output_;
    bool running_ = false;
    bool preparingMonitoring_ = false;
    std::optional<std::string> error_;
    uint64_t generation_ = 1;
    std::optional<std::string> renderedFingerprint_;
    int renderedRate_ = 0;
    std::optional<int> requestedRate_;
    std::optional<std::string> lastFingerprint_;
    int lastRate_ = 0;
    uint64_t lastSession_ = 0;
};

class MasterQualityPreview final : public QWidget {
    Q_OBJECT
public:
    MasterQualityPreview(document::AppModel& model, tools::ToolWindowStore* toolWindows,
                         std::optional<tools::ToolWindow> detachedTool, QString closeTitle,
                         std::function<void()> onClose, QWidget* parent = nullptr);
    ~MasterQualityPreview() override;

    QualityPreviewController& controller() { return *controller_; }
    // What the page shows (for checks): the action area's state words and buttons.
    QString actionText() const;
    QString timeLabel() const;
    QString playTitle() const;
    bool renderAndPlayEnabled() const;
    bool renderAgainEnabled() const;
    bool showsStaleLabel() const;
    QString errorText() const;
    // Whether the transport follows the player on its 0.1 s clock (only while on screen).
    bool transportTicking() const;
    void close();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshTransport();

    document::AppModel& model_;
    std::unique_ptr<QualityPreviewController> controller_;
    std::function<void()> onClose_;
    QWidget* stale_ = nullptr;
    QWidget* progressRow_ = nullptr;
    kit::TextLabel* progressText_ = nullptr;
    QWidget* transport_ = nullptr;
    QSlider* slider_ = nullptr;
    class QAbstractButton* play_ = nullptr;
    class QAbstractButton* renderAgain_ = nullptr;
    class QAbstractButton* renderAndPlay_ = nullptr;
    kit::TextLabel* time_ = nullptr;
    kit::TextLabel* error_ = nullptr;
    QTimer* clock_ = nullptr;
    bool shown_ = false;
    // Between a show and a hide event, spontaneous ones (a window minimised) included.
    bool onScreen_ = false;
};

}  // namespace velmar::ui::review
