#pragma once
// The repair region overlay: a transparent layer over a waveform on which the user draws, moves
// and resizes the time region a repair acts on, and clicks to seek. It owns no document data: the
// host hands in the bound region, the track length, the visible window and the playhead, and gets
// the region back once, at the release. During a drag it shows its own live copy. Main thread only.
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/viz/repair_region_rules.h"

namespace velmar::ui::viz {

class RepairRegionOverlay final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<double> selectionStart;  // seconds; none: no region
        std::optional<double> selectionEnd;
        double duration = 0.0;
        double viewStart = 0.0;  // seconds; an empty window shows the whole track
        double viewEnd = 0.0;
        std::optional<double> previewProgress;  // the playhead, seconds
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    struct Actions {
        std::function<void()> onBeginEdit;
        std::function<void(double)> onSeek;                 // seconds
        std::function<void(double, double)> onCommit;       // start, then end (seconds)
    };
    static const QString HINT;  // "Drag across the waveform to select a region to repair"

    explicit RepairRegionOverlay(Actions actions, QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return inputs_; }
    // The region on screen (the drag's live copy while one runs).
    const RepairRegionDrag::Region& shownRegion() const { return drag_.live(); }
    RepairRegionInteraction::Mode dragMode() const { return drag_.mode(); }
    RepairRegionAxis axis() const { return {inputs_.duration, inputs_.viewStart, inputs_.viewEnd}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintHandle(class QPainter& painter, double x, bool active) const;

    Actions actions_;
    Inputs inputs_;
    RepairRegionDrag drag_;
    std::optional<QPointF> pressAt_;
};

}  // namespace velmar::ui::viz
