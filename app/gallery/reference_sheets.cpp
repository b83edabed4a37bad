#include "reference_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "contact_sheet.h"
#include "document/app_model.h"
#include "model/processing/master_target.h"
#include "sheet_models.h"
#include "ui/main/audition_passages.h"
#include "ui/reference/reference_versions_view.h"

namespace velmar::gallery {

namespace {

model::Analysis sheetAnalysis(double lufs, double peak, double crest, double correlation) {
    model::Analysis a;
    a.lufs = lufs;
    a.truePeakDB = peak;
    a.crestFactorDB = crest;
    a.correlation = correlation;
    return a;
}

model::MasterSnapshot sheetVersion(const std::string& name, double soothe, double compression, double minutes) {
    model::MasterSnapshot s;
    s.name = name;
    s.state.target = *model::MasterTarget::withID("streaming");
    s.state.soothe = soothe;
    s.state.compression = compression;
    // 14:05 and on, the same every run.
    s.createdAt = model::Date::fromUnixSeconds(1767276300.0 + minutes * 60.0);
    return s;
}

// The model as a state shows it: a song, a reference, its measurements, versions.
void prepare(document::AppModel& model, const QString& state) {
    const bool song = state != QStringLiteral("no song");
    model.setInputURL(song ? std::optional<std::string>("/music/Song.wav") : std::nullopt);
    const bool reference = state.startsWith(QStringLiteral("measured")) || state == QStringLiteral("analysing") ||
                           state == QStringLiteral("strip, reference and three versions");
    model.settings().setReferenceURL(reference ? std::optional<std::string>("/music/Night Drive.wav") : std::nullopt);
    model.setIsAnalyzingReference(state == QStringLiteral("analysing"));
    const bool measured = state.startsWith(QStringLiteral("measured"));
    model.setReferenceAnalysis(measured ? std::optional(sheetAnalysis(-9.2, -0.8, 8.1, 0.74)) : std::nullopt);
    model.settings().setAnalysis(measured ? std::optional(sheetAnalysis(-13.4, -2.1, 11.6, 0.86)) : std::nullopt);
    model.settings().setReferenceProfileMatched(state == QStringLiteral("measured, applied"));
    std::vector<model::MasterSnapshot> versions;
    if (state.contains(QStringLiteral("versions")) || measured) {
        versions = {sheetVersion("A", 0.4, 0.35, 0), sheetVersion("Warmer low end", 0.25, 0.5, 6),
                    sheetVersion("C", 0.0, 0.2, 11)};
    }
    model.setSnapshots(versions);
    model.setLoadedSnapshotID(versions.size() > 1 ? std::optional(versions[1].id) : std::nullopt);
}

}  // namespace

int referenceSheetCount() { return 3; }

QStringList writeReferenceSheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    document::AppModel model(sheetModelServices(preferences, scratch));
    QStringList written;

    WidgetSheet window;
    window.fileName = QStringLiteral("reference-window.png");
    window.title = QStringLiteral("Reference & Versions window");
    window.states = {QStringLiteral("no song"), QStringLiteral("analysing"), QStringLiteral("measured, profile open"),
                     QStringLiteral("measured, applied")};
    window.cell = QSize(1000, 760);
    window.build = [&model](const QString& state) -> std::unique_ptr<QWidget> {
        prepare(model, state);
        auto view = std::make_unique<ui::reference::ReferenceVersionsView>(model, nullptr, [] {});
        view->referencePanel()->setProfileExpanded(state == QStringLiteral("measured, profile open"));
        view->refresh();
        return view;
    };
    if (saveSheetImage(renderWidgetSheet(window), QDir(folder).filePath(window.fileName))) written.append(window.fileName);

    WidgetSheet strip;
    strip.fileName = QStringLiteral("reference-summary.png");
    strip.title = QStringLiteral("Reference & Versions strip");
    strip.states = {QStringLiteral("no song"), QStringLiteral("strip, reference and three versions")};
    strip.cell = QSize(640, 80);
    strip.build = [&model](const QString& state) -> std::unique_ptr<QWidget> {
        prepare(model, state);
        auto made = std::make_unique<ui::reference::ReferenceVersionsSummary>(model, nullptr);
        made->setFixedWidth(600);
        return made;
    };
    if (saveSheetImage(renderWidgetSheet(strip), QDir(folder).filePath(strip.fileName))) written.append(strip.fileName);

    // The passages popover's panel and the editor's bar under the waveform.
    WidgetSheet passages;
    passages.fileName = QStringLiteral("reference-passages.png");
    passages.title = QStringLiteral("Passages panel and editor bar");
    passages.states = {QStringLiteral("panel, empty"), QStringLiteral("panel, three passages"),
                       QStringLiteral("panel, new passage form"), QStringLiteral("editor bar, drawn passage")};
    passages.cell = QSize(440, 420);
    passages.build = [&model](const QString& state) -> std::unique_ptr<QWidget> {
        prepare(model, QStringLiteral("no song"));
        std::vector<model::AuditionRegion> regions;
        if (state == QStringLiteral("panel, three passages")) {
            regions = {{model::Uuid::random(), "Chorus", 60.0, 70.0}, {model::Uuid::random(), "Bass check", 95.0, 103.5},
                       {model::Uuid::random(), "Outro", 170.0, 180.0}};
        }
        model.settings().setAuditionRegions(regions);
        const bool bar = state.startsWith(QStringLiteral("editor"));
        model.settings().setAuditionDraft(bar ? std::optional<model::AuditionRegion>(model::AuditionRegion{
                                                    model::Uuid::random(), "Passage 1", 62.0, 78.5})
                                              : std::nullopt);
        model.settings().setAuditionEditorActive(bar);
        if (bar) {
            auto made = std::make_unique<ui::main::PassageEditorBar>(model, nullptr);
            made->setFixedWidth(420);
            return made;
        }
        auto panel = std::make_unique<ui::main::AuditionRegionsPanel>(model, nullptr);
        if (state == QStringLiteral("panel, new passage form")) panel->newAtPlayhead();
        panel->setFixedWidth(410);
        return panel;
    };
    if (saveSheetImage(renderWidgetSheet(passages), QDir(folder).filePath(passages.fileName))) {
        written.append(passages.fileName);
    }
    return written;
}

}  // namespace velmar::gallery
