#pragma once
// The header and the status bar bound to the application model: the document's and the live
// engine's values, forwarded change signals, and the window's own operations (Quick Find, Help,
// Review, export options through the root's controller; open, save and the appearance
// preference through the application's hooks). The model and the controller must outlive both.
// Main thread only.
#include <functional>

#include "ui/main/status_bar.h"
#include "ui/main/window_header.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::playback {
class EngineOutputDevices;
}

namespace velmar::ui::main {

class ContentController;

// What only the application provides; each may be empty (nothing happens, the appearance reads Dark).
struct WindowChromeHooks {
    std::function<void()> openAudio;
    std::function<void()> saveSession;
    std::function<AppearanceChoice()> appearance;
    std::function<void(AppearanceChoice)> setAppearance;
    // The output devices the listening controls offer (none: no picker), read when the main
    // screen is first shown.
    std::function<playback::EngineOutputDevices*()> outputDevices;
};

class AppModelWindowHeader final : public WindowHeaderModel {
    Q_OBJECT
public:
    AppModelWindowHeader(document::AppModel& model, ContentController& controller, WindowChromeHooks hooks,
                         QObject* parent = nullptr);

    bool hasInput() const override;
    QString fileName() const override;
    QString documentBaseName() const override;
    bool isStemSession() const override;
    bool hasSessionURL() const override;
    bool isSessionDirty() const override;
    bool isExporting() const override;
    bool studioWorkspaceVisible() const override;
    AppearanceChoice appearance() const override;
    void setAppearance(AppearanceChoice choice) override;
    void renameStemSession(const QString& draft) override;
    void openAudio() override;
    void saveSession() override;
    void showQuickFind() override;
    void presentHelp() override;
    void presentReview() override;
    void showExportOptions() override;

private:
    document::AppModel& model_;
    ContentController& controller_;
    WindowChromeHooks hooks_;
};

class AppModelStatusBar final : public StatusBarModel {
    Q_OBJECT
public:
    explicit AppModelStatusBar(document::AppModel& model, QObject* parent = nullptr);

    std::optional<QString> errorMessage() const override;
    std::optional<QString> liveEngineError() const override;
    std::optional<QString> exportQualityWarning() const override;
    bool hasActivityToast() const override;
    bool isWorking() const override;
    QString status() const override;
    bool hasInput() const override;
    std::optional<SongFormat> format() const override;
    bool playingReference() const override;
    bool playingMastered() const override;
    bool masteredReady() const override;
    bool hasRenderedMaster() const override;

private:
    document::AppModel& model_;
};

}  // namespace velmar::ui::main
