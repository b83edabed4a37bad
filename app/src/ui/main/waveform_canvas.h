#pragma once
// The waveform canvas: the one surface on which the song is drawn in the main window, a stack of
// sibling layers in a fixed order, each with its own pointer switch and painted opacity:
//   1. the base: the "nothing yet" placeholder, the waveform view, or the repair spectrogram
//      (with the spectral selection over it while that is on); 48 high in the compact layout,
//      else 200;
//   2. the audition passages (the looped passage's band, or the passage editor while it is
//      open) and the listening-note markers;
//   3. the fade and trim handles, and the repair region overlay;
//   4. the repair view's scroll zoom (the canvas itself takes the wheel while repair is active);
//   5. the repair toolbar along the top edge (a stand-in).
// What is shown comes from one pure rule (WaveformCanvasLayers) over the canvas' inputs, so the
// conditions are checked by numbers. The canvas keeps no state of its own: every action reads the
// model when it runs. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "model/processing/setting_enums.h"
#include "model/source/repair_spectrogram.h"
#include "playback/loading/waveform_peaks.h"
#include "ui/kit/fade_envelope_overlay.h"
#include "ui/viz/waveform_layout.h"

class QGraphicsOpacityEffect;

namespace velmar::ui::viz {
class PlayerReadings;
class RepairRegionOverlay;
class RepairSpectrogramView;
class SpectralSelectionOverlay;
class WaveformView;
}  // namespace velmar::ui::viz

namespace velmar::ui::main {

class ListeningNoteMarkers;
class ListeningNoteMarkersModel;

// Everything the canvas reads of the document, the live engine and the window.
struct WaveformCanvasInputs {
    playback::WaveformPeaks displayWave;   // the waveform on screen; empty while none
    bool hasInput = false;                 // a song is loaded (its peaks may still be read)
    bool auditioningMastered = true;
    bool repairMode = false;
    bool auditionEditorActive = false;
    bool repairShowSpectrogram = false;
    bool spectralSelection = false;
    double repairViewStart = 0.0;          // fractions of the song
    double repairViewEnd = 1.0;
    playback::WaveformPeaks repairZoomWave;
    bool repairPreviewActive = false;
    double repairPreviewProgress = 0.0;    // seconds
    std::optional<double> repairSelectionStart;  // seconds
    std::optional<double> repairSelectionEnd;
    std::optional<model::RepairSpectrogram> repairSpectrogram;  // of the visible window
    bool repairSpectrogramLoading = false;
    double spectralLow = 100.0;   // Hz, the Spectral Repair band
    double spectralHigh = 10000.0;
    double spectralAmount = 0.0;
    model::PlaybackSource playbackSource = model::PlaybackSource::original;
    double duration = 0.0;                 // seconds
    model::OutputChannelMute channelMute = model::OutputChannelMute::none;
    kit::FadeEnvelope fades;
    bool compact = true;                   // the compact layout is in effect
    bool storedCompact = true;             // the listener's stored choice
    bool studioWorkspaceVisible = false;
    bool detachedRepair = false;
    friend bool operator==(const WaveformCanvasInputs&, const WaveformCanvasInputs&) = default;
};

// What the canvas shows for a set of inputs.
struct WaveformCanvasLayers {
    static constexpr double COMPACT_HEIGHT = 48.0;
    static constexpr double FULL_HEIGHT = 200.0;
    static constexpr double OVERLAY_INSET = 40.0;
    static constexpr double ZOOM_EPSILON = 0.0001;
    // The repair toolbar's band across the top: 9 points down, one 28-point row high.
    static constexpr int TOOLBAR_TOP = 9;
    static constexpr int TOOLBAR_HEIGHT = 28;
    // Between the toolbar's band and the spectrogram card below it.
    static constexpr int SPECTROGRAM_GAP = 4;
    static const QString DROP_TEXT;         // "Drop an audio file or click to browse"
    static const QString READING_TEXT;      // "Reading waveform…"
    static const QString TOOLBAR_REASON;    // "Switch to Mastered to use Repair on the working source."

    enum class Base { placeholder, spectrogram, waveform };

    Base base = Base::placeholder;
    QString placeholderText;
    double height = COMPACT_HEIGHT;
    bool repairActive = false;
    bool zoomed = false;
    bool fadesEditable = false;
    double overlayInset = 0.0;  // trailing, for the overlays; follows the picture as drawn
    // The spectrogram card's top: below the toolbar in the full layout, so the toolbar covers
    // none of its frequency labels; the compact lane has no room to spare and keeps 0.
    int spectrogramTop = 0;

    // Layer 2: passages and notes.
    bool passagesShown = false;
    bool passageEditorShown = false;  // the selection editor instead of the highlight
    bool notesTakeInput = false;
    // Layer 3: the two editors.
    double fadeOpacity = 0.0;
    bool fadeInput = false;
    double repairRegionOpacity = 0.0;
    bool repairRegionInput = false;
    bool spectralSelectionShown = false;  // over the spectrogram, taking the drags
    // Layer 4 and 5.
    bool scrollZoom = false;
    double toolbarOpacity = 0.0;
    bool toolbarInput = false;
    std::optional<QString> toolbarDisabledReason;

    // The waveform view's arguments (meaningful for Base::waveform).
    viz::WaveformSamples samples;
    std::optional<viz::WaveformWindow> window;
    std::optional<double> previewSeconds;
    bool stereoLayout = false;
    bool seekEnabled = false;
    double unplayedOpacity = 0.24;
    bool illuminated = false;
    bool timeline = false;
    bool channelBadges = false;  // the L/R badges toggle the mute

    static WaveformCanvasLayers of(const WaveformCanvasInputs& in);
    // Either channel has a peak.
    static bool hasPeaks(const playback::WaveformPeaks& peaks);
};

// The repair view's wheel: Ctrl (or Alt) with a vertical turn zooms around the pointer, a mostly
// sideways turn pans; everything else passes through. A mouse wheel turns 120 units a notch.
struct WaveformScrollZoom {
    struct Action {
        enum class Kind { none, zoom, pan } kind = Kind::none;
        double value = 0.0;  // the zoom factor, or the pan as a fraction of the visible window
        double pivot = 0.0;  // the pointer's x as a fraction of the width (zoom only)
    };
    // `precise`: a touchpad's pixel deltas (else notches of 120 units).
    static Action of(double deltaX, double deltaY, bool precise, bool zoomModifier, double x, double width);
};

// The wheel rule laid over another view (the repair minimap) as an event filter: a zoom or pan
// turn is consumed, every other event (clicks, drags, hovers, plain vertical turns) passes.
class RepairScrollCatcher final : public QObject {
    Q_OBJECT
public:
    RepairScrollCatcher(std::function<bool()> active, std::function<void(double, double)> zoom,
                        std::function<void(double)> pan, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> active_;
    std::function<void(double, double)> zoom_;
    std::function<void(double)> pan_;
};

// What the canvas does; each action reads the model at the moment it runs.
struct WaveformCanvasActions {
    std::function<void()> openAudio;
    std::function<void(double)> seek;  // a fraction of the song
    std::function<void(model::OutputChannelMute)> toggleChannelMute;
    std::function<void()> checkpoint;
    std::function<void(kit::FadeEnvelopeOverlay::Handle, double)> editFade;
    std::function<void(double, double)> zoomRepair;  // factor, pivot
    std::function<void(double)> panRepair;           // fraction of the visible window
    std::function<void(double, double)> setRepairSelection;  // start, end (seconds)
    std::function<void(double)> seekRepair;                  // seconds, from a click on the region overlay
    // The spectral selection's drag: start, end (seconds), low, high (Hz), amount.
    std::function<void(double, double, double, double, double)> writeSpectralSelection;
    // Read again at every wheel event: repair is on and the Mastered source is heard.
    std::function<bool()> repairZoomActive;
};

// A layer standing for a view another subsystem provides: it paints nothing and keeps its switches
// for the view that replaces it. Having no shapes, it lets every pointer event through to the
// layers below, whatever its input switch says.
class WaveformOverlayStandIn final : public QWidget {
    Q_OBJECT
public:
    explicit WaveformOverlayStandIn(const QString& name, QWidget* parent = nullptr);
    void setTakesInput(bool takes);
    bool takesInput() const { return takesInput_; }
    void setPaintedOpacity(double opacity);
    // The view that fills the layer (owned by the layer); with one, the layer takes the pointer
    // while its input switch is on.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    double paintedOpacity() const { return opacity_; }

private:
    void resizeEvent(QResizeEvent* event) override;
    void follow();
    double opacity_ = 1.0;
    bool takesInput_ = false;
    QWidget* content_ = nullptr;
};

// The passage layer: holds the passage view the card hands in (the looped passage's band and
// the editor's overlay), filling the layer. It takes the pointer only while the editor is shown;
// otherwise every event reaches the layers below. While its view says it draws nothing (the
// SHOWS_NOTHING property set true on the view: no passage marked and the editor closed) the layer
// is hidden: shown, it and its view got a paint event under every strip the playhead repaints,
// thirty times a second, for nothing.
class WaveformPassageLayer final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* SHOWS_NOTHING = "passageLayerShowsNothing";

    explicit WaveformPassageLayer(QWidget* parent = nullptr);
    // The view shown (owned by the layer; null: none).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Whether the canvas shows passages at all; the layer shows when it does and its view draws.
    void setShown(bool shown);
    bool shown() const { return shown_; }
    void setTakesInput(bool takes);
    bool takesInput() const { return takesInput_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* content_ = nullptr;
    bool shown_ = true;
    bool takesInput_ = false;
};

class WaveformCanvas final : public QWidget {
    Q_OBJECT
public:
    // `readings` (not owned, may be null) drive the playhead; they must outlive the canvas.
    WaveformCanvas(viz::PlayerReadings* readings, WaveformCanvasActions actions, QWidget* parent = nullptr);

    void setInputs(const WaveformCanvasInputs& inputs);
    // What the note markers read (null: none are drawn); it must outlive the canvas.
    void setNoteMarkersModel(ListeningNoteMarkersModel* model);
    // What the passage layer shows (the looped passage's band and the editor's overlay), filling
    // the layer; it takes the pointer only while the passage editor is shown. Owned by the canvas.
    void setPassageLayerContent(QWidget* content);
    // The repair view row in the toolbar layer along the top edge. Owned by the canvas.
    void setRepairToolbarContent(QWidget* content) { toolbar_->setContent(content); }
    const WaveformCanvasInputs& inputs() const { return inputs_; }
    const WaveformCanvasLayers& layers() const { return layers_; }

    // ---- The layers, back to front ----
    QWidget* placeholder() const { return placeholder_; }
    viz::WaveformView* waveformView() const { return view_; }
    viz::RepairSpectrogramView* spectrogram() const { return spectrogram_; }
    viz::SpectralSelectionOverlay* spectralSelection() const { return spectral_; }
    WaveformPassageLayer* passageLayer() const { return passages_; }
    ListeningNoteMarkers* notesLayer() const { return notes_; }
    kit::FadeEnvelopeOverlay* fadeOverlay() const { return fades_; }
    viz::RepairRegionOverlay* repairRegionLayer() const { return repairRegion_; }
    WaveformOverlayStandIn* repairToolbar() const { return toolbar_; }
    // The fade layer's painted opacity (0 hidden).
    double fadeOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The fade layer's own area (not its handles) passes the pointer to the waveform below.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
    void placeLayers();

    viz::PlayerReadings* readings_;
    WaveformCanvasActions actions_;
    WaveformCanvasInputs inputs_;
    WaveformCanvasLayers layers_;
    bool applied_ = false;

    QWidget* placeholder_ = nullptr;
    viz::WaveformView* view_ = nullptr;
    viz::RepairSpectrogramView* spectrogram_ = nullptr;
    viz::SpectralSelectionOverlay* spectral_ = nullptr;
    WaveformPassageLayer* passages_ = nullptr;
    ListeningNoteMarkers* notes_ = nullptr;
    kit::FadeEnvelopeOverlay* fades_ = nullptr;
    QGraphicsOpacityEffect* fadeEffect_ = nullptr;
    viz::RepairRegionOverlay* repairRegion_ = nullptr;
    WaveformOverlayStandIn* toolbar_ = nullptr;
    QPointer<QWidget> pointerTarget_;  // where a press on the fade layer went
};

}  // namespace velmar::ui::main
