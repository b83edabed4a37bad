#pragma once
// The Guided workspace's "Listen and compare" card: the song waveform (the rendered master's while
// it plays, else the source's) with the listening-note markers, and at its foot the playback bar
// in its embedded form; the passage set on the player is marked on the waveform, and while the
// passage editor is open its overlay and bar take the place of the markers. Clicking or dragging the waveform seeks unless no song is open, the model
// is busy or the passage editor is open. Main thread only.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::main {
class AppModelListeningNoteMarkers;
class AuditionRegionHighlight;
class ListeningNoteMarkers;
class PassageEditorBar;
class PassageSelectionOverlay;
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

    // The main window shows a pinned copy of the bar: the embedded one stays drawn and laid out
    // but leaves accessibility to the copy. The main window sets it through the dynamic property
    // "playbackPinned" too.
    void setPlaybackPinned(bool pinned);
    bool playbackPinned() const { return pinned_; }

    // The waveform ignores the pointer: no song, analysis, first processing, stem summing or a
    // repair preview.
    bool disabled() const;
    viz::WaveformView* waveform() const { return waveform_; }
    main::ListeningNoteMarkers* markers() const { return markers_; }
    main::AuditionRegionHighlight* passageHighlight() const { return highlight_; }
    main::PassageSelectionOverlay* passageOverlay() const { return overlay_; }
    main::PassageEditorBar* passageEditorBar() const { return editorBar_; }
    GuidedPlaybackBar* playbackBar() const { return bar_; }
    // The embedded bar's bottom edge in this view's coordinates.
    int playbackBarBottom() const;

    void refresh();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The card: the well's fill, the accent glow from the top right and the border.
    void paintCard(QPainter& painter) const;
    struct GroundKey {
        QSize card;
        QRect area;
        qreal ratio = 0.0;
        QRgb well = 0, glow = 0, stroke = 0, hairline = 0;
        bool operator==(const GroundKey&) const = default;
    };
    struct KeptGround {
        std::optional<GroundKey> key;
        QImage picture;
    };
    // The card under `widget` (a descendant wholly on the card's opaque well), at its size: what
    // the waveform's playhead layer and the live readout lay under themselves to paint opaquely.
    // Drawn again only when the card, the widget's place or the colours change.
    QImage groundUnder(const QWidget* widget, KeptGround& kept) const;

    document::AppModel& model_;
    std::unique_ptr<viz::EnginePlayerReadings> readings_;
    main::AppModelListeningNoteMarkers* markersModel_ = nullptr;
    QWidget* waveformRow_ = nullptr;
    viz::WaveformView* waveform_ = nullptr;
    main::ListeningNoteMarkers* markers_ = nullptr;
    main::AuditionRegionHighlight* highlight_ = nullptr;
    main::PassageSelectionOverlay* overlay_ = nullptr;
    main::PassageEditorBar* editorBar_ = nullptr;
    GuidedPlaybackBar* bar_ = nullptr;
    bool pinned_ = false;
    KeptGround waveformGround_;
    KeptGround readoutGround_;
};

}  // namespace velmar::ui::guided
