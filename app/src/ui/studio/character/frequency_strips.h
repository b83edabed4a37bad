#pragma once
// The two frequency pictures of the Character card's Resonance sub-tab, on the shared axis from
// 80 Hz to 18 kHz. CutsFrequencyStrip, the Fixed Cuts panel's "FREQUENCY VIEW": dashed ticks for
// proposals, solid ones for applied cuts; a click on a tick starts or ends its audition and
// changes no cut. SmoothnessActivityStrip, the heart of the Adaptive Smoothness module: the
// focus range as a lit region with a draggable handle at each edge, the 24 detector teeth, the
// live plot of the reductions (SmoothnessLivePlot, redrawn alone on each meter tick) and the cut
// marks. One press target, three gestures: a press on a handle drags that edge, a press on the
// range that moves 3 pt or more moves the whole range, one that does not solos the band under
// it; each drag takes one undo step at its start. Main thread only.
#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

#include "ui/studio/character/character_rules.h"

class QPainter;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::main {
class MainWindowState;
}

namespace velmar::ui::studio::character {

// One cut mark drawn into its box (14 pt wide, the plot high): tick and dot, dashed with a ring
// for a proposal, solid and filled for an applied cut, in the full accent while auditioned.
void paintCutMark(QPainter& painter, const QRectF& box, bool applied, bool listened);

class CutsFrequencyStrip final : public QWidget {
    Q_OBJECT
public:
    explicit CutsFrequencyStrip(document::AppModel& model, QWidget* parent = nullptr);

    double plotHeight() const { return cutsPlotHeight(height()); }
    // The text drawn while nothing is marked (none while marks are drawn).
    std::optional<QString> emptyText() const;
    // The marks in drawing order (proposals, then applied cuts): accessible label and box.
    struct Mark {
        QString id;
        QString label;
        QRectF box;
        bool applied = false;
    };
    std::vector<Mark> marks() const;

    QSize sizeHint() const override { return {400, int(CUTS_STRIP_HEIGHT)}; }
    QSize minimumSizeHint() const override { return {80, int(CUTS_STRIP_HEIGHT)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int markAt(QPointF at) const;
    document::AppModel& model_;
    int pressedMark_ = -1;
};

// The live reductions of the detector bands inside the focus range: a ridge and one bar per band.
struct SmoothnessLivePlot {
    std::vector<float> bands;
    std::optional<int> solo;
    double width = 0;
    double height = 0;
    double x0 = 0;
    double x1 = 0;
    bool light = false;
    LivePlotPicture picture() const { return livePlotPicture(bands, solo, width, height, x0, x1); }
    // Draws into a painter whose origin is the plot's top-left corner.
    void draw(QPainter& painter) const;
};

class SmoothnessActivityStrip final : public QWidget {
    Q_OBJECT
public:
    SmoothnessActivityStrip(document::AppModel& model, main::MainWindowState& state, QWidget* parent = nullptr);

    static QString hzLabel(double hz) { return character::hzLabel(hz); }
    SmoothnessGeometry geometry() const;
    SmoothnessLivePlot livePlot() const;
    QString capsuleText() const;
    // Paints of the live plot since the strip was made (each meter tick repaints only the plot).
    int livePlotPaints() const { return livePlotPaints_; }

    QSize sizeHint() const override { return {600, int(SMOOTHNESS_STRIP_HEIGHT)}; }
    QSize minimumSizeHint() const override { return {80, int(SMOOTHNESS_STRIP_HEIGHT)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Gesture { none, edge, range, mark };
    std::vector<const model::ResonanceNotch*> markNotches() const;
    void dragEdge(int index, double x);
    void finish();
    void paintHandle(QPainter& p, int index, double x, double value, const SmoothnessGeometry& g, bool light);
    document::AppModel& model_;
    main::MainWindowState& state_;
    Gesture gesture_ = Gesture::none;
    QPointF pressAt_;
    bool moved_ = false;
    int pressedMark_ = -1;
    QString pressedMarkID_;
    int livePlotPaints_ = 0;
};

}  // namespace velmar::ui::studio::character
