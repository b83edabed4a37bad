#pragma once
// The main screen's frame until the full screen arrives: the header along the top (on its bar
// with the bottom hairline), the waveform card and the Studio listening console in the space
// between (scrolling when the window is short), and the status bar along the bottom, all bound
// to the model. It covers the page it is laid on.
// Main thread only.
#include <QWidget>

#include <memory>

#include "ui/main/window_chrome_binding.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::main {

class AppModelWaveformCard;
class ContentController;
class Refresher;
class StudioListeningConsole;
class WaveformCard;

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
    // The waveform card and the Studio listening console, built when the screen is first shown
    // (null before). The card steps aside while the console carries the compact waveform.
    WaveformCard* waveformCard() const { return card_; }
    StudioListeningConsole* listeningConsole() const { return console_; }
    AppModelWaveformCard* cardModel() const { return cardModel_; }
    void buildListening();
    // Applies pending changes of the card and the console now.
    void flush();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    document::AppModel& model_;
    AppModelWindowHeader* headerModel_ = nullptr;
    AppModelStatusBar* statusModel_ = nullptr;
    WindowHeader* header_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    FileBadge* badge_ = nullptr;
    QWidget* cardArea_ = nullptr;
    ContentController& controller_;
    WindowChromeHooks hooks_;
    AppModelWaveformCard* cardModel_ = nullptr;
    WaveformCard* card_ = nullptr;
    StudioListeningConsole* console_ = nullptr;
    std::shared_ptr<Refresher> placeRefresher_;
};

}  // namespace velmar::ui::main
