// The source comparison row against a fake model: the three sources and which one is heard, the
// Mastered pill's availability and tips, the Reference pill without a reference, the versions
// group (absent, one "A", tips and accessible values), Gain Match and Mono as switches, the
// sliding highlight, and a narrow row that wraps in order without splitting a group or letting
// two pills overlap.
#include "ui/main/source_comparison_row.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace source_comparison_row_test {

class FakeComparison final : public SourceComparisonModel {
public:
    bool playingReference() const override { return reference; }
    bool playingMastered() const override { return mastered; }
    bool masteredReady() const override { return ready; }
    bool hasRenderedMaster() const override { return renderedMaster; }
    bool hasReference() const override { return referenceLoaded; }
    bool gainMatchEnabled() const override { return gainMatch; }
    bool monoCheckEnabled() const override { return mono; }
    bool isPreparingExportMaster() const override { return preparing; }
    std::vector<SavedVersionPill> versions() const override { return list; }
    void switchTo(bool toMastered) override {
        calls.push_back(toMastered ? "mastered" : "original");
        reference = false;
        mastered = toMastered;
        changed();
    }
    void switchToReference() override {
        calls.push_back("reference");
        reference = true;
        mastered = false;
        changed();
    }
    // The engine's gains: unity while off, the louder source turned down while on.
    void setGainMatchEnabled(bool on) override {
        gainMatch = on;
        masteredGain = on ? 0.5 : 1.0;
        changed();
    }
    void setMonoCheck(bool on) override {
        mono = on;
        monitorMode = on ? "mono" : "stereo";
        changed();
    }
    void loadVersion(const QString& id) override {
        calls.push_back("load " + id.toStdString());
        for (SavedVersionPill& v : list) v.current = v.id == id;
        changed();
    }
    void changed() { Q_EMIT stateChanged(); }

    bool reference = false, mastered = false, ready = true, renderedMaster = false, referenceLoaded = true;
    bool gainMatch = false, mono = false, preparing = false;
    double masteredGain = 1.0;
    std::string monitorMode = "stereo";
    std::vector<SavedVersionPill> list;
    std::vector<std::string> calls;
};

class SourceComparisonRowTest : public testing::ViewTest {};

QString accessibleValue(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face && face->valueInterface() ? face->valueInterface()->currentValue().toString()
                                          : (face ? face->text(QAccessible::Value) : QString());
}

TEST_F(SourceComparisonRowTest, TheSourcePillsFollowTheSourceHeard) {
    FakeComparison model;
    SourceComparisonRow row(model);
    show(row, QSize(700, 60));
    EXPECT_EQ(row.originalPill()->label().toStdString(), "Original");
    EXPECT_EQ(row.masteredPill()->label().toStdString(), "Mastered");
    EXPECT_EQ(row.referencePill()->label().toStdString(), "Reference");
    EXPECT_TRUE(row.originalPill()->isOn());

    row.masteredPill()->click();
    EXPECT_TRUE(row.masteredPill()->isOn());
    EXPECT_FALSE(row.originalPill()->isOn());
    row.referencePill()->click();
    // While the reference plays, neither Original nor Mastered is selected.
    EXPECT_TRUE(row.referencePill()->isOn());
    EXPECT_FALSE(row.originalPill()->isOn());
    EXPECT_FALSE(row.masteredPill()->isOn());
    EXPECT_TRUE(row.referencePill()->accessibleSelected());
    row.originalPill()->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"mastered", "reference", "original"}));

    const std::tuple<bool, bool, ComparisonSource> heard[] = {
        {true, true, ComparisonSource::reference},
        {true, false, ComparisonSource::reference},
        {false, true, ComparisonSource::mastered},
        {false, false, ComparisonSource::original},
    };
    for (const auto& [ref, mastered, source] : heard) EXPECT_EQ(comparisonSourceHeard(ref, mastered), source);
}

TEST_F(SourceComparisonRowTest, MasteredWaitsWithItsReasonAndReferenceWithoutATip) {
    FakeComparison model;
    model.ready = false;
    model.referenceLoaded = false;
    SourceComparisonRow row(model);
    show(row, QSize(700, 60));
    EXPECT_FALSE(row.masteredPill()->isEnabled());
    EXPECT_EQ(kit::TipModifier::of(row.masteredPill())->text().toStdString(),
              "No mastered file yet. Original uses live processing.");
    model.preparing = true;
    model.changed();
    EXPECT_EQ(kit::TipModifier::of(row.masteredPill())->text().toStdString(),
              "Export master is still building. Original (live processing) is ready now.");
    EXPECT_FALSE(row.referencePill()->isEnabled());
    EXPECT_EQ(kit::TipModifier::of(row.referencePill()), nullptr);
    EXPECT_EQ(SourcePill::DISABLED_OPACITY, 0.35);

    // Drawn at 0.35: the pill's text is fainter than the enabled Original's.
    const QImage image = grab(row, "disabled");
    const auto inkOf = [&](QWidget* pill) {
        const QRect r(pill->mapTo(&row, QPoint(0, 0)), pill->size());
        return testing::regionStats(image, r).max[3];
    };
    EXPECT_LT(inkOf(row.masteredPill()), inkOf(row.originalPill()));

    // A rendered master makes it available.
    model.renderedMaster = true;
    model.changed();
    EXPECT_TRUE(row.masteredPill()->isEnabled());
    EXPECT_EQ(kit::TipModifier::of(row.masteredPill())->text().toStdString(),
              "Listen to the rendered master (export bounce).");
}

TEST_F(SourceComparisonRowTest, TheVersionsGroup) {
    FakeComparison model;
    SourceComparisonRow row(model);
    show(row, QSize(700, 60));
    EXPECT_TRUE(row.versionGroup()->isHidden());
    EXPECT_TRUE(row.versionPills().empty());

    model.list = {{"id-a", "A", "Warm", false}};
    model.changed();
    ASSERT_EQ(row.versionPills().size(), 1u);
    EXPECT_FALSE(row.versionGroup()->isHidden());
    VersionPill* a = row.versionPills()[0];
    EXPECT_EQ(a->version().slotLabel.toStdString(), "A");
    EXPECT_EQ(a->accessibleName().toStdString(), "Version A");
    EXPECT_EQ(a->accessibleValue().toStdString(), "saved");
    EXPECT_EQ(kit::TipModifier::of(a)->text().toStdString(),
              "Recall version A (Warm). Live processing; the export bounce is not this version until you Export "
              "again.");
    EXPECT_EQ(a->sizeHint(), QSize(28, 26));

    a->click();
    EXPECT_EQ(model.calls.back(), "load id-a");
    EXPECT_EQ(row.versionPills()[0]->accessibleValue().toStdString(), "current");
    EXPECT_TRUE(row.versionPills()[0]->accessibleSelected());

    EXPECT_EQ(savedVersionTip("B", "B").toStdString(),
              "Recall version B. Live processing; the export bounce is not this version until you Export again.");

    model.list.clear();
    model.changed();
    EXPECT_TRUE(row.versionGroup()->isHidden());
}

// The row refreshes on every document change, so an edit elsewhere (each step of a drag) must not
// lay it out: its layout request climbs through the pinned section and repaints the scroll bar.
TEST_F(SourceComparisonRowTest, OnlyAChangeOfThePillsLaysTheRowOutAgain) {
    struct LayoutRequests final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    };
    struct Case {
        const char* what;
        void (*change)(FakeComparison&);
        bool laidOut;
    };
    const Case cases[] = {
        {"nothing", [](FakeComparison&) {}, false},
        {"gain match on", [](FakeComparison& m) { m.gainMatch = true; }, false},
        {"mono on", [](FakeComparison& m) { m.mono = true; }, false},
        {"the mastered source heard", [](FakeComparison& m) { m.mastered = true; }, false},
        {"a version added", [](FakeComparison& m) { m.list.push_back({"id-b", "B", "Bright", false}); }, true},
        {"a version relabelled", [](FakeComparison& m) { m.list[0].slotLabel = "Warm"; }, true},
        {"a version loaded", [](FakeComparison& m) { m.list[0].current = true; }, true},
        {"the last version removed", [](FakeComparison& m) { m.list.clear(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeComparison model;
        model.list = {{"id-a", "A", "Warm", false}};
        SourceComparisonRow row(model);
        show(row, QSize(700, 60));
        QCoreApplication::sendPostedEvents();
        LayoutRequests requests;
        row.installEventFilter(&requests);
        c.change(model);
        model.changed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(requests.count > 0, c.laidOut) << requests.count << " layout requests";
    }
}

TEST_F(SourceComparisonRowTest, GainMatchAndMonoAreSwitchesThatComeBack) {
    FakeComparison model;
    SourceComparisonRow row(model);
    show(row, QSize(700, 60));
    MonitorPill* gain = row.gainMatchPill();
    MonitorPill* mono = row.monoPill();
    EXPECT_EQ(gain->label().toStdString(), "Gain Match");
    EXPECT_EQ(mono->label().toStdString(), "Mono");
    EXPECT_GE(gain->sizeHint().width() - 2 * gain->ringRoom(), 112);
    EXPECT_GE(mono->sizeHint().width() - 2 * mono->ringRoom(), 70);
    EXPECT_LT(mono->sizeHint().width() - 2 * mono->ringRoom(), 112);

    EXPECT_EQ(gain->accessibleValue().toStdString(), "off");
    gain->click();
    EXPECT_EQ(model.masteredGain, 0.5);
    EXPECT_EQ(gain->accessibleValue().toStdString(), "on");
    EXPECT_TRUE(gain->accessibleSelected());
    gain->click();
    EXPECT_EQ(model.masteredGain, 1.0);
    EXPECT_EQ(gain->accessibleValue().toStdString(), "off");

    mono->click();
    EXPECT_EQ(model.monitorMode, "mono");
    EXPECT_EQ(mono->accessibleValue().toStdString(), "on");
    mono->click();
    EXPECT_EQ(model.monitorMode, "stereo");
    EXPECT_EQ(mono->accessibleValue().toStdString(), "off");
    EXPECT_EQ(kit::TipModifier::of(mono)->text().toStdString(),
              "Monitor playback in mono to check phase and mono compatibility. This does not affect export.");
}

TEST_F(SourceComparisonRowTest, TheHighlightSlidesToTheSourceHeard) {
    forceAnimations(true);
    FakeComparison model;
    SourceComparisonRow row(model);
    show(row, QSize(700, 60));
    const QRectF original(row.originalPill()->geometry());
    const QRectF mastered(row.masteredPill()->geometry());
    EXPECT_EQ(row.highlightRect(), original);
    row.masteredPill()->click();
    EXPECT_EQ(row.highlightTarget(), mastered);
    // Part way: between the two pills.
    scheduler().advanceMs(50);
    const QRectF moving = row.highlightRect();
    EXPECT_GT(moving.x(), original.x());
    EXPECT_LT(moving.x(), mastered.x());
    scheduler().advanceMs(1000);
    EXPECT_EQ(row.highlightRect(), mastered);

    // Reduce motion: shown in place at once.
    forceReduceMotion(true);
    row.originalPill()->click();
    EXPECT_EQ(row.highlightRect(), original);
}

// The rectangles of the row's direct parts, in the row's coordinates.
std::vector<QRect> partRects(SourceComparisonRow& row) {
    std::vector<QRect> rects;
    for (QWidget* part : {row.sourceGroup(), row.versionGroup(), static_cast<QWidget*>(row.gainMatchPill()),
                          static_cast<QWidget*>(row.monoPill())})
        if (!part->isHidden()) rects.push_back(part->geometry());
    return rects;
}

TEST_F(SourceComparisonRowTest, ANarrowRowWrapsInOrderWithoutSplittingAGroupOrOverlapping) {
    FakeComparison model;
    model.list = {{"1", "A", "A", true}, {"2", "B", "Bright", false}, {"3", "C", "C", false}};
    SourceComparisonRow row(model);
    auto* placeholder = new QWidget;
    placeholder->setFixedSize(96, 28);
    row.setHeadphoneControl(placeholder);

    // The rows, read off the parts: a part that starts at the left edge after the first begins a
    // new row. Counts them and checks that every row is top-aligned, its parts 9 apart, and that
    // each row starts 8 below the tallest part of the row above.
    const auto checkRows = [](const std::vector<QRect>& rects, int width) {
        int rows = 1;
        int rowTop = 0;
        int rowHeight = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            const QRect& r = rects[i];
            if (i > 0 && r.left() == 0) {
                EXPECT_EQ(r.top(), rowTop + rowHeight + 8) << width << " part " << i;
                rowTop += rowHeight + 8;
                rowHeight = 0;
                ++rows;
            } else if (i > 0) {
                EXPECT_EQ(r.left(), rects[i - 1].right() + 1 + 9) << width << " part " << i;
            } else {
                EXPECT_EQ(r.topLeft(), QPoint(0, 0)) << width;
            }
            EXPECT_EQ(r.top(), rowTop) << width << " part " << i;
            rowHeight = std::max(rowHeight, r.height());
        }
        return rows;
    };

    const int wide = row.sizeHint().width();
    show(row, QSize(wide + 20, row.heightForWidth(wide + 20)));
    {
        std::vector<QRect> rects = partRects(row);
        rects.push_back(placeholder->geometry());
        EXPECT_EQ(checkRows(rects, wide + 20), 1);
    }

    for (int width : {520, 420, 300}) {
        row.resize(width, row.heightForWidth(width));
        QApplication::processEvents();
        std::vector<QRect> rects = partRects(row);
        rects.push_back(placeholder->geometry());
        EXPECT_GT(checkRows(rects, width), 1) << width;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(QRect(0, 0, width, row.height()).contains(rects[i])) << width << " part " << i;
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << width << ": " << i << " overlaps " << j;
            // Order kept: each part starts on a later row, or further right on the same row.
            if (i > 0) {
                const bool laterRow = rects[i].top() > rects[i - 1].bottom();
                const bool sameRowRight = rects[i].left() > rects[i - 1].right() &&
                                          rects[i].top() <= rects[i - 1].bottom() &&
                                          rects[i].bottom() >= rects[i - 1].top();
                EXPECT_TRUE(laterRow || sameRowRight) << width << " part " << i;
            }
        }
        // A group is never split: its pills stay side by side on one line inside it.
        const QRect a = row.originalPill()->geometry(), c = row.referencePill()->geometry();
        EXPECT_EQ(a.top(), c.top());
        EXPECT_LT(a.right(), c.left());
        grab(row, QStringLiteral("width-%1").arg(width));
    }
}

}  // namespace source_comparison_row_test
}  // namespace velmar::ui::main
