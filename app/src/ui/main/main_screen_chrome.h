#pragma once
// The main screen's frame until the full screen arrives: the header along the top (on its bar
// with the bottom hairline), the file badge over the space the waveform card takes, and the
// status bar along the bottom, all bound to the model. It covers the page it is laid on.
// Main thread only.
#include <QWidget>

#include "ui/main/window_chrome_binding.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::main {

class ContentController;

class MainScreenChrome final : public QWidget {
    Q_OBJECT
public:
    // The model and the controller must outlive the chrome.
    MainScreenChrome(document::AppModel& model, ContentController& controller, WindowChromeHooks hooks,
                     QWidget* parent = nullptr);

    WindowHeader* header() const { return header_; }
    StatusBar* statusBar() const { return statusBar_; }
    FileBadge* fileBadge() const { return badge_; }
    // Where the waveform card and the consoles go.
    QWidget* cardArea() const { return cardArea_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    AppModelWindowHeader* headerModel_ = nullptr;
    AppModelStatusBar* statusModel_ = nullptr;
    WindowHeader* header_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    FileBadge* badge_ = nullptr;
    QWidget* cardArea_ = nullptr;
};

}  // namespace velmar::ui::main
