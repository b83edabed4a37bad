#include "direction_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/motion.h"
#include "ui/main/content_view.h"
#include "ui/smart/smart_verification_view.h"
#include "ui/studio/direction/direction_card.h"
#include "ui/studio/direction/direction_popovers.h"

namespace velmar::gallery {

namespace {

// A song measured at the streaming target with a suggestion and a music context, so the tiles,
// the insights and the measured profile all show.
model::Analysis analysedSong() {
    model::Analysis a;
    a.lufs = -14.0;
    a.truePeakDB = -1.0;
    a.crestFactorDB = 9.5;
    a.correlation = 0.5;
    a.spectralBalance = {0.5, 0.0, 0.0, 0.0, -0.5, 0.0, 0.0};
    model::Suggestion s;
    s.target = "streaming";
    a.suggestion = s;
    model::MusicContext context;
    context.music = 0.8;
    context.sectionAgreement = 1.0;
    context.sectionsAnalyzed = 4;
    context.electronic = 0.5;
    context.vocals = 0.4;
    a.musicContext = context;
    return a;
}

}  // namespace

int directionSheetCount() { return 3; }

QStringList writeDirectionSheets(const QString& folder) {
    SheetModels sheetModels;
    std::vector<std::unique_ptr<ui::main::ContentView>> views;
    // An analysed model with no engine on the null audio backend, kept until the sheets are written.
    const auto newModel = [&]() -> document::AppModel& {
        document::AppModel& model = sheetModels.newModel(true);
        model.settings().setAnalysis(analysedSong());
        model.settings().setWidthHighPct(112);
        return model;
    };
    QStringList written;

    WidgetSheet card;
    card.fileName = QStringLiteral("direction-card.png");
    card.title = QStringLiteral("Direction recommendation card, analysed");
    card.states = {QStringLiteral("compact"), QStringLiteral("wide, why open")};
    card.cell = QSize(1120, 640);
    card.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        views.push_back(std::make_unique<ui::main::ContentView>(model, nullptr, false,
                                                                ui::main::ContentController::Actions{},
                                                                ui::main::ContentView::Hooks{}));
        auto& controller = views.back()->controller();
        const bool wide = state.startsWith(QStringLiteral("wide"));
        controller.state().setDirectionWhyExpanded(wide);
        auto made = std::make_unique<ui::studio::direction::DirectionCard>(model, controller);
        ui::kit::EnvScope::set(made.get(), ui::kit::EnvKey::velmarWidthTier,
                               static_cast<int>(wide ? ui::kit::Theme::Layout::WidthTier::wide
                                                     : ui::kit::Theme::Layout::WidthTier::compact));
        made->flush();
        return made;
    };
    if (saveSheetImage(renderWidgetSheet(card), QDir(folder).filePath(card.fileName))) written.append(card.fileName);

    WidgetSheet popovers;
    popovers.fileName = QStringLiteral("direction-popovers.png");
    popovers.title = QStringLiteral("Smart boundaries and Sound Context popovers");
    popovers.states = {QStringLiteral("boundaries, color off"), QStringLiteral("sound context, two influences")};
    popovers.cell = QSize(520, 860);
    popovers.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        if (state.startsWith(QStringLiteral("boundaries"))) {
            auto permissions = model::SmartAnalysisPermissions::all();
            permissions.color = false;
            model.setSmartAnalysisPermissions(permissions);
            return std::make_unique<ui::studio::direction::SmartBoundariesPopover>(model);
        }
        model::SmartGenreGuidance guidance;
        guidance.primary = model::MusicGenreFamily::electronicDance;
        guidance.secondary = model::MusicGenreFamily::vocalPop;
        guidance.primaryWeight = 0.65;
        model.setSmartGenreGuidance(guidance);
        return std::make_unique<ui::studio::direction::SoundContextPopover>(model, [] {});
    };
    if (saveSheetImage(renderWidgetSheet(popovers), QDir(folder).filePath(popovers.fileName)))
        written.append(popovers.fileName);

    WidgetSheet check;
    check.fileName = QStringLiteral("smart-check-panel.png");
    check.title = QStringLiteral("Settings check panel");
    check.states = {QStringLiteral("running"),        QStringLiteral("ready"),
                    QStringLiteral("no passages"),    QStringLiteral("closer listen"),
                    QStringLiteral("refinement"),     QStringLiteral("kept, full-song results"),
                    QStringLiteral("embedded, refinement")};
    check.cell = QSize(860, 300);
    check.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        ui::smartcheck::SmartCheckPanelInput in;
        in.canReview = true;
        model::SmartVerificationReport report;
        report.status = "checked";
        report.passages = 3;
        report.tested = 6;
        report.title = "Lighter compression";
        if (state == QStringLiteral("running")) in.working = true;
        if (state == QStringLiteral("no passages")) {
            report.status = "unavailable";
            report.passages = report.tested = 0;
            report.title = "No suitable passages to check";
            in.report = report;
        }
        if (state == QStringLiteral("closer listen")) {
            report.concerns = {"The chorus loses some punch"};
            in.report = report;
        }
        if (state.contains(QStringLiteral("refinement"))) {
            report.patch = {{"compression_scale", 0.8}};
            report.concerns = {"Busy top end"};
            in.report = report;
        }
        if (state.startsWith(QStringLiteral("kept"))) {
            in.report = report;
            in.hasFullSongResults = true;
        }
        ui::main::SmartCheckPlacement placement;
        placement.embedded = state.startsWith(QStringLiteral("embedded"));
        auto made = std::make_unique<ui::smartcheck::SmartVerificationPanel>(model, placement);
        made->present(ui::smartcheck::smartCheckPanelState(in));
        return made;
    };
    if (saveSheetImage(renderWidgetSheet(check), QDir(folder).filePath(check.fileName))) written.append(check.fileName);
    return written;
}

}  // namespace velmar::gallery
