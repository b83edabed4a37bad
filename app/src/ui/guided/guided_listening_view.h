#pragma once
// The Guided workspace's "Listen and compare" card: the song waveform (the rendered master's while
// it plays, else the source's) with the listening-note markers, and at its foot the playback bar
// in its embedded form. Clicking or dragging the waveform seeks unless no song is open, the model
// is busy or the passage editor is open. Main thread only.
#include <QPointer>
#include <QWidget>

#include <memory>

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::main {
class AppModelListeningNoteMarkers;
class ListeningNoteMarkers;
}  // namespace velmar::ui::main
namespace velmar::ui::tools {
class ToolWindowStore;
}
namespace velmar::ui::viz {
class EnginePlayerReadings;
class WaveformView;
}  // namespace velmar::ui::viz

namespace velmar::ui::guided {

class GuidedPlaybackBar;

class GuidedListeningView final : public QWidget {
    Q_OBJECT
public:
    // `playbackShortcut`: the embedded bar takes the Space key (false where the window's menu
    // already owns it). The model and the store (may be null) must outlive the view.
    GuidedListeningView(document::AppModel& model, tools::ToolWindowStore* toolWindows, bool playbackShortcut,
                        QWidget* parent = nullptr);
    ~GuidedListeningView() override;

    // The main window shows a pinned copy of the bar.
    void setPlaybackPinned(bool pinned) { pinned_ = pinned; }
    bool playbackPinned() const { return pinned_; }

    // The waveform ignores the pointer: no song, analysis, first processing, stem summing or a
    // repair preview.
    bool disabled() const;
    viz::WaveformView* waveform() const { return waveform_; }
    main::ListeningNoteMarkers* markers() const { return markers_; }
    GuidedPlaybackBar* playbackBar() const { return bar_; }
    // The embedded bar's bottom edge in this view's coordinates.
    int playbackBarBottom() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    document::AppModel& model_;
    std::unique_ptr<viz::EnginePlayerReadings> readings_;
    main::AppModelListeningNoteMarkers* markersModel_ = nullptr;
    QWidget* waveformRow_ = nullptr;
    viz::WaveformView* waveform_ = nullptr;
    main::ListeningNoteMarkers* markers_ = nullptr;
    GuidedPlaybackBar* bar_ = nullptr;
    bool pinned_ = false;
};

}  // namespace velmar::ui::guided
