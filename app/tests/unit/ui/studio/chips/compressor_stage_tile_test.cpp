// The compressor stage tile against a fake model: the amount's text and the squared dial, one
// checkpoint before each drag and each mode choice, stage 2 touching only its own settings, the
// Smart marker, the texts and tips, and a model change shown after one refresh.
#include "ui/studio/chips/compressor_stage_tile.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "settings/control_model.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace compressor_stage_tile_test {

using settings::Prop;

// Stands in for the application model: the same write rules, a log of checkpoints and changes.
class TileTestModel final : public settings::ControlModel {
public:
    TileTestModel() {
        QObject::connect(&store, &settings::SettingsStore::propertyChanged,
                         [this](Prop p) { log.push_back(std::string(settings::settingName(p))); });
    }
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override { log.push_back("checkpoint"); }
    void setCompressionAmount(int stage, double amount) override {
        settings::writeCompressionAmount(store, stage, amount);
    }
    void setCompressionMode(int stage, const std::string& mode) override {
        settings::writeCompressionMode(store, stage, mode);
    }
    void setFadeLength(settings::FadeEnd end, double seconds) override { settings::writeFadeLength(store, end, seconds); }
    void setFadeShape(settings::FadeEnd end, double shape) override { settings::writeFadeShape(store, end, shape); }

    int count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

    settings::SettingsStore store;
    std::vector<std::string> log;
};

class CompressorStageTileTest : public testing::ViewTest {};

void tile_test_drag(kit::Knob& knob, const std::vector<QPointF>& steps) {
    const QPointF press = knob.dialCenter();
    const auto send = [&](QEvent::Type type, QPointF at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, knob.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&knob, &event);
    };
    send(QEvent::MouseButtonPress, press);
    for (const QPointF& step : steps) send(QEvent::MouseMove, press + step);
    send(QEvent::MouseButtonRelease, press + steps.back());
}

TEST_F(CompressorStageTileTest, TheAmountReadsAsWholePercentOrOff) {
    const std::pair<double, const char*> cases[] = {
        {0.0099, "OFF"}, {0.01, "1%"}, {0.355, "35%"}, {1.0, "100%"}, {-0.1, "OFF"}, {0.29, "29%"}, {NAN, "OFF"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(CompressorStageTile::amountText(amount), QString(text)) << amount;
    EXPECT_DOUBLE_EQ(CompressorStageTile::position(0.25), 0.5);
    EXPECT_DOUBLE_EQ(CompressorStageTile::position(-0.1), 0.0);
}

TEST_F(CompressorStageTileTest, ANegativeAmountShowsOffWithTheKnobAtItsMinimum) {
    TileTestModel model;
    model.store.setCompression(-0.1);
    CompressorStageTile tile(model, 1, QStringLiteral("STAGE 1"), QStringLiteral("First pass, after EQ."));
    EXPECT_EQ(tile.knob()->title(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(tile.knob()->display(), QStringLiteral("OFF"));
    EXPECT_DOUBLE_EQ(tile.knob()->value(), 0.0);
    EXPECT_EQ(tile.knob()->size(), 80.0);
    EXPECT_EQ(tile.knob()->resetValue(), 0.0);
}

TEST_F(CompressorStageTileTest, HalfTravelStoresAQuarterAfterOneCheckpoint) {
    TileTestModel model;
    model.store.setCompression(0.0);
    model.log.clear();
    CompressorStageTile tile(model, 1, QStringLiteral("STAGE 1"), QStringLiteral("c"));
    show(tile, {420, 170});
    // 80 points right of 160 for the whole range: position 0.5, in four moves.
    tile_test_drag(*tile.knob(), {{20, 0}, {40, 0}, {60, 0}, {80, 0}});
    EXPECT_DOUBLE_EQ(model.store.compression(), 0.25);
    ASSERT_FALSE(model.log.empty());
    EXPECT_EQ(model.log.front(), "checkpoint");
    EXPECT_EQ(model.count("checkpoint"), 1);
    scheduler().advanceMs(0);
    EXPECT_EQ(tile.knob()->display(), QStringLiteral("25%"));
    EXPECT_NEAR(tile.knob()->value(), 0.5, 1e-12);
}

// Each step of a drag is shown as it is reported: a readout set on a later turn would repaint the
// knob in a window pass of its own, a second pass for every frame of the drag.
TEST_F(CompressorStageTileTest, ADragStepsReadoutIsSetInTheStepsOwnTurn) {
    TileTestModel model;
    model.store.setCompression(0.0);
    CompressorStageTile tile(model, 1, QStringLiteral("STAGE 1"), QStringLiteral("c"));
    show(tile, {420, 170});
    std::vector<QString> readoutsAtSteps;
    QObject::connect(tile.knob(), &kit::Knob::valueEdited,
                     [&] { readoutsAtSteps.push_back(tile.knob()->display()); });
    // 40 and then 80 points right of 160 for the whole range: positions 0.25 and 0.5, stored
    // squared as 6.25 % and 25 %.
    tile_test_drag(*tile.knob(), {{40, 0}, {80, 0}});
    ASSERT_FALSE(readoutsAtSteps.empty());
    EXPECT_EQ(readoutsAtSteps.back(), QStringLiteral("25%"));
    for (const QString& readout : readoutsAtSteps) EXPECT_NE(readout, QStringLiteral("OFF"));
}

TEST_F(CompressorStageTileTest, EachModeChoiceTakesOneCheckpointFirst) {
    TileTestModel model;
    CompressorStageTile tile(model, 1, QStringLiteral("STAGE 1"), QStringLiteral("c"));
    show(tile, {420, 170});
    model.log.clear();
    kit::PillSelector* modes = tile.modeSelector();
    ASSERT_EQ(modes->count(), 2);
    EXPECT_EQ(modes->pill(0)->label(), QStringLiteral("Punchy"));
    EXPECT_EQ(modes->pill(1)->label(), QStringLiteral("Glue"));
    modes->pill(0)->click();
    EXPECT_EQ(model.log, (std::vector<std::string>{"checkpoint", "compressionMode"}));
    EXPECT_EQ(model.store.compressionMode(), "punchy");
    modes->pill(1)->click();
    EXPECT_EQ(model.count("checkpoint"), 2);
    EXPECT_EQ(model.store.compressionMode(), "glue");
}

TEST_F(CompressorStageTileTest, EachStageTouchesOnlyItsOwnSettings) {
    struct Case {
        int stage;
        std::set<std::string> touched;
    };
    const Case cases[] = {{2, {"compression2", "compressionMode2"}}, {1, {"compression", "compressionMode"}}};
    for (const Case& c : cases) {
        TileTestModel model;
        model.store.setCompressionMode("glue");
        model.store.setCompressionMode2("glue");
        CompressorStageTile tile(model, c.stage, QStringLiteral("STAGE"), QStringLiteral("c"));
        show(tile, {420, 170});
        model.log.clear();
        tile_test_drag(*tile.knob(), {{0, -30}});
        tile.modeSelector()->pill(0)->click();
        std::set<std::string> touched(model.log.begin(), model.log.end());
        touched.erase("checkpoint");
        EXPECT_EQ(touched, c.touched) << c.stage;
        EXPECT_EQ(kit::TipModifier::of(&tile)->text(), CompressorStageTile::tileTip(c.stage));
    }
    EXPECT_TRUE(CompressorStageTile::tileTip(2).startsWith(QStringLiteral("An optional second pass")));
    EXPECT_TRUE(CompressorStageTile::tileTip(1).startsWith(QStringLiteral("The main compressor")));
}

TEST_F(CompressorStageTileTest, TheSmartMarkerFollowsTheHostsSmartAmount) {
    TileTestModel model;
    CompressorStageTile bare(model, 2, QStringLiteral("STAGE 2"), QStringLiteral("c"));
    EXPECT_EQ(bare.knob()->smartMarker(), std::nullopt);  // no Smart amount lent: no marker
    std::optional<double> smart;
    CompressorStageTile tile(model, 2, QStringLiteral("STAGE 2"), QStringLiteral("c"), nullptr, [&smart] { return smart; });
    EXPECT_EQ(tile.knob()->smartMarker(), std::nullopt);
    smart = 0.25;
    tile.smartChanged();
    scheduler().advanceMs(0);
    EXPECT_EQ(tile.knob()->smartMarker(), 0.5);
    EXPECT_EQ(CompressorStageTile::smartMarker(NAN), std::nullopt);
    EXPECT_EQ(CompressorStageTile::smartMarker(1.5), 1.0);
    EXPECT_EQ(CompressorStageTile::smartMarker(std::nullopt), std::nullopt);
}

TEST_F(CompressorStageTileTest, TextsAndTipsFollowTheModelAfterOneRefresh) {
    TileTestModel model;
    model.store.setCompressionMode("glue");
    CompressorStageTile tile(model, 1, QStringLiteral("STAGE 1"), QStringLiteral("First pass, after EQ."));
    EXPECT_EQ(tile.titleLabel()->text(), QStringLiteral("STAGE 1"));
    EXPECT_EQ(kit::TipModifier::of(tile.titleLabel())->text(), QStringLiteral("First pass, after EQ."));
    EXPECT_EQ(tile.modeLabel()->text(), QStringLiteral("Slow bus glue"));
    EXPECT_EQ(kit::TipModifier::of(tile.modeLabel())->text(), QStringLiteral("Slow bus glue. Cohesive movement"));
    model.store.setCompressionMode("punchy");
    model.store.setCompression(0.64);
    EXPECT_EQ(tile.modeSelector()->selection(), QStringLiteral("punchy"));  // the binding shows it at once
    EXPECT_EQ(tile.modeLabel()->text(), QStringLiteral("Slow bus glue"));   // the texts on the next turn
    scheduler().advanceMs(0);
    EXPECT_EQ(tile.modeLabel()->text(), QStringLiteral("Fast VCA"));
    EXPECT_EQ(kit::TipModifier::of(tile.modeLabel())->text(), QStringLiteral("Fast VCA. Holds transients forward"));
    EXPECT_EQ(tile.knob()->display(), QStringLiteral("64%"));
    EXPECT_DOUBLE_EQ(tile.knob()->value(), 0.8);
}

}  // namespace compressor_stage_tile_test
}  // namespace velmar::ui::main
