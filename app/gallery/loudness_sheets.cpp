#include "loudness_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/motion.h"
#include "ui/main/content_view.h"
#include "ui/studio/loudness/limiter_panel.h"
#include "ui/studio/loudness/live_output_meter.h"
#include "ui/studio/loudness/loudness_card_body.h"
#include "ui/studio/loudness/loudness_texts.h"
#include "ui/studio/loudness/release_check_panel.h"

namespace velmar::gallery {

int loudnessSheetCount() { return 2; }

QStringList writeLoudnessSheets(const QString& folder) {
    SheetModels sheetModels;
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    // A model with no engine on the null audio backend, kept until the sheets are written.
    const auto newModel = [&]() -> document::AppModel& {
        document::AppModel& model = sheetModels.newModel(true);
        return model;
    };
    QStringList written;

    WidgetSheet tab;
    tab.fileName = QStringLiteral("loudness-tab.png");
    tab.title = QStringLiteral("Loudness tab: target and delivery cards");
    tab.states = {QStringLiteral("standard, measured, check open"), QStringLiteral("compact, club, no master")};
    tab.cell = QSize(1120, 1560);
    tab.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false,
                                                                ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        auto& controller = views.back()->controller();
        const bool measured = state.contains(QStringLiteral("measured"));
        if (measured) {
            model.settings().setAnalysis(model::Analysis{});
            // A master at -13.6 LUFS peaking at -0.6 dBTP: the model checks it against each platform.
            model::MasterReport report;
            report.after.lufs = -13.6;
            report.after.truePeakDB = -0.6;
            model.setReport(report);
            model.setIsExportCurrent(true);
            controller.state().setDeliveryCheckExpanded(true);
        } else {
            model.settings().setTarget(*ui::studio::loudness::builtInTarget("club"));
        }
        auto made = std::make_unique<ui::studio::loudness::LoudnessCardBody>(model, controller);
        ui::kit::EnvScope::set(made.get(), ui::kit::EnvKey::velmarWidthTier,
                               static_cast<int>(measured ? ui::kit::Theme::Layout::WidthTier::standard
                                                         : ui::kit::Theme::Layout::WidthTier::compact));
        made->flush();
        return made;
    };
    if (saveSheetImage(renderWidgetSheet(tab), QDir(folder).filePath(tab.fileName))) written.append(tab.fileName);

    WidgetSheet console;
    console.fileName = QStringLiteral("loudness-console.png");
    console.title = QStringLiteral("Limiter, release check and final output cards");
    console.states = {QStringLiteral("limiter pushed, lock off"), QStringLiteral("release check, one issue"),
                      QStringLiteral("release check, ready"), QStringLiteral("output silent"),
                      QStringLiteral("output warn"), QStringLiteral("output danger")};
    console.cell = QSize(720, 380);
    console.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        using model::ReleaseCheckSeverity;
        if (state.startsWith(QStringLiteral("limiter"))) {
            document::AppModel& model = newModel();
            model.settings().setLimiterPushDB(3.4);
            model.settings().setLimiterArchitecture(model::LimiterArchitecture::adaptive);
            model.settings().setLimiterReleaseStyle(model::LimiterReleaseStyle::punchy);
            model.settings().setTruePeakSafetyLock(false);
            auto made = std::make_unique<ui::studio::loudness::LimiterPanel>(model);
            made->flush();
            return made;
        }
        if (state.startsWith(QStringLiteral("release"))) {
            const bool issue = state.contains(QStringLiteral("issue"));
            const auto severity = [&](ReleaseCheckSeverity s) { return issue ? s : ReleaseCheckSeverity::pass; };
            ui::studio::loudness::ReleaseCheckInputs inputs;
            inputs.checks = {{severity(ReleaseCheckSeverity::fail), "True peak", "The master clips."},
                             {ReleaseCheckSeverity::pass, "Safety lock", "On."},
                             {severity(ReleaseCheckSeverity::warn), "Loudness", "Half a LU under the target."},
                             {ReleaseCheckSeverity::pass, "Limiter stress", "Light."},
                             {ReleaseCheckSeverity::pass, "Mono compatibility", "Fine."},
                             {severity(ReleaseCheckSeverity::warn), "Low-end width", "Wide below 120 Hz."},
                             {ReleaseCheckSeverity::pass, "Dynamics", "Open."}};
            inputs.exportCurrent = true;
            inputs.hasReport = true;
            return std::make_unique<ui::studio::loudness::ReleaseCheckPanel>([inputs] { return inputs; });
        }
        auto meter = std::make_unique<ui::studio::loudness::LiveOutputMeter>();
        if (state.endsWith(QStringLiteral("warn"))) meter->setReadings(-4.0f, -1.8f);
        else if (state.endsWith(QStringLiteral("danger"))) meter->setReadings(-2.5f, -0.2f);
        else meter->setReadings(-96.0f, -96.0f);
        return meter;
    };
    if (saveSheetImage(renderWidgetSheet(console), QDir(folder).filePath(console.fileName)))
        written.append(console.fileName);
    return written;
}

}  // namespace velmar::gallery
