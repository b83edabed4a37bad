#pragma once
// The draggable node of one tonal EQ band (a bell or a shelf) on the Tone plot: a press selects the
// band and takes the host's checkpoint, a drag moves frequency and gain (or, begun with Alt or Ctrl
// held, the width), a double-click resets the band, the context menu offers reset (confirmed),
// per-band scope and bypass, and the tooltip explains it all. Every change goes straight into the
// band through its binding, after `onBeginEdit`, so one drag or one menu choice is one undo step.
//
// The widget is the node's hit area only; the plot's overlay paints the node (halo, ring, disc,
// dot, caption, scope badge) through paintNode, so a node's picture is never clipped by its
// neighbours' hit areas. Main thread only.
#include <QMessageBox>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/processing/eq_band.h"
#include "ui/kit/frame_pace.h"

class QMenu;
class QPainter;

namespace velmar::ui::kit {
class Animator;
}

namespace velmar::ui::tone {

// The drag in progress on the plot, shared by all nodes of one plot.
struct EQDragState {
    std::string id;          // the dragged band
    double startGain = 0.0;  // the band's values when the drag began
    double startFreq = 0.0;
    double startQ = 0.0;
    bool adjustingWidth = false;  // the drag changes Q
    bool operator==(const EQDragState&) const = default;
};

class BandHandle final : public QWidget {
    Q_OBJECT
public:
    // The band this node edits (read on every use, written on every change).
    struct Binding {
        std::function<model::EQBandParam()> get;
        std::function<void(const model::EQBandParam&)> set;
    };
    // The plot's drag state.
    struct DragBinding {
        std::function<std::optional<EQDragState>()> get;
        std::function<void(std::optional<EQDragState>)> set;
    };
    struct Inputs {
        QSizeF size;               // the whole plot view
        bool showsScope = false;   // the EQ's scope is per band
        double plotRange = 12.0;   // the plot's half range in dB
        bool isSelected = false;
        double chromeTop = 0.0;    // 0 or less: 18
        std::function<void(const std::string&)> onSelect;
        std::function<void()> onBeginEdit;
    };

    static constexpr double NODE_SIZE = 21.0, ACTIVE_NODE_SIZE = 27.0;
    static constexpr double BYPASSED_OPACITY = 0.36;

    BandHandle(Binding band, DragBinding dragging, QWidget* parent = nullptr);
    ~BandHandle() override;

    // Moves the hit area to the band's point and refreshes the tooltip.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    model::EQBandParam band() const { return band_.get(); }
    // A drag is in progress and it is this band's.
    bool active() const;
    // The band's point: x of its frequency, y of its stored gain in the plot's range.
    double bx() const;
    double by() const;
    double nodeSize() const { return active() ? ACTIVE_NODE_SIZE : NODE_SIZE; }
    // How far the node's picture has grown towards its active look (0 idle, 1 active), eased
    // with the micro motion whenever `active` changes.
    double activeAmount() const;
    // Full for an enabled band, BYPASSED_OPACITY for a bypassed one.
    double nodeOpacity() const;

    QString bandTooltip() const;
    // The factory frequency, gain 0 and enabled state for a factory id (gain 0 only for any
    // other id), Q cleared; type, placement, scope, routing and phase kept. No checkpoint.
    void resetBand();
    // "%.1f kHz" from 1000 Hz up, else "%.0f Hz".
    static QString fmtFreq(double hz);
    // The node's caption: the label, while this node is width-dragged followed by " · Q " and
    // the effective Q.
    QString caption() const;

    // "Reset Band"; with a per-band scope the three scope items; "Bypass Band" or "Turn On Band".
    QMenu* buildContextMenu(QWidget* parent);
    // Opens the reset confirmation ("Reset Band" resets after the checkpoint, "Cancel" nothing).
    void openResetConfirmation();
    bool showingResetConfirmation() const { return !resetAlert_.isNull(); }
    QMessageBox* resetConfirmation() const { return resetAlert_; }

    // Paints the node centred on (bx, by) in the coordinates of the plot view (an unscaled
    // painter), from a picture kept until the node's look or its place within a pixel changes.
    void paintNode(QPainter& painter) const;
    // Where paintNode paints now, in the plot view's coordinates: the plot repaints this much
    // when the node moves or changes its look. Kept from one change of the inputs, the band
    // (through this node), the drag or the growth to the next: a host that changes the band
    // by other means hands the node its inputs again, as the plot does.
    QRectF nodeArea() const;
    // How many times the node's picture was drawn (the tests' count of redraws).
    int nodePictureDraws() const;

    // The lowest and highest frequency a drag gives each type, Hz.
    static double lowestFrequency(model::EQBandType type);
    static double highestFrequency(model::EQBandType type);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void beginEdit() const;
    // The band's and the drag's writes, each dropping the kept box.
    void setBand(const model::EQBandParam& band);
    void setDrag(std::optional<EQDragState> drag);
    void dragTo(QPointF translation);
    void place();
    struct NodeLook;
    NodeLook look() const;
    // From the look's caption, growth and scope badge alone.
    QRect nodeBox(const NodeLook& look) const;
    QString captionOf(const model::EQBandParam& band) const;
    void paintNodeAt(QPainter& painter, QPointF centre) const;

    struct Kept;
    const Kept& kept() const;
    // The kept picture and look (the look none until asked for again).
    struct NodePicture;
    std::unique_ptr<NodePicture> picture_;
    Binding band_;
    DragBinding dragging_;
    Inputs inputs_;
    bool pressed_ = false;
    QPointF pressAt_;  // global position of the press
    // The pointer's latest travel from the press: a drag reports far more often than a frame, and
    // each step written to the band refreshes the plot, the band editor and the document, so the
    // steps are written once a frame, the last one always.
    QPointF dragTranslation_;
    kit::FramePace dragPace_{[this] { dragTo(dragTranslation_); }};
    QPointer<QMessageBox> resetAlert_;
    std::unique_ptr<kit::Animator> grow_;
    QRectF shownArea_;  // the node's area at the last step of its growth
};

}  // namespace velmar::ui::tone
