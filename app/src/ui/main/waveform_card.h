#pragma once
// The waveform card: the band of the mastering screen that shows the song. A top strip (the file
// badge, or "LISTENING" in the compact layout; the output device, the input readout, the repair
// switch, the tools menu and the compact/expanded switch), the waveform canvas, the passage editor
// bar and repair overview (stand-ins), the repair listening console in the detached repair
// workspace, and the accessory panel (the detached-repair notice, the inline repair area, the
// fade and trim block). The card keeps no state: it is rebuilt from one read of its model per
// event-loop turn, and when the heard source changes it tells the model what the repair view needs.
// Main thread only.
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "ui/kit/buttons.h"
#include "ui/main/input_signal_mini.h"
#include "ui/main/waveform_canvas.h"

class QVBoxLayout;

namespace velmar::ui::kit {
class TextLabel;
class TipModifier;
}  // namespace velmar::ui::kit
namespace velmar::ui::viz {
class LoudnessReadings;
class PlayerReadings;
class RepairMinimapView;
}  // namespace velmar::ui::viz

namespace velmar::ui::main {

class DetachedToolNotice;
class FadeControls;
class FileBadge;
class ListeningNoteMarkersModel;
class Refresher;
class RepairListeningConsole;
class SourceComparisonModel;
class TransportModel;

// Everything the card and the listening consoles read.
struct WaveformCardInputs {
    WaveformCanvasInputs canvas;
    std::optional<QString> fileName;  // the badge's name; none while nothing is loaded
    bool hasToolStore = false;
    bool repairToolDetached = false;  // the repair tool is open in its own window
    bool repairPreviewRendering = false;
    bool exportCurrent = false;       // the last render matches the settings
    bool hasReport = false;           // a master render has been measured
    bool studioListeningDetails = false;
    bool processorFocused = false;
    double targetLUFS = -14.0;
    double ceilingDBTP = -1.0;
    InputSignalState inputSignal;
};

class WaveformCardModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual WaveformCardInputs inputs() const = 0;

    // The canvas' actions.
    virtual void openAudio() = 0;
    virtual void seek(double fraction) = 0;
    virtual void toggleChannelMute(model::OutputChannelMute side) = 0;
    virtual void checkpoint() = 0;
    virtual void editFade(kit::FadeEnvelopeOverlay::Handle handle, double value) = 0;
    virtual void zoomRepair(double factor, double pivot) = 0;
    virtual void panRepair(double windowFraction) = 0;
    // The repair overlays' writes (nothing by default, for cards without repair).
    virtual void setRepairSelection(double /*startSec*/, double /*endSec*/) {}
    virtual void seekRepair(double /*seconds*/) {}
    virtual void writeSpectralSelection(double /*startSec*/, double /*endSec*/, double /*lowHz*/, double /*highHz*/,
                                        double /*amount*/) {}
    // The minimap's window (fractions of the track).
    virtual void setRepairView(double /*start*/, double /*end*/) {}
    // The switches.
    virtual void setRepairMode(bool on) = 0;
    virtual void setCompactWaveformWorkspace(bool compact) = 0;
    virtual void setStudioListeningDetails(bool shown) = 0;
    // The heard source changed.
    virtual void refreshRepairZoomWave() = 0;
    virtual void stopRepairPreviewKeepingFile() = 0;
    // The detached-repair notice.
    virtual void showRepairWindow() = 0;
    virtual void returnRepairHere() = 0;

Q_SIGNALS:
    // Any input may have changed.
    void stateChanged();
};

// The controls the card and the consoles place, made by their owner (each may be empty: the
// place stays empty). Models and readings must outlive every view made from them.
struct ListeningParts {
    viz::PlayerReadings* readings = nullptr;
    TransportModel* transport = nullptr;
    SourceComparisonModel* comparison = nullptr;
    viz::LoudnessReadings* loudness = nullptr;
    ListeningNoteMarkersModel* noteMarkers = nullptr;
    std::function<QWidget*(QWidget*)> makeOutputPicker;
    std::function<QWidget*(QWidget*)> makeInputMini;
    std::function<QWidget*(QWidget*)> makeToolsMenu;
    std::function<FadeControls*(QWidget*)> makeFadeControls;
    // The passages: the transport row's chip, the canvas's passage layer, the editor's bar under
    // the waveform (stand-ins where left empty).
    std::function<QWidget*(QWidget*)> makePassagesButton;
    std::function<QWidget*(QWidget*)> makePassageLayer;
    std::function<QWidget*(QWidget*)> makePassageEditorBar;
    // The headphone pill of the source comparison row (the row's slot stays empty when left empty).
    std::function<QWidget*(QWidget*)> makeHeadphoneControl;
    // The repair tools panel shown in the repair area (a stand-in where left empty).
    std::function<QWidget*(QWidget*)> makeRepairPanel;
    // The repair view row laid across the waveform's top edge (none: the edge stays empty).
    std::function<QWidget*(QWidget*)> makeRepairToolbar;
};

// The canvas bound to a card model.
WaveformCanvasActions waveformCanvasActions(WaveformCardModel& model);

// The "Repair" pill: turns repair mode on or off; enabled only while the Mastered source is heard.
class RepairModeToggle final : public kit::KitButtonBase {
    Q_OBJECT
public:
    static const QString TIP;
    explicit RepairModeToggle(QWidget* parent = nullptr);
    void setState(bool repairMode, bool auditioningMastered);
    bool repairMode() const { return on_; }
    QString accessibleValue() const override { return on_ ? QStringLiteral("on") : QStringLiteral("off"); }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    bool on_ = false;
};

// "Edit waveform" / "Close editor": switches the stored compact waveform workspace.
class WaveformWorkspaceToggle final : public kit::KitButtonBase {
    Q_OBJECT
public:
    static const QString EXPAND_TIP;
    static const QString COMPACT_TIP;
    explicit WaveformWorkspaceToggle(QWidget* parent = nullptr);
    // `compact`: the layout in effect; `storedCompact`: the listener's choice (the tip follows it).
    void setState(bool compact, bool storedCompact, bool repairMode);
    QString text() const;
    QString symbol() const;
    QString tipText() const;
    QString accessibleValue() const override;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    bool compact_ = true;
    bool storedCompact_ = true;
    kit::TipModifier* tip_ = nullptr;
};

class WaveformCard final : public QWidget {
    Q_OBJECT
public:
    // The minimap's tip.
    static const QString MINIMAP_TIP;
    static const QString FADES_REASON;  // "Fade and trim are available on the Mastered source outside Repair."

    // The model and what `parts` refer to must outlive the card.
    WaveformCard(WaveformCardModel& model, ListeningParts parts, QWidget* parent = nullptr);
    ~WaveformCard() override;

    // Applies pending changes now.
    void flush();
    // A file drag is over the window: the border turns to the accent, 1.5 wide.
    void setDropTargeted(bool targeted);
    bool dropTargeted() const { return dropTargeted_; }

    // ---- What shows now ----
    QWidget* topStrip() const { return strip_; }
    kit::TextLabel* listeningLabel() const { return listening_; }
    FileBadge* fileBadge() const { return badge_; }
    QWidget* outputPicker() const { return picker_; }
    QWidget* inputMini() const { return inputMini_; }
    RepairModeToggle* repairToggle() const { return repairToggle_; }
    QWidget* toolsMenu() const { return tools_; }
    WaveformWorkspaceToggle* workspaceToggle() const { return workspaceToggle_; }
    WaveformCanvas* canvas() const { return canvas_; }
    QWidget* passageEditorBar() const { return passageBar_; }
    viz::RepairMinimapView* repairMinimap() const { return minimap_; }
    RepairListeningConsole* listeningConsole() const { return console_; }
    DetachedToolNotice* detachedNotice() const { return notice_; }
    QWidget* inlineRepairArea() const { return inlineRepair_; }
    // The repair tools panel in the repair area; null with the stand-in.
    QWidget* repairPanel() const { return repairPanel_; }
    kit::TextLabel* repairUnavailableText() const { return unavailable_; }
    FadeControls* fadeControls() const { return fades_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool dropTargeted_ = false;
    void refresh();

    WaveformCardModel& model_;
    ListeningParts parts_;
    std::unique_ptr<Refresher> refresher_;
    std::optional<model::PlaybackSource> lastSource_;
    QWidget* strip_ = nullptr;
    kit::TextLabel* listening_ = nullptr;
    FileBadge* badge_ = nullptr;
    QWidget* picker_ = nullptr;
    QWidget* inputMini_ = nullptr;
    RepairModeToggle* repairToggle_ = nullptr;
    QWidget* tools_ = nullptr;
    WaveformWorkspaceToggle* workspaceToggle_ = nullptr;
    WaveformCanvas* canvas_ = nullptr;
    QWidget* passageBar_ = nullptr;
    viz::RepairMinimapView* minimap_ = nullptr;
    RepairListeningConsole* console_ = nullptr;
    QWidget* noticeCard_ = nullptr;
    DetachedToolNotice* notice_ = nullptr;
    QWidget* inlineRepair_ = nullptr;
    QWidget* repairPanel_ = nullptr;
    kit::TextLabel* unavailable_ = nullptr;
    FadeControls* fades_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace velmar::ui::main
