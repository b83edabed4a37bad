#pragma once
// The Tone plot's test environment: a curve view at a size whose plot is 600 x 200 points from
// (36, 18), a display clock that never ticks by itself, the analyzer on its QPainter path, and the
// bands and pointer helpers the plot and node tests share.
#include <QApplication>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

#include "playback/monitoring/display_clock.h"
#include "ui/kit/frame_pace.h"
#include "ui/studio/tone/eq_curve_view.h"
#include "ui/viz/gl_programs.h"
#include "view_test.h"

namespace velmar::ui::tone::test_support {

class StillClock final : public playback::DisplayClockInterface {
public:
    void add(const std::shared_ptr<playback::DisplayClockClient>&) override {}
    void remove(const playback::DisplayClockClient*) override {}
    double mediaTime() const override { return 1.0; }
};

inline model::EQBandParam eqBand(const std::string& id, model::EQBandType type, double freq, double gain,
                                 bool enabled = true, std::optional<double> q = std::nullopt) {
    model::EQBandParam b;
    b.id = id;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.enabled = enabled;
    b.q = q;
    return b;
}

// A pointer event at a global position (the nodes measure drags in global coordinates).
inline void sendMouse(QWidget* target, QEvent::Type type, QPointF global, Qt::KeyboardModifiers modifiers = {},
                      Qt::MouseButton button = Qt::LeftButton) {
    const QPointF local = target->mapFromGlobal(global);
    const bool move = type == QEvent::MouseMove;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent event(type, local, global, move ? Qt::NoButton : button, held, modifiers);
    QApplication::sendEvent(target, &event);
}

class ToneViewTest : public testing::ViewTest {
protected:
    static constexpr int WIDTH = 654, HEIGHT = 248;

    void SetUp() override {
        ViewTest::SetUp();
        viz::setGpuDrawingAllowed(false);
    }
    void TearDown() override {
        view.reset();
        viz::setGpuDrawingAllowed(true);
        ViewTest::TearDown();
    }

    // A shown plot of the given bands that writes its edits back into `bands` and counts the
    // host's checkpoints and selections.
    EQCurveView& makeView(std::vector<model::EQBandParam> initial, bool perBandScope = false) {
        bands = std::move(initial);
        checkpoints = 0;
        selected.clear();
        view.reset();
        view = std::make_unique<EQCurveView>(nullptr, std::make_shared<StillClock>());
        EQCurveInputs in;
        in.bands = bands;
        in.perBandScope = perBandScope;
        in.plotHeight = HEIGHT;
        inputs = in;
        view->setInputs(in);
        view->setActions({[this](const std::vector<model::EQBandParam>& edited) { bands = edited; },
                          [this](const std::string& id) { selected.push_back(id); }, [this] { ++checkpoints; }});
        show(*view, QSize(WIDTH, HEIGHT));
        return *view;
    }

    // A display frame passes: a node's drag step held within the frame is written.
    void nextFrame() { scheduler().advanceMs(1000.0 * kit::FramePace::FRAME_SEC + 1.0); }

    // The global position of a node's centre.
    QPointF nodeCentre(const std::string& id) const {
        BandHandle* node = view->handle(id);
        return QPointF(view->canvas()->mapToGlobal(QPoint(0, 0))) + QPointF(node->bx(), node->by());
    }

    std::unique_ptr<EQCurveView> view;
    EQCurveInputs inputs;
    std::vector<model::EQBandParam> bands;
    std::vector<std::string> selected;
    int checkpoints = 0;
};

}  // namespace velmar::ui::tone::test_support
