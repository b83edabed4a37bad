#include "chrome_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include <cmath>

#include "settings/control_model.h"
#include "ui/main/fade_controls.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/main_window_state.h"
#include "ui/main/source_comparison_row.h"
#include "ui/main/status_bar.h"
#include "ui/main/transport_row.h"
#include "ui/main/waveform_card.h"
#include "ui/main/window_header.h"
#include "ui/viz/player_readings.h"

namespace velmar::gallery {

namespace {

using namespace ui::main;

class ChromeSheetHeaderModel final : public WindowHeaderModel {
public:
    bool hasInput() const override { return loaded; }
    QString fileName() const override { return name; }
    QString documentBaseName() const override { return name; }
    bool isStemSession() const override { return stems; }
    bool hasSessionURL() const override { return url; }
    bool isSessionDirty() const override { return dirty; }
    bool isExporting() const override { return exporting; }
    bool studioWorkspaceVisible() const override { return studio; }
    AppearanceChoice appearance() const override { return AppearanceChoice::system; }
    void setAppearance(AppearanceChoice) override {}
    void renameStemSession(const QString&) override {}
    void openAudio() override {}
    void saveSession() override {}
    void showQuickFind() override {}
    void presentHelp() override {}
    void presentReview() override {}
    void showExportOptions() override {}
    bool loaded = true, stems = false, url = false, dirty = false, exporting = false, studio = true;
    QString name = QStringLiteral("Midnight Drive (final mix 3).wav");
};

class ChromeSheetStatusModel final : public StatusBarModel {
public:
    std::optional<QString> errorMessage() const override { return error; }
    std::optional<QString> liveEngineError() const override { return std::nullopt; }
    std::optional<QString> exportQualityWarning() const override { return warning; }
    bool hasActivityToast() const override { return false; }
    bool isWorking() const override { return working; }
    QString status() const override { return statusText; }
    bool hasInput() const override { return loaded; }
    std::optional<SongFormat> format() const override {
        return loaded ? std::optional<SongFormat>(SongFormat{44100, 2, 215.9}) : std::nullopt;
    }
    bool playingReference() const override { return false; }
    bool playingMastered() const override { return mastered; }
    bool masteredReady() const override { return true; }
    bool hasRenderedMaster() const override { return false; }
    std::optional<QString> error, warning;
    bool working = false, loaded = true, mastered = false;
    QString statusText = QStringLiteral("Drop a track to begin.");
};

// Holds a cell's models and state; its views go first, so no view outlives what it reads.
class ChromeSheetCell final : public QWidget {
public:
    ChromeSheetCell() {
        column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        settings = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        state = std::make_unique<MainWindowState>(*settings, false);
    }
    ~ChromeSheetCell() override {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    }
    QVBoxLayout* column = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<MainWindowState> state;
    ChromeSheetHeaderModel header;
    ChromeSheetStatusModel status;
};

std::unique_ptr<QWidget> headerCell(const QString& which) {
    auto cell = std::make_unique<ChromeSheetCell>();
    ChromeSheetHeaderModel& model = cell->header;
    if (which == QStringLiteral("nothing loaded")) model.loaded = false;
    if (which == QStringLiteral("saved stems, Guided")) {
        model.stems = true;
        model.url = true;
        model.studio = false;
        model.name = QStringLiteral("Band Session");
    }
    if (which == QStringLiteral("unsaved, exporting")) {
        model.url = true;
        model.dirty = true;
        model.exporting = true;
    }
    cell->state->setWorkspaceModeRaw(model.studio ? QStringLiteral("Studio") : QStringLiteral("Guided"));
    cell->column->addWidget(new WindowHeader(model, *cell->state));
    auto* badge = new FileBadge;
    badge->setFileName(model.loaded ? std::optional<QString>(model.name) : std::nullopt);
    cell->column->addWidget(badge, 0, Qt::AlignLeft);
    if (which == QStringLiteral("unsaved, exporting"))
        cell->column->addWidget(new DetachedToolNotice(QStringLiteral("Repair Workbench"), {}, {}));
    cell->column->addStretch(1);
    return cell;
}

std::unique_ptr<QWidget> statusCell(const QString& which) {
    auto cell = std::make_unique<ChromeSheetCell>();
    ChromeSheetStatusModel& model = cell->status;
    if (which == QStringLiteral("resting")) model.loaded = false;
    if (which == QStringLiteral("working, live master")) {
        model.working = true;
        model.mastered = true;
        model.statusText = QStringLiteral("Rendering the master…");
    }
    if (which == QStringLiteral("export check"))
        model.warning = QStringLiteral("True peak reaches -0.4 dBTP, above the -1.0 dBTP ceiling.");
    if (which == QStringLiteral("error")) model.error = QStringLiteral("The file could not be read.");
    cell->column->setContentsMargins(0, 12, 0, 12);
    cell->column->addStretch(1);
    cell->column->addWidget(new StatusBar(model));
    return cell;
}

// ---- The waveform card and the listening consoles ----------------------------------------------

class ChromeSheetCardModel final : public WaveformCardModel {
public:
    WaveformCardInputs inputs() const override { return in; }
    void openAudio() override {}
    void seek(double) override {}
    void toggleChannelMute(model::OutputChannelMute) override {}
    void checkpoint() override {}
    void editFade(ui::kit::FadeEnvelopeOverlay::Handle, double) override {}
    void zoomRepair(double, double) override {}
    void panRepair(double) override {}
    void setRepairMode(bool) override {}
    void setCompactWaveformWorkspace(bool) override {}
    void setStudioListeningDetails(bool) override {}
    void refreshRepairZoomWave() override {}
    void stopRepairPreviewKeepingFile() override {}
    void showRepairWindow() override {}
    void returnRepairHere() override {}
    WaveformCardInputs in;
};

class ChromeSheetReadings final : public ui::viz::PlayerReadings {
public:
    double progress() const override { return 0.36; }
    double duration() const override { return 187.0; }
    bool isPlaying() const override { return false; }
    float outputPeakDB() const override { return -6.0f; }
};

class ChromeSheetControls final : public settings::ControlModel {
public:
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override {}
    void setCompressionAmount(int, double) override {}
    void setCompressionMode(int, const std::string&) override {}
    void setFadeLength(settings::FadeEnd, double) override {}
    void setFadeShape(settings::FadeEnd, double) override {}
    settings::SettingsStore store;
};

class ChromeSheetTransport final : public TransportModel {
public:
    bool hasInput() const override { return true; }
    bool isSummingStems() const override { return false; }
    bool isAnalyzing() const override { return false; }
    bool isInitialProcessing() const override { return false; }
    bool repairPreviewActive() const override { return false; }
    double transportDuration() const override { return 187.0; }
    void play() override {}
    void pause() override {}
    void stop() override {}
    void seek(double) override {}
};

class ChromeSheetComparison final : public SourceComparisonModel {
public:
    bool playingReference() const override { return false; }
    bool playingMastered() const override { return true; }
    bool masteredReady() const override { return true; }
    bool hasRenderedMaster() const override { return false; }
    bool hasReference() const override { return true; }
    bool gainMatchEnabled() const override { return false; }
    bool monoCheckEnabled() const override { return false; }
    bool isPreparingExportMaster() const override { return false; }
    std::vector<SavedVersionPill> versions() const override { return {}; }
    void switchTo(bool) override {}
    void switchToReference() override {}
    void setGainMatchEnabled(bool) override {}
    void setMonoCheck(bool) override {}
    void loadVersion(const QString&) override {}
};

// A song's peaks: a verse, a louder chorus and a fade, the right channel a little quieter.
playback::WaveformPeaks chromeSheetPeaks() {
    playback::WaveformPeaks p;
    for (int i = 0; i < 900; ++i) {
        const double t = i / 900.0;
        const double section = t < 0.35 ? 0.55 : t < 0.8 ? 0.9 : 0.9 * (1.0 - (t - 0.8) / 0.2);
        const double wobble = 0.75 + 0.25 * std::abs(std::sin(i * 0.37)) * std::abs(std::cos(i * 0.11));
        p.left.push_back(float(section * wobble));
        p.right.push_back(float(section * wobble * 0.88));
    }
    return p;
}

class ChromeSheetListeningCell final : public QWidget {
public:
    ChromeSheetListeningCell() {
        column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        model.in.canvas.hasInput = true;
        model.in.canvas.displayWave = chromeSheetPeaks();
        model.in.canvas.duration = 187.0;
        model.in.canvas.playbackSource = model::PlaybackSource::mastered;
        model.in.fileName = QStringLiteral("Midnight Drive (final mix 3).wav");
        model.in.inputSignal = inputSignalState(std::nullopt, 0.0);
        model.in.canvas.fades = ui::kit::FadeEnvelope{4.0, 8.0, 0.0, 0.0, 0.0, 0.0};
    }
    ~ChromeSheetListeningCell() override {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    }
    ListeningParts parts() {
        ListeningParts p;
        p.readings = &readings;
        p.transport = &transport;
        p.comparison = &comparison;
        p.makeFadeControls = [this](QWidget* parent) { return new FadeControls(controls, parent); };
        return p;
    }
    QVBoxLayout* column = nullptr;
    ChromeSheetCardModel model;
    ChromeSheetReadings readings;
    ChromeSheetControls controls;
    ChromeSheetTransport transport;
    ChromeSheetComparison comparison;
};

std::unique_ptr<QWidget> cardCell(const QString& which) {
    auto cell = std::make_unique<ChromeSheetListeningCell>();
    WaveformCardInputs& in = cell->model.in;
    const bool compact = which == QStringLiteral("compact");
    in.canvas.compact = compact;
    in.canvas.storedCompact = compact;
    if (which == QStringLiteral("nothing loaded")) {
        in.canvas.hasInput = false;
        in.canvas.displayWave = {};
        in.canvas.duration = 0.0;
        in.fileName = std::nullopt;
    }
    if (which == QStringLiteral("repair open in its window")) {
        in.canvas.repairMode = true;
        in.hasToolStore = true;
        in.repairToolDetached = true;
    }
    if (which == QStringLiteral("Original heard")) in.canvas.auditioningMastered = false;
    cell->column->addWidget(new WaveformCard(cell->model, cell->parts()));
    cell->column->addStretch(1);
    return cell;
}

std::unique_ptr<QWidget> consoleCell(const QString& which) {
    auto cell = std::make_unique<ChromeSheetListeningCell>();
    WaveformCardInputs& in = cell->model.in;
    in.canvas.compact = false;
    if (which == QStringLiteral("Studio, hot input")) {
        model::Analysis hot;
        hot.samplePeakDB = -2.2;
        hot.lufs = -11.0;
        in.inputSignal = inputSignalState(hot, 0.0);
    }
    if (which == QStringLiteral("Studio, waveform, details")) {
        in.canvas.compact = true;
        in.studioListeningDetails = true;
    }
    if (which == QStringLiteral("repair console")) {
        in.exportCurrent = true;
        in.hasReport = true;
        cell->column->addWidget(new RepairListeningConsole(cell->model, cell->parts()));
    } else {
        cell->column->addWidget(new StudioListeningConsole(cell->model, cell->parts()));
    }
    cell->column->addStretch(1);
    return cell;
}

const std::vector<WidgetSheet>& chrome_sheets_list() {
    static const std::vector<WidgetSheet> sheets{
        {QStringLiteral("main-window-header.png"), QStringLiteral("Window header, file badge, detached notice"),
         QStringList{QStringLiteral("nothing loaded"), QStringLiteral("never saved"), QStringLiteral("saved stems, Guided"),
                     QStringLiteral("unsaved, exporting")},
         QSize(1080, 150), headerCell},
        {QStringLiteral("main-status-bar.png"), QStringLiteral("Status bar"),
         QStringList{QStringLiteral("resting"), QStringLiteral("working, live master"), QStringLiteral("export check"),
                     QStringLiteral("error")},
         QSize(1080, 72), statusCell},
        {QStringLiteral("main-waveform-card.png"), QStringLiteral("Waveform card"),
         QStringList{QStringLiteral("nothing loaded"), QStringLiteral("compact"), QStringLiteral("expanded"),
                     QStringLiteral("Original heard"), QStringLiteral("repair open in its window")},
         QSize(1080, 470), cardCell},
        {QStringLiteral("main-listening-consoles.png"), QStringLiteral("Listening consoles"),
         QStringList{QStringLiteral("Studio, hot input"), QStringLiteral("Studio, waveform, details"),
                     QStringLiteral("repair console")},
         QSize(1080, 300), consoleCell},
    };
    return sheets;
}

}  // namespace

int chromeSheetCount() { return static_cast<int>(chrome_sheets_list().size()); }

QStringList writeChromeSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : chrome_sheets_list())
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
