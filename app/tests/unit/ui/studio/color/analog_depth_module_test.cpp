// The Analog Depth module over a real model without an engine: a new session's readouts, the
// square-root DEPTH entry, the readout and meter thresholds, the era choice's undo step (the
// current era included), the Smart markers, and bypassing (dimmed body, tooltip, "2× Drive"
// disabled, undo restores); and the module in the Studio's Color tab.
#include <QCoreApplication>
#include <QGraphicsEffect>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#include "document/app_model.h"
#include "settings/history_controller.h"
#include "support/offline_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/pills.h"
#include "ui/kit/popover.h"
#include "ui/kit/processor_options_button.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/color/analog_depth_meter.h"
#include "ui/studio/color/analog_depth_module.h"
#include "view_test.h"

namespace velmar::ui::studio::color {
namespace analog_depth_module_test {

using KnobID = AnalogDepthModule::KnobID;

class AnalogDepthModuleTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        module = std::make_unique<AnalogDepthModule>(*model, [this] { return smartDepth; });
        module->resize(520, 360);
    }
    void TearDown() override {
        module.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    size_t undoSteps() const { return model->history().undoStack().size(); }
    settings::SettingsStore& store() const { return model->settings(); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<AnalogDepthModule> module;
    std::optional<double> smartDepth;
};

TEST_F(AnalogDepthModuleTest, NewSession) {
    EXPECT_TRUE(store().analogDepthEnabled());
    EXPECT_EQ(module->knob(KnobID::depth).display(), QStringLiteral("OFF"));
    EXPECT_EQ(module->knob(KnobID::depth).value(), 0.0);
    EXPECT_EQ(module->knob(KnobID::weight).display(), QStringLiteral("55%"));
    EXPECT_EQ(module->knob(KnobID::dimension).display(), QStringLiteral("35%"));
    EXPECT_EQ(module->knob(KnobID::motion).display(), QStringLiteral("45%"));
    EXPECT_EQ(module->eraPills().selection(), kit::PillSelector::toVariant(model::AnalogDepthEra::console));
    EXPECT_FALSE(store().analogDepthDrive2x());
    EXPECT_TRUE(module->bypassChip().processorEnabled());
    EXPECT_EQ(module->bodyOpacity(), 1.0);
}

TEST_F(AnalogDepthModuleTest, TypedDepthIsSquared) {
    kit::Knob& depth = module->knob(KnobID::depth);
    const size_t before = undoSteps();
    depth.beginValueEntry();
    ASSERT_TRUE(depth.commitEntry(QStringLiteral("25")));
    EXPECT_DOUBLE_EQ(store().analogDepth(), 0.25);
    EXPECT_EQ(undoSteps(), before + 1);
    module->refresh();
    EXPECT_DOUBLE_EQ(depth.value(), 0.5);
    EXPECT_EQ(depth.display(), QStringLiteral("25%"));
}

TEST_F(AnalogDepthModuleTest, ReadoutAndMeterThresholds) {
    store().setAnalogDepth(0.008);
    module->refresh();
    EXPECT_EQ(module->knob(KnobID::depth).display(), QStringLiteral("OFF"));
    // The meter is live (stopped: "—"), not off.
    EXPECT_EQ(module->liveMeter().meter().densityReadout(), QStringLiteral("—"));
    store().setAnalogDepth(0.004);
    module->refresh();
    EXPECT_EQ(module->knob(KnobID::depth).display(), QStringLiteral("OFF"));
    EXPECT_EQ(module->liveMeter().meter().densityReadout(), QStringLiteral("Off"));
    EXPECT_EQ(module->liveMeter().meter().motionReadout(), QStringLiteral("Off"));
}

TEST_F(AnalogDepthModuleTest, ChoosingTheCurrentEraStillCheckpoints) {
    const size_t before = undoSteps();
    module->eraPills().pill(1)->click();  // Console, already selected
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(store().analogDepthEra(), model::AnalogDepthEra::console);
    module->eraPills().pill(2)->click();
    EXPECT_EQ(store().analogDepthEra(), model::AnalogDepthEra::tape);
    EXPECT_GE(undoSteps(), before + 1);
    model->undo();
    EXPECT_EQ(store().analogDepthEra(), model::AnalogDepthEra::console);
}

TEST_F(AnalogDepthModuleTest, SmartMarkers) {
    smartDepth = 1.3;
    model::SmartRecommendationState rec;
    rec.analogWeight = 1.3;
    rec.analogMotion = 0.2;
    model->setSmartRecommendationState(rec);
    module->refresh();
    EXPECT_EQ(module->knob(KnobID::depth).smartMarker(), 1.0);
    EXPECT_FALSE(module->knob(KnobID::weight).smartMarker());
    EXPECT_EQ(module->knob(KnobID::motion).smartMarker(), 0.2);
    smartDepth.reset();
    model->setSmartAnalysisBlockedSections({model::SmartSection::color});
    module->refresh();
    EXPECT_FALSE(module->knob(KnobID::depth).smartMarker());
    EXPECT_FALSE(module->knob(KnobID::motion).smartMarker());
}

TEST_F(AnalogDepthModuleTest, BypassDimsKeepsSettingsAndUndoRestores) {
    store().setAnalogWeight(0.7);
    module->refresh();
    const size_t before = undoSteps();
    module->bypassChip().click();
    module->refresh();
    EXPECT_FALSE(store().analogDepthEnabled());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(store().analogWeight(), 0.7);
    EXPECT_DOUBLE_EQ(module->bodyOpacity(), 0.42);
    EXPECT_FALSE(module->body().isEnabled());
    ASSERT_NE(kit::TipModifier::of(&module->bypassChip()), nullptr);
    EXPECT_EQ(kit::TipModifier::of(&module->bypassChip())->text(),
              QStringLiteral("Turn Analog Depth back on. Its previous settings are preserved."));
    std::unique_ptr<kit::VelmarOptionChip> drive(module->buildDriveChip(nullptr));
    EXPECT_FALSE(drive->isEnabled());
    model->undo();
    module->refresh();
    EXPECT_TRUE(store().analogDepthEnabled());
    EXPECT_EQ(module->bodyOpacity(), 1.0);
    EXPECT_TRUE(module->body().isEnabled());
}

TEST_F(AnalogDepthModuleTest, TheBodyDimsWithTheMicroMotionAndNoOffscreenPassAtRest) {
    forceAnimations(true);
    module->bypassChip().click();
    module->refresh();
    EXPECT_GT(module->bodyOpacity(), 0.42);
    scheduler().advanceMs(70);  // half of the 0.14 s
    EXPECT_GT(module->bodyOpacity(), 0.42);
    EXPECT_LT(module->bodyOpacity(), 1.0);
    scheduler().advanceMs(200);
    EXPECT_DOUBLE_EQ(module->bodyOpacity(), 0.42);
    module->bypassChip().click();
    module->refresh();
    scheduler().advanceMs(300);
    EXPECT_EQ(module->bodyOpacity(), 1.0);
    ASSERT_NE(module->body().graphicsEffect(), nullptr);
    EXPECT_FALSE(module->body().graphicsEffect()->isEnabled());
}

TEST_F(AnalogDepthModuleTest, DriveChipIsAnUndoStep) {
    std::unique_ptr<kit::VelmarOptionChip> drive(module->buildDriveChip(nullptr));
    EXPECT_TRUE(drive->isEnabled());
    const size_t before = undoSteps();
    drive->click();
    EXPECT_TRUE(store().analogDepthDrive2x());
    EXPECT_EQ(undoSteps(), before + 1);
}

}  // namespace analog_depth_module_test
}  // namespace velmar::ui::studio::color
