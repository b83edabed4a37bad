#include "listening_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "contact_sheet.h"
#include "playback/engine/engine_output_devices.h"
#include "playback/engine/realtime_engine.h"
#include "ui/main/input_signal_mini.h"
#include "ui/main/output_device_picker.h"
#include "ui/main/source_comparison_row.h"
#include "ui/main/transport_row.h"
#include "ui/viz/player_readings.h"

namespace velmar::gallery {

namespace {

using namespace ui::main;

class ListeningSheetTransport final : public TransportModel {
public:
    bool hasInput() const override { return input; }
    bool isSummingStems() const override { return false; }
    bool isAnalyzing() const override { return false; }
    bool isInitialProcessing() const override { return false; }
    bool repairPreviewActive() const override { return false; }
    double transportDuration() const override { return input ? 187.0 : 0.0; }
    void play() override {}
    void pause() override {}
    void stop() override {}
    void seek(double) override {}
    bool input = true;
};

class ListeningSheetReadings final : public ui::viz::PlayerReadings {
public:
    double progress() const override { return position; }
    double duration() const override { return 187.0; }
    bool isPlaying() const override { return playing; }
    float outputPeakDB() const override { return -6.0f; }
    double position = 0.0;
    bool playing = false;
};

class ListeningSheetControls final : public settings::ControlModel {
public:
    const settings::SettingsStore& settings() const override { return store; }
    void checkpoint() override {}
    void setCompressionAmount(int, double) override {}
    void setCompressionMode(int, const std::string&) override {}
    void setFadeLength(settings::FadeEnd, double) override {}
    void setFadeShape(settings::FadeEnd, double) override {}
    settings::SettingsStore store;
};

class ListeningSheetDevices final : public playback::OutputDeviceProvider {
public:
    std::vector<playback::OutputDeviceEntry> enumerate(bool) override {
        return {{0, "pulse/Built-in Audio", "Built-in Audio", 2},
                {1, "alsa/Studio Monitor Interface with a very long product name, Line Out 3/4",
                 "Studio Monitor Interface with a very long product name, Line Out 3/4", 2}};
    }
    std::optional<uint32_t> defaultOutputDevice() override { return 0; }
};

class ListeningSheetComparison final : public SourceComparisonModel {
public:
    bool playingReference() const override { return false; }
    bool playingMastered() const override { return mastered; }
    bool masteredReady() const override { return ready; }
    bool hasRenderedMaster() const override { return false; }
    bool hasReference() const override { return reference; }
    bool gainMatchEnabled() const override { return gainMatch; }
    bool monoCheckEnabled() const override { return false; }
    bool isPreparingExportMaster() const override { return !ready; }
    std::vector<SavedVersionPill> versions() const override { return list; }
    void switchTo(bool) override {}
    void switchToReference() override {}
    void setGainMatchEnabled(bool) override {}
    void setMonoCheck(bool) override {}
    void loadVersion(const QString&) override {}
    bool mastered = false, ready = true, reference = true, gainMatch = false;
    std::vector<SavedVersionPill> list;
};

// Holds a cell's models; its views go first, so no view outlives what it reads.
class ListeningSheetCell final : public QWidget {
public:
    ListeningSheetCell() {
        column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
    }
    ~ListeningSheetCell() override {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    }
    QVBoxLayout* column = nullptr;
    ListeningSheetTransport transport;
    ListeningSheetReadings readings;
    ListeningSheetControls controls;
    ListeningSheetComparison comparison;
    QTemporaryDir dir;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<playback::RealtimeEngine> engine;
    std::unique_ptr<playback::EngineOutputDevices> devices;
    std::vector<std::unique_ptr<ListeningSheetControls>> verdictModels;
};

std::unique_ptr<QWidget> transportCell(const QString& state) {
    auto cell = std::make_unique<ListeningSheetCell>();
    const bool integrated = state == QStringLiteral("compact");
    cell->transport.input = state != QStringLiteral("disabled");
    cell->readings.position = cell->transport.input ? 0.36 : 0.0;
    cell->readings.playing = state == QStringLiteral("playing");
    auto* row = new TransportRow(cell->transport, cell->readings, integrated);
    row->setCompact(integrated);
    cell->column->addWidget(row);
    cell->column->addStretch(1);
    return cell;
}

std::unique_ptr<QWidget> inputCell(const QString& state) {
    auto cell = std::make_unique<ListeningSheetCell>();
    const std::pair<double, double> levels[] = {{-0.4, -9.0}, {-2.2, -11.0}, {-6.0, -14.0}, {-21.0, -30.0}};
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    if (state == QStringLiteral("waiting")) {
        column->addWidget(new InputSignalMini(cell->controls, {}), 0, Qt::AlignLeft);
    } else {
        // One readout per verdict, each over its own analysis.
        for (const auto& [peak, lufs] : levels) {
            auto* own = cell->verdictModels.emplace_back(std::make_unique<ListeningSheetControls>()).get();
            model::Analysis analysis;
            analysis.samplePeakDB = peak;
            analysis.lufs = lufs;
            own->store.setAnalysis(analysis);
            own->store.setInputGainDB(peak < -20 ? -1.5 : 0.0);
            column->addWidget(new InputSignalMini(*own, {}), 0, Qt::AlignLeft);
        }
    }
    cell->column->addLayout(column);
    cell->column->addStretch(1);
    if (state == QStringLiteral("disabled")) cell->setEnabled(false);
    return cell;
}

std::unique_ptr<QWidget> outputCell(const QString& state) {
    auto cell = std::make_unique<ListeningSheetCell>();
    cell->settings = std::make_unique<QSettings>(cell->dir.filePath("settings.ini"), QSettings::IniFormat);
    playback::RealtimeEngineOptions options;
    options.backend = playback::AudioBackendKind::null;
    options.outputSampleRate = 48000.0;
    cell->engine = std::make_unique<playback::RealtimeEngine>(options);
    cell->devices = std::make_unique<playback::EngineOutputDevices>(
        *cell->engine, std::make_unique<ListeningSheetDevices>(), *cell->settings);
    cell->devices->start(false);
    if (state == QStringLiteral("chosen")) {
        cell->devices->selectDevice(std::string("alsa/Studio Monitor Interface with a very long product name, Line Out 3/4"));
    }
    cell->column->addWidget(new OutputDevicePicker(*cell->devices), 0, Qt::AlignLeft);
    cell->column->addStretch(1);
    if (state == QStringLiteral("disabled")) cell->setEnabled(false);
    return cell;
}

std::unique_ptr<QWidget> comparisonCell(const QString& state) {
    auto cell = std::make_unique<ListeningSheetCell>();
    ListeningSheetComparison& model = cell->comparison;
    if (state != QStringLiteral("original")) {
        model.list = {{"a", "A", "A", false}, {"b", "B", "Warm", true}, {"c", "C", "C", false}};
        model.mastered = true;
        model.gainMatch = true;
    }
    if (state == QStringLiteral("disabled")) {
        model.ready = false;
        model.reference = false;
        model.mastered = false;
        model.list.clear();
    }
    auto* row = new SourceComparisonRow(model);
    auto* headphones = new QWidget;  // where the headphone control goes
    headphones->setFixedSize(0, 0);
    row->setHeadphoneControl(headphones);
    if (state == QStringLiteral("narrow")) {
        row->setFixedWidth(300);
        cell->column->addWidget(row, 0, Qt::AlignLeft);
    } else {
        cell->column->addWidget(row);
    }
    cell->column->addStretch(1);
    if (state == QStringLiteral("disabled")) row->setEnabled(false);
    return cell;
}

const std::vector<WidgetSheet>& listening_sheets_list() {
    static const std::vector<WidgetSheet> sheets{
        {QStringLiteral("main-transport-row.png"), QStringLiteral("Transport row"),
         QStringList{QStringLiteral("enabled"), QStringLiteral("playing"), QStringLiteral("compact"),
                     QStringLiteral("disabled")},
         QSize(560, 72), transportCell},
        {QStringLiteral("main-input-signal.png"), QStringLiteral("Input signal and trim"),
         QStringList{QStringLiteral("verdicts"), QStringLiteral("waiting"), QStringLiteral("disabled")}, QSize(360, 150),
         inputCell},
        {QStringLiteral("main-output-device-picker.png"), QStringLiteral("Output device picker"),
         QStringList{QStringLiteral("default"), QStringLiteral("chosen"), QStringLiteral("disabled")}, QSize(260, 56),
         outputCell},
        {QStringLiteral("main-source-comparison.png"), QStringLiteral("Source comparison row"),
         QStringList{QStringLiteral("original"), QStringLiteral("versions"), QStringLiteral("narrow"),
                     QStringLiteral("disabled")},
         QSize(720, 150), comparisonCell},
    };
    return sheets;
}

}  // namespace

int listeningSheetCount() { return static_cast<int>(listening_sheets_list().size()); }

QStringList writeListeningSheets(const QString& folder) {
    QStringList written;
    for (const WidgetSheet& sheet : listening_sheets_list())
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    return written;
}

}  // namespace velmar::gallery
