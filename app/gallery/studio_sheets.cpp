#include "studio_sheets.h"

#include <QDir>
#include <QUrl>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "shell/studio_views.h"
#include "ui/kit/motion.h"
#include "ui/kit/tooltips.h"
#include "ui/main/content_view.h"
#include "ui/main/main_window_state.h"
#include "ui/studio/processing_navigator.h"
#include "ui/studio/studio_changed_controls.h"
#include "ui/studio/studio_comparison_differences_view.h"
#include "ui/studio/studio_processor_toolbar.h"
#include "ui/studio/studio_quick_controls.h"
#include "ui/studio/studio_surfaces.h"
#include "model/source/stem.h"
#include "ui/studio/studio_workspace.h"
#include "ui/studio/tone/tone_tab.h"

namespace velmar::gallery {

int studioSheetCount() { return 7; }

QStringList writeStudioSheets(const QString& folder) {
    // Models with no engine on the null audio backend, kept until the sheets are written.
    SheetModels sheetModels;
    const auto newModel = [&]() -> document::AppModel& { return sheetModels.newModel(); };
    QSettings& preferences = sheetModels.preferences();
    QStringList written;

    WidgetSheet frame;
    frame.fileName = QStringLiteral("studio-frame.png");
    frame.title = QStringLiteral("Studio workspace frame: navigator and workspace column");
    frame.states = {QStringLiteral("Direction"), QStringLiteral("Tone bypassed"), QStringLiteral("Focus, Loudness")};
    frame.cell = QSize(1280, 880);
    frame.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        model.setInputURL("/home/user/Music/Night Drive (mix 7).wav");
        model.setStatus("Analyzed (Balanced). Smart settings applied. Live monitoring ready.");
        ui::main::ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        auto view = std::make_unique<ui::main::ContentView>(model, nullptr, false, ui::main::ContentController::Actions{},
                                                            std::move(hooks));
        view->state().setWorkspaceModeRaw(QStringLiteral("Studio"));
        if (state == QStringLiteral("Tone bypassed")) {
            view->state().setSelectedProcessingTab(ui::main::ProcessingTab::tone);
            model.settings().setToneEnabled(false);
        } else if (state.startsWith(QStringLiteral("Focus"))) {
            view->state().setSelectedProcessingTab(ui::main::ProcessingTab::loudness);
            view->state().setProcessorFocused(true);
        }
        view->flush();
        // The Studio views refresh on the next turn; the sheet is drawn before it.
        if (auto* navigator = qobject_cast<ui::studio::ProcessingNavigator*>(view->mainScreen()->processingNavigator()))
            navigator->flush();
        if (auto* workspace = qobject_cast<ui::studio::StudioWorkspace*>(view->mainScreen()->studioWorkspace()))
            workspace->flush();
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(frame), QDir(folder).filePath(frame.fileName))) written.append(frame.fileName);

    // The tab labels alone: selected or not, a long summary shrunk then cut, the surfaces.
    WidgetSheet labels;
    labels.fileName = QStringLiteral("studio-labels.png");
    labels.title = QStringLiteral("Studio tab labels and surfaces");
    labels.states = {QStringLiteral("selected"), QStringLiteral("not selected"), QStringLiteral("long summary"),
                     QStringLiteral("console surface"), QStringLiteral("instrument surface")};
    labels.cell = QSize(260, 90);
    labels.build = [](const QString& state) -> std::unique_ptr<QWidget> {
        using ui::main::ProcessingTab;
        if (state == QStringLiteral("console surface")) {
            auto surface = std::make_unique<ui::studio::StudioConsoleSurface>(true);
            surface->setFixedSize(240, 70);
            return surface;
        }
        if (state == QStringLiteral("instrument surface")) {
            auto surface = std::make_unique<ui::studio::InstrumentSurface>(14);
            surface->setFixedSize(240, 70);
            return surface;
        }
        auto label = std::make_unique<ui::studio::StudioProcessorLabel>(
            ProcessingTab::tone, ui::studio::studioTabTooltip(ProcessingTab::tone));
        label->setSelected(state == QStringLiteral("selected"));
        label->setSummary({state == QStringLiteral("long summary") ? QStringLiteral("12 EQ moves + Dynamic EQ + Stem EQ")
                                                                   : QStringLiteral("2 EQ moves + 1"),
                           QString()});
        label->setFixedWidth(state == QStringLiteral("long summary") ? 150 : 200);
        return label;
    };
    if (saveSheetImage(renderWidgetSheet(labels), QDir(folder).filePath(labels.fileName))) written.append(labels.fileName);

    // The quick controls row: collapsed, expanded with the default three, and four pinned with a
    // captured Smart recommendation, a bypassed stage, Color in multiband and a published tip.
    WidgetSheet quick;
    quick.fileName = QStringLiteral("studio-quick-controls.png");
    quick.title = QStringLiteral("Studio quick controls row");
    quick.states = {QStringLiteral("collapsed"), QStringLiteral("expanded"), QStringLiteral("four, Smart, bypassed")};
    quick.cell = QSize(1000, 130);
    std::vector<std::unique_ptr<ui::main::MainWindowState>> states;
    std::vector<std::unique_ptr<ui::kit::StudioGuidance>> guidances;
    quick.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        preferences.setValue(QString::fromLatin1(ui::studio::StudioQuickControls::EXPANDED_KEY),
                             state != QStringLiteral("collapsed"));
        preferences.setValue(QString::fromLatin1(ui::studio::StudioQuickControls::SELECTION_KEY),
                             state.startsWith(QStringLiteral("four")) ? QStringLiteral("monoBass,compression,color,inputGain")
                                                                       : QStringLiteral("monoBass,compression,limiterDrive"));
        model.settings().setBassMono(120.0);
        model.settings().setLimiterPushDB(1.5);
        guidances.push_back(std::make_unique<ui::kit::StudioGuidance>());
        if (state.startsWith(QStringLiteral("four"))) {
            model::SmartRecommendationState recommendation;
            recommendation.bassMono = 90.0;
            recommendation.compression = 0.2;
            recommendation.drive = 0.3;
            recommendation.inputGainDB = -2.0;
            model.setSmartRecommendationState(recommendation);
            model.settings().setDynamicsEnabled(false);
            model.settings().setSaturatorMultiband(true);
            guidances.back()->show(ui::studio::studioControlGuidance(ui::studio::StudioControl::monoBass),
                                   QUuid::createUuid(), false);
        }
        states.push_back(std::make_unique<ui::main::MainWindowState>(preferences, false));
        auto host = std::make_unique<QWidget>();
        ui::kit::setStudioGuidance(host.get(), guidances.back().get());
        auto* row = new ui::studio::StudioQuickControls(model, *states.back(), preferences, host.get());
        row->setGuidance(guidances.back().get());
        row->setGeometry(10, 10, 980, row->sizeHint().height());
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(quick), QDir(folder).filePath(quick.fileName))) written.append(quick.fileName);

    // The section toolbar: Tone with its chip, Dynamics with its menu on B after an edit, and
    // Loudness with the changed-controls filter on.
    WidgetSheet toolbar;
    toolbar.fileName = QStringLiteral("studio-toolbar.png");
    toolbar.title = QStringLiteral("Studio section toolbar");
    toolbar.states = {QStringLiteral("Tone"), QStringLiteral("Dynamics, B edited"), QStringLiteral("Loudness, changed only")};
    toolbar.cell = QSize(1000, 70);
    toolbar.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        using model::StudioABSlot;
        using model::StudioProcessor;
        document::AppModel& model = newModel();
        states.push_back(std::make_unique<ui::main::MainWindowState>(preferences, false));
        auto host = std::make_unique<QWidget>();
        auto* bar = new ui::studio::StudioProcessorToolbar(model, *states.back(), [] {}, host.get());
        if (state.startsWith(QStringLiteral("Dynamics"))) {
            bar->setProcessor(StudioProcessor::dynamics);
            bar->comparisons().select(StudioABSlot::b, StudioProcessor::dynamics, model);
            model.settings().setCompression(0.6);
            model.settings().setBassControlAmount(0.4);
        } else if (state.startsWith(QStringLiteral("Loudness"))) {
            bar->setProcessor(StudioProcessor::loudness);
            states.back()->setStudioChangedOnly(true);
        }
        bar->flush();
        bar->setGeometry(10, 10, 980, bar->sizeHint().height());
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(toolbar), QDir(folder).filePath(toolbar.fileName))) written.append(toolbar.fileName);

    // The changed-controls list: Tone with two moved bands and its note, Character with a fixed
    // cut and DC removal, and a bypassed Dynamics section.
    WidgetSheet changed;
    changed.fileName = QStringLiteral("studio-changed-controls.png");
    changed.title = QStringLiteral("Studio changed controls");
    changed.states = {QStringLiteral("Tone, two moves"), QStringLiteral("Character, cut and DC"),
                      QStringLiteral("Dynamics, bypassed")};
    changed.cell = QSize(700, 330);
    changed.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        using model::StudioProcessor;
        document::AppModel& model = newModel();
        settings::SettingsStore& s = model.settings();
        auto host = std::make_unique<QWidget>();
        StudioProcessor processor = StudioProcessor::dynamics;
        if (state.startsWith(QStringLiteral("Tone"))) {
            processor = StudioProcessor::tone;
            auto bands = s.eqBands();
            for (std::size_t i = 0; i < bands.size() && i < 3; ++i) {
                if (bands[i].isFilter()) continue;
                bands[i].enabled = true;
                bands[i].gain = i % 2 ? -2.5 : 1.5;
            }
            s.setEqBands(bands);
        } else if (state.startsWith(QStringLiteral("Character"))) {
            processor = StudioProcessor::character;
            model::ResonanceNotch notch;
            notch.id = "gallery";
            notch.freqHz = 3150.0;
            notch.depthDB = 4.5;
            s.setResonanceNotches({notch});
            s.setDcRemove(true);
            s.setDeEss(0.3);
        } else {
            s.setDynamicsEnabled(false);
        }
        auto* list = new ui::studio::StudioChangedControls(model, [] {}, host.get());
        list->setProcessor(processor);
        list->setGeometry(10, 10, 680, 310);
        list->flush();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(changed), QDir(folder).filePath(changed.fileName))) written.append(changed.fileName);

    // The A/B differences popover's content: Dynamics with three differences, and Tone with none.
    WidgetSheet differences;
    differences.fileName = QStringLiteral("studio-comparison-differences.png");
    differences.title = QStringLiteral("Studio A/B differences");
    differences.states = {QStringLiteral("Dynamics, three differences"), QStringLiteral("Tone, the same")};
    differences.cell = QSize(570, 330);
    differences.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        using model::StudioABSlot;
        using model::StudioProcessor;
        document::AppModel& model = newModel();
        auto host = std::make_unique<QWidget>();
        StudioProcessor processor = StudioProcessor::tone;
        if (state.startsWith(QStringLiteral("Dynamics"))) {
            processor = StudioProcessor::dynamics;
            model.studioComparisons().select(StudioABSlot::b, processor, model);
            model.settings().setCompression(0.6);
            model.settings().setBassControlAmount(0.4);
            model.settings().setImpactLowAttack(-0.25);
        }
        auto* view = new ui::studio::StudioComparisonDifferencesView(
            processor, model.studioComparisons().differences(processor, model), host.get());
        view->move(10, 10);
        view->adjustSize();
        return host;
    };
    if (saveSheetImage(renderWidgetSheet(differences), QDir(folder).filePath(differences.fileName)))
        written.append(differences.fileName);

    // The Tone tab: the mix EQ with the Spectrum Match panel over two captured passages, and the
    // Stem EQ card before a preparation (the shipped build: no runtime) and prepared, one target
    // shaped and soloed.
    WidgetSheet tone;
    tone.fileName = QStringLiteral("studio-tone-tab.png");
    tone.title = QStringLiteral("Studio Tone tab: mix EQ and Spectrum Match, Stem EQ");
    tone.states = {QStringLiteral("Mix EQ, passages captured"), QStringLiteral("Stem EQ, no runtime"),
                   QStringLiteral("Stem EQ, prepared")};
    tone.cell = QSize(1280, 1500);
    tone.build = [&](const QString& state) -> std::unique_ptr<QWidget> {
        document::AppModel& model = newModel();
        model.setInputURL(SHEET_SONG_PATH);
        ui::main::ContentView::Hooks hooks;
        hooks.studioViews = shell::studioViewFactories();
        auto view = std::make_unique<ui::main::ContentView>(model, nullptr, false, ui::main::ContentController::Actions{},
                                                            std::move(hooks));
        view->state().setWorkspaceModeRaw(QStringLiteral("Studio"));
        view->state().setSelectedProcessingTab(ui::main::ProcessingTab::tone);
        view->state().setWorkspaceViewportHeight(1500);
        if (state.startsWith(QStringLiteral("Mix EQ"))) {
            model::PrecisionSettings precision = model.settings().precision();
            std::vector<double> source;
            std::vector<double> reference;
            for (int k = 0; k < 64; ++k) {
                source.push_back(-24.0 - 0.45 * k + (k > 40 && k < 50 ? -3.0 : 0.0));
                reference.push_back(-30.0 - 0.38 * k + (k < 12 ? 2.5 : 0.0));
            }
            precision.match.source = model::SpectrumSnapshot{source, 20.0};
            precision.match.reference = model::SpectrumSnapshot{reference, 20.0};
            precision.match.enabled = true;
            model.settings().setPrecision(precision);
            model.settings().setSpectrumCaptureMessage("Reference captured \u00b7 20.0 seconds");
        } else {
            view->state().setShowStereoStemEQ(true);
        }
        if (state == QStringLiteral("Stem EQ, prepared")) {
            model::StereoStemEQState stem;
            stem.model = "htdemucs";
            stem.enabled = true;
            for (const char* name : {"Vocals", "Drums", "Bass", "Other"}) {
                model::Stem source;
                source.id = model::Uuid::random();
                source.name = name;
                source.url = QUrl::fromLocalFile(QStringLiteral("/home/user/.cache/Velmar/StemEQ/") + QString::fromLatin1(name) + QStringLiteral(".wav"));
                source.sourceURL = source.url;
                source.eq = model::Stem::defaultEQ(source.id);
                stem.sources.push_back(source);
            }
            for (model::EQBandParam& band : stem.sources[0].eq) {
                if (!band.isFilter() && band.freq > 2000 && band.freq < 5000) band.gain = 2.5;
                if (band.type == model::EQBandType::highpass) band.enabled = true;
            }
            model.settings().setStereoStemEQ(stem);
            model.setStereoStemEQTarget(model::StereoStemTarget::vocals);
            model.setStereoStemEQSolo(model::StereoStemTarget::vocals);
        }
        view->flush();
        if (auto* navigator = qobject_cast<ui::studio::ProcessingNavigator*>(view->mainScreen()->processingNavigator()))
            navigator->flush();
        if (auto* workspace = qobject_cast<ui::studio::StudioWorkspace*>(view->mainScreen()->studioWorkspace())) {
            workspace->flush();
            if (workspace->toneTab()) workspace->toneTab()->flush();
        }
        view->flush();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(tone), QDir(folder).filePath(tone.fileName))) written.append(tone.fileName);
    return written;
}

}  // namespace velmar::gallery
