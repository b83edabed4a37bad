// The band nodes: drags in gain (with the range switching under the pointer) and frequency (the
// per-type limits), width drags from Alt or Ctrl held at the press only, double-click resets, the
// context menu and its confirmed reset, the tooltip text, a bypassed node, and one checkpoint per
// edit against a fake host.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <optional>

#include "tone_view_fixture.h"

namespace velmar::ui::tone {
namespace band_handle_test {

using model::EQBandType;
using test_support::eqBand;
using test_support::sendMouse;

class BandHandleTest : public test_support::ToneViewTest {
protected:
    const model::EQBandParam& stored(const std::string& id) const {
        for (const model::EQBandParam& b : bands) {
            if (b.id == id) return b;
        }
        throw std::logic_error("no band " + id);
    }
    // A drag of a node by (dx, dy) points in steps, ending with a release.
    void drag(const std::string& id, std::vector<QPointF> steps, Qt::KeyboardModifiers atPress = {}) {
        BandHandle* node = view->handle(id);
        const QPointF start = nodeCentre(id);
        sendMouse(node, QEvent::MouseButtonPress, start, atPress);
        for (const QPointF& step : steps) sendMouse(node, QEvent::MouseMove, start + step);
        sendMouse(node, QEvent::MouseButtonRelease, start + (steps.empty() ? QPointF() : steps.back()));
    }
};

TEST_F(BandHandleTest, GainDragSwitchesTheRangeAndKeepsTheNodeUnderThePointer) {
    makeView({eqBand("m", EQBandType::bell, 1000, 0)});
    BandHandle* node = view->handle("m");
    EXPECT_NEAR(node->by(), 118, 1e-9);
    const QPointF start = nodeCentre("m");
    sendMouse(node, QEvent::MouseButtonPress, start);
    EXPECT_EQ(node->nodeSize(), BandHandle::ACTIVE_NODE_SIZE);
    // Half the plot height up in the 12 dB range: +12 dB, the range still 12.
    sendMouse(node, QEvent::MouseMove, start + QPointF(0, -100));
    nextFrame();
    EXPECT_NEAR(stored("m").gain, 12.0, 1e-9);
    EXPECT_EQ(node->inputs().plotRange, 12.0);
    // A little further: above 12 dB, so the range becomes 24 ...
    sendMouse(node, QEvent::MouseMove, start + QPointF(0, -101));
    nextFrame();
    EXPECT_NEAR(stored("m").gain, 12.12, 1e-9);
    EXPECT_EQ(node->inputs().plotRange, 24.0);
    // ... and the same travel is now worth twice as much: the gain jumps to the top, where the
    // pointer is.
    sendMouse(node, QEvent::MouseMove, start + QPointF(0, -101));
    nextFrame();
    EXPECT_NEAR(stored("m").gain, 24.0, 1e-9);
    EXPECT_NEAR(node->by(), start.y() - 101 - view->canvas()->mapToGlobal(QPoint(0, 0)).y(), 1.5);
    EXPECT_EQ(stored("m").freq, 1000.0);
    sendMouse(node, QEvent::MouseButtonRelease, start + QPointF(0, -101));
    EXPECT_EQ(node->nodeSize(), BandHandle::NODE_SIZE);
    EXPECT_EQ(checkpoints, 1);
    EXPECT_EQ(selected, std::vector<std::string>{"m"});
}

TEST_F(BandHandleTest, TheNodeGrowsWithTheMicroMotion) {
    forceAnimations(true);
    makeView({eqBand("m", EQBandType::bell, 1000, 0)});
    BandHandle* node = view->handle("m");
    EXPECT_EQ(node->activeAmount(), 0.0);
    const QPointF start = nodeCentre("m");
    sendMouse(node, QEvent::MouseButtonPress, start);
    EXPECT_EQ(node->nodeSize(), BandHandle::ACTIVE_NODE_SIZE);  // the hit area at once
    EXPECT_LT(node->activeAmount(), 0.5);                       // the picture eases
    scheduler().advanceMs(70);
    EXPECT_GT(node->activeAmount(), 0.0);
    EXPECT_LT(node->activeAmount(), 1.0);
    scheduler().advanceMs(200);
    EXPECT_EQ(node->activeAmount(), 1.0);
    sendMouse(node, QEvent::MouseButtonRelease, start);
    scheduler().advanceMs(200);
    EXPECT_EQ(node->activeAmount(), 0.0);
}

// The node's box is kept between changes: after each change it is the box of a node made afresh
// for the band as it now stands, or, while the node is dragged (grown), that of its first step
// moved by the whole pixels its centre moved, and wider while a width drag adds the width to the
// caption (a long label, so that the caption sets the box's width).
TEST_F(BandHandleTest, TheNodesBoxFollowsTheHostTheDragAndTheWidthCaption) {
    const auto freshBox = [&](const model::EQBandParam& band) {
        EQCurveView other(nullptr, std::make_shared<test_support::StillClock>());
        EQCurveInputs in;
        in.bands = {band};
        in.plotHeight = HEIGHT;
        other.setInputs(in);
        show(other, QSize(WIDTH, HEIGHT));
        return other.handle(band.id)->nodeArea();
    };
    const std::string id = "presence";
    makeView({eqBand(id, EQBandType::bell, 1000, 0, true, 0.70710678118)});
    BandHandle* node = view->handle(id);
    const QRectF idle = node->nodeArea();
    EXPECT_EQ(idle, freshBox(stored(id)));

    // The host moves the band.
    inputs.bands = {eqBand(id, EQBandType::bell, 2000, -6, true, 0.70710678118)};
    bands = inputs.bands;
    view->setInputs(inputs);
    EXPECT_EQ(node->nodeArea(), freshBox(stored(id)));
    EXPECT_NE(node->nodeArea(), idle);

    // A gain drag through the node, step by step.
    const QPointF start = nodeCentre(id);
    sendMouse(node, QEvent::MouseButtonPress, start);
    std::optional<QRectF> first;
    QPointF firstAt;
    for (const double dy : {-20.0, -45.0, -70.0}) {
        sendMouse(node, QEvent::MouseMove, start + QPointF(0, dy));
        nextFrame();
        const QPointF at(std::floor(node->bx()), std::floor(node->by()));
        if (!first) {
            first = node->nodeArea();
            firstAt = at;
            continue;
        }
        EXPECT_EQ(node->nodeArea(), first->translated(at - firstAt)) << dy;
    }
    EXPECT_NE(node->nodeArea(), *first);
    sendMouse(node, QEvent::MouseButtonRelease, start + QPointF(0, -70));
    EXPECT_EQ(node->nodeArea(), freshBox(stored(id)));

    // A width drag: from the press the caption takes the width, and the box is wider than the
    // gain drag's (as grown) about the same centre; it narrows again when the drag ends.
    const QPointF from = nodeCentre(id);
    sendMouse(node, QEvent::MouseButtonPress, from, Qt::ControlModifier);
    ASSERT_EQ(node->caption(), QStringLiteral("PRESENCE \u00B7 Q 0.71"));
    const QRectF wide = node->nodeArea();
    EXPECT_GT(wide.width(), first->width());
    EXPECT_EQ(wide.center().x(), first->translated(QPointF(std::floor(node->bx()), 0) - QPointF(firstAt.x(), 0)).center().x());
    sendMouse(node, QEvent::MouseMove, from + QPointF(0, -100), Qt::ControlModifier);
    nextFrame();
    ASSERT_EQ(node->caption(), QStringLiteral("PRESENCE \u00B7 Q 1.41"));
    EXPECT_EQ(node->nodeArea(), wide);
    sendMouse(node, QEvent::MouseButtonRelease, from + QPointF(0, -100), Qt::ControlModifier);
    EXPECT_LT(node->nodeArea().width(), wide.width());
    EXPECT_EQ(node->nodeArea(), freshBox(stored(id)));
}

TEST_F(BandHandleTest, FrequencyStopsAtEachTypesLimits) {
    makeView({eqBand("hs", EQBandType::highShelf, 10000, 0), eqBand("ls", EQBandType::lowShelf, 100, 0),
              eqBand("m", EQBandType::bell, 1000, 0)});
    drag("hs", {{-300, 0}, {-2000, 0}});
    EXPECT_NEAR(stored("hs").freq, 2000, 1e-9);
    drag("ls", {{300, 0}, {2000, 0}});
    EXPECT_NEAR(stored("ls").freq, 1000, 1e-9);
    // A bell moved a decade (200 points) to the right.
    drag("m", {{200, 0}});
    EXPECT_NEAR(stored("m").freq, 10000, 1e-6);
    EXPECT_NEAR(stored("m").gain, 0, 1e-12);
    drag("m", {{-2000, 0}});
    EXPECT_NEAR(stored("m").freq, 60, 1e-9);
    EXPECT_EQ(checkpoints, 4);
}

TEST_F(BandHandleTest, APlainClickPullsTheBandInsideItsLimits) {
    makeView({eqBand("m", EQBandType::bell, 25, 30)});
    drag("m", {});
    EXPECT_NEAR(stored("m").freq, 60, 1e-9);
    EXPECT_NEAR(stored("m").gain, 24, 1e-9);
    EXPECT_FALSE(stored("m").q);
    EXPECT_EQ(checkpoints, 1);
    // A Ctrl-click stores the effective Q as the band's own.
    makeView({eqBand("m", EQBandType::bell, 1000, 0)});
    drag("m", {}, Qt::ControlModifier);
    ASSERT_TRUE(stored("m").q);
    EXPECT_NEAR(*stored("m").q, model::EQ_BELL_DEFAULT_Q, 1e-12);
}

TEST_F(BandHandleTest, WidthDragsFromAltOrCtrlAtThePress) {
    for (const Qt::KeyboardModifier key : {Qt::ControlModifier, Qt::AltModifier}) {
        makeView({eqBand("m", EQBandType::bell, 1000, 2, true, 0.70710678118)});
        BandHandle* node = view->handle("m");
        const QPointF start = nodeCentre("m");
        sendMouse(node, QEvent::MouseButtonPress, start, key);
        sendMouse(node, QEvent::MouseMove, start + QPointF(30, -100), key);
        nextFrame();
        EXPECT_NEAR(*stored("m").q, 1.41421356236, 1e-9);
        EXPECT_EQ(node->caption(), QStringLiteral("Mid \u00B7 Q 1.41"));
        EXPECT_EQ(stored("m").gain, 2.0);
        EXPECT_EQ(stored("m").freq, 1000.0);
        sendMouse(node, QEvent::MouseMove, start, key);
        nextFrame();
        EXPECT_NEAR(*stored("m").q, 0.70710678118, 1e-12);
        sendMouse(node, QEvent::MouseMove, start + QPointF(0, 1000), key);
        nextFrame();
        EXPECT_EQ(*stored("m").q, 0.3);
        sendMouse(node, QEvent::MouseButtonRelease, start);
        EXPECT_EQ(node->caption(), QStringLiteral("Mid"));
        EXPECT_EQ(checkpoints, 1);
    }
    // Ctrl pressed after the drag began: still a gain drag.
    makeView({eqBand("m", EQBandType::bell, 1000, 0)});
    BandHandle* node = view->handle("m");
    const QPointF start = nodeCentre("m");
    sendMouse(node, QEvent::MouseButtonPress, start);
    sendMouse(node, QEvent::MouseMove, start + QPointF(0, -50), Qt::ControlModifier);
    nextFrame();
    EXPECT_NEAR(stored("m").gain, 6.0, 1e-9);
    EXPECT_FALSE(stored("m").q);
    sendMouse(node, QEvent::MouseButtonRelease, start);
}

TEST_F(BandHandleTest, DoubleClickResets) {
    model::EQBandParam custom = eqBand("stem-x", EQBandType::bell, 700, 5, true, 3.0);
    custom.scope = model::EQScopeMode::mid;
    model::EQBandParam shelf = eqBand("ls", EQBandType::lowShelf, 250, 4, false, 2.0);
    shelf.placement = model::EQBandPlacement::post;
    makeView({custom, shelf});
    sendMouse(view->handle("stem-x"), QEvent::MouseButtonDblClick, nodeCentre("stem-x"));
    EXPECT_EQ(stored("stem-x").gain, 0.0);
    EXPECT_FALSE(stored("stem-x").q);
    EXPECT_EQ(stored("stem-x").freq, 700.0);
    EXPECT_EQ(stored("stem-x").scope, model::EQScopeMode::mid);
    EXPECT_EQ(checkpoints, 1);
    sendMouse(view->handle("ls"), QEvent::MouseButtonDblClick, nodeCentre("ls"));
    EXPECT_EQ(stored("ls").freq, 100.0);
    EXPECT_EQ(stored("ls").gain, 0.0);
    EXPECT_TRUE(stored("ls").enabled);
    EXPECT_FALSE(stored("ls").q);
    EXPECT_EQ(stored("ls").placement, model::EQBandPlacement::post);
    EXPECT_EQ(stored("ls").type, EQBandType::lowShelf);
    EXPECT_EQ(checkpoints, 2);
}

TEST_F(BandHandleTest, ABypassedNodeIsFaintAndStillDrags) {
    makeView({eqBand("m", EQBandType::bell, 1000, 0, false)});
    BandHandle* node = view->handle("m");
    EXPECT_EQ(node->nodeOpacity(), BandHandle::BYPASSED_OPACITY);
    drag("m", {{0, -50}});
    EXPECT_NEAR(stored("m").gain, 6.0, 1e-9);
    EXPECT_FALSE(stored("m").enabled);
    QMenu* menu = view->handle("m")->buildContextMenu(nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Turn On Band"));
    menu->actions()[1]->trigger();
    EXPECT_TRUE(stored("m").enabled);
    EXPECT_EQ(view->handle("m")->nodeOpacity(), 1.0);
    EXPECT_EQ(checkpoints, 2);
    delete menu;
}

TEST_F(BandHandleTest, MenuWithScopeItemsOnlyWhenPerBand) {
    makeView(model::defaultEQBands(), false);
    QMenu* plain = view->handle("m")->buildContextMenu(nullptr);
    QStringList texts;
    for (QAction* a : plain->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Reset Band", "Bypass Band"}));
    delete plain;

    makeView(model::defaultEQBands(), true);
    QMenu* scoped = view->handle("m")->buildContextMenu(nullptr);
    texts.clear();
    for (QAction* a : scoped->actions()) texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(texts, (QStringList{"Reset Band", "|", "Scope: Stereo", "Scope: Mid", "Scope: Side", "Bypass Band"}));
    EXPECT_FALSE(scoped->actions()[2]->icon().isNull());  // unset scope counts as stereo
    EXPECT_TRUE(scoped->actions()[3]->icon().isNull());
    scoped->actions()[3]->trigger();
    EXPECT_EQ(stored("m").scope, model::EQScopeMode::mid);
    scoped->actions()[5]->trigger();
    EXPECT_FALSE(stored("m").enabled);
    EXPECT_EQ(checkpoints, 2);
    delete scoped;
}

TEST_F(BandHandleTest, ResetFromTheMenuAsksFirst) {
    makeView({eqBand("ls", EQBandType::lowShelf, 300, 5)});
    BandHandle* node = view->handle("ls");
    QMenu* menu = node->buildContextMenu(nullptr);
    menu->actions()[0]->trigger();
    ASSERT_TRUE(node->showingResetConfirmation());
    QMessageBox* alert = node->resetConfirmation();
    EXPECT_EQ(alert->text(), QStringLiteral("Reset Low Band?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("This restores the Low band's frequency, gain, width, and enabled state. Other EQ bands are not changed."));
    EXPECT_EQ(checkpoints, 0);
    QPushButton* cancel = nullptr;
    QPushButton* reset = nullptr;
    for (QAbstractButton* b : alert->buttons()) {
        if (b->text() == QStringLiteral("Cancel")) cancel = qobject_cast<QPushButton*>(b);
        if (b->text() == QStringLiteral("Reset Band")) reset = qobject_cast<QPushButton*>(b);
    }
    ASSERT_TRUE(cancel && reset);
    cancel->click();
    EXPECT_FALSE(node->showingResetConfirmation());
    EXPECT_EQ(stored("ls").gain, 5.0);
    EXPECT_EQ(checkpoints, 0);

    menu->actions()[0]->trigger();
    for (QAbstractButton* b : node->resetConfirmation()->buttons()) {
        if (b->text() == QStringLiteral("Reset Band")) b->click();
    }
    EXPECT_EQ(stored("ls").gain, 0.0);
    EXPECT_EQ(stored("ls").freq, 100.0);
    EXPECT_EQ(checkpoints, 1);
    delete menu;
}

TEST_F(BandHandleTest, Tooltips) {
    makeView(model::defaultEQBands(), true);
    const QString help = QStringLiteral(
        "\nDrag left/right to change frequency, up/down to change gain."
        "\nCtrl-drag up/down to change width. The node stays put while the curve narrows or widens around it."
        "\nDouble-click to reset. Right-click for band options.");
    EXPECT_EQ(view->handle("ls")->bandTooltip(), QStringLiteral("Low: 100 Hz \u00B7 +0.0 dB \u00B7 Q 0.71 \u00B7 Stereo") + help);
    EXPECT_EQ(kit::TipModifier::of(view->handle("ls"))->text(), view->handle("ls")->bandTooltip());
    EXPECT_EQ(view->handle("ls")->accessibleName(), QStringLiteral("Low"));
    makeView({eqBand("hm", EQBandType::bell, 5000, -3.25, true, 12), eqBand("m", EQBandType::bell, 999.6, 0.04)}, false);
    EXPECT_TRUE(view->handle("hm")->bandTooltip().startsWith(QStringLiteral("HiMid: 5.0 kHz \u00B7 -3.2 dB \u00B7 Q 12\n")));
    EXPECT_TRUE(view->handle("m")->bandTooltip().startsWith(QStringLiteral("Mid: 1000 Hz \u00B7 +0.0 dB \u00B7 Q 1.41\n")));
    EXPECT_EQ(BandHandle::fmtFreq(1000), QStringLiteral("1.0 kHz"));
    EXPECT_EQ(BandHandle::fmtFreq(12345), QStringLiteral("12.3 kHz"));
    EXPECT_EQ(BandHandle::fmtFreq(20), QStringLiteral("20 Hz"));
}

// ---- Against a fake host ----

class FakeHostTest : public testing::ViewTest {};

TEST_F(FakeHostTest, OneCheckpointPerDragAndOtherBandsDragsAreIgnored) {
    model::EQBandParam band = eqBand("m", EQBandType::bell, 1000, 0);
    std::optional<EQDragState> dragging;
    int checkpoints = 0, selections = 0, writes = 0;
    QWidget plot;
    plot.resize(654, 248);
    BandHandle node({[&] { return band; }, [&](const model::EQBandParam& b) {
                        band = b;
                        ++writes;
                    }},
                    {[&] { return dragging; }, [&](std::optional<EQDragState> d) { dragging = std::move(d); }}, &plot);
    BandHandle::Inputs in;
    in.size = QSizeF(654, 248);
    in.onSelect = [&](const std::string& id) {
        EXPECT_EQ(id, "m");
        ++selections;
    };
    in.onBeginEdit = [&] {
        EXPECT_EQ(dragging, std::nullopt);  // before the drag and its first write
        EXPECT_EQ(writes, 0 + checkpoints * 6);
        ++checkpoints;
    };
    node.setInputs(in);
    show(plot, QSize(654, 248));
    for (int round = 1; round <= 2; ++round) {
        const QPointF start = QPointF(plot.mapToGlobal(QPoint(0, 0))) + QPointF(node.bx(), node.by());
        sendMouse(&node, QEvent::MouseButtonPress, start);
        ASSERT_TRUE(dragging);
        EXPECT_EQ(dragging->id, "m");
        EXPECT_EQ(dragging->startGain, band.gain);
        EXPECT_FALSE(dragging->adjustingWidth);
        for (int step = 1; step <= 5; ++step) {
            sendMouse(&node, QEvent::MouseMove, start + QPointF(0, -step));
            scheduler().advanceMs(1000.0 * kit::FramePace::FRAME_SEC + 1.0);  // each step in a frame of its own
        }
        sendMouse(&node, QEvent::MouseButtonRelease, start + QPointF(0, -5));
        EXPECT_FALSE(dragging);
        EXPECT_EQ(checkpoints, round);
        EXPECT_EQ(selections, round);
        node.setInputs(in);
    }
    EXPECT_NEAR(band.gain, 1.2, 1e-9);  // twice 5 points of 200 in the 12 dB range

    // While another band is dragged, a press here changes nothing.
    dragging = EQDragState{"other", 0, 100, 1, false};
    const model::EQBandParam before = band;
    const QPointF at = QPointF(plot.mapToGlobal(QPoint(0, 0))) + QPointF(node.bx(), node.by());
    sendMouse(&node, QEvent::MouseButtonPress, at);
    sendMouse(&node, QEvent::MouseMove, at + QPointF(40, -40));
    EXPECT_EQ(band, before);
    EXPECT_EQ(checkpoints, 2);
    // A right press starts nothing either.
    dragging.reset();
    sendMouse(&node, QEvent::MouseButtonPress, at, {}, Qt::RightButton);
    EXPECT_FALSE(dragging);
    EXPECT_EQ(checkpoints, 2);
}

// A drag reports far faster than the screen shows: the band is written once a frame with the
// pointer's latest place, and whatever ends the drag (a release, the node hidden) writes a step
// still held.
TEST_F(FakeHostTest, DragStepsAreWrittenOnceAFrameAndTheLastIsNeverLeftWaiting) {
    const double frameMs = 1000.0 * kit::FramePace::FRAME_SEC;
    enum class End { release, hide };
    for (const End end : {End::release, End::hide}) {
        model::EQBandParam band = eqBand("m", EQBandType::bell, 1000, 0);
        std::optional<EQDragState> dragging;
        std::vector<double> written;  // the gain of each write
        QWidget plot;
        BandHandle node({[&] { return band; }, [&](const model::EQBandParam& b) {
                            band = b;
                            written.push_back(b.gain);
                        }},
                        {[&] { return dragging; }, [&](std::optional<EQDragState> d) { dragging = std::move(d); }}, &plot);
        BandHandle::Inputs in;
        in.size = QSizeF(654, 248);
        node.setInputs(in);
        show(plot, QSize(654, 248));
        scheduler().advanceMs(2 * frameMs);  // a quiet frame before the press
        const QPointF start = QPointF(plot.mapToGlobal(QPoint(0, 0))) + QPointF(node.bx(), node.by());
        // The 12 dB range over 200 points: 10 points up is 1.2 dB.
        sendMouse(&node, QEvent::MouseButtonPress, start);
        EXPECT_EQ(written, std::vector<double>{0.0});  // the press's step at once
        for (const double dy : {-5.0, -10.0, -20.0}) sendMouse(&node, QEvent::MouseMove, start + QPointF(0, dy));
        EXPECT_EQ(written.size(), 1u);  // held within the press's frame
        scheduler().advanceMs(frameMs - 1.0);
        EXPECT_EQ(written.size(), 1u);  // still within it
        scheduler().advanceMs(2.0);
        ASSERT_EQ(written.size(), 2u);  // the frame's end: one write, of the latest place
        EXPECT_NEAR(written.back(), 2.4, 1e-9);
        // A move a frame after the last write shows at once.
        scheduler().advanceMs(frameMs + 1.0);
        sendMouse(&node, QEvent::MouseMove, start + QPointF(0, -25));
        ASSERT_EQ(written.size(), 3u);
        EXPECT_NEAR(written.back(), 3.0, 1e-9);
        // One more within that frame, then the drag ends before the frame does.
        sendMouse(&node, QEvent::MouseMove, start + QPointF(0, -40));
        EXPECT_EQ(written.size(), 3u);
        if (end == End::release)
            sendMouse(&node, QEvent::MouseButtonRelease, start + QPointF(0, -40));
        else
            plot.hide();
        ASSERT_EQ(written.size(), 4u);
        EXPECT_NEAR(written.back(), 4.8, 1e-9);
        EXPECT_NEAR(band.gain, 4.8, 1e-9);
        // Nothing is written again at the frame's end.
        scheduler().advanceMs(2 * frameMs);
        EXPECT_EQ(written.size(), 4u);
        if (end == End::release) {
            EXPECT_FALSE(dragging);
        }
    }
}

}  // namespace band_handle_test
}  // namespace velmar::ui::tone
