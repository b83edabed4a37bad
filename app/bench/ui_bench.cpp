// velmar-ui-bench: plays a generated 20-second song on the null backend for 20 s and prints the
// frames the live views drew per second and the GUI thread's share of one core (its own user and
// system time from getrusage over the wall time), with the whole process's share beside it and
// each thread's (from /proc/self/task: the audio callback's thread among them).
//
// By default the views stand in one window: a loudness meter, a spectrum analyzer, a waveform
// playhead and the four-tile stereo band field. --main-window shows the application's real main
// window instead (launched as the program launches it, the song loaded without Smart Analysis,
// Studio with the listening details open). --no-views keeps the default window hidden, which
// gives the engine's own share of the GUI thread; --no-scopes leaves the band field out;
// --paints adds the paint events per second of each kind of widget (and the pixels each paints). With --main-window, --smart
// loads the song with Smart Analysis (its Smart settings play; the engine program must stand
// beside this one, as the build links it, and the run stops at once with a message naming the
// place when it does not)
// and prints a "row smart-ready" line first: the seconds from the load request (the answer to
// the import question) to the live chain holding the decoded song and to the status saying the
// Smart settings are applied and live monitoring is ready, each status shown on the way going to
// the error stream with its time, then waits for the one measurement of the live master's loudness
// that the new settings start and says how long it took; --guided opens the Guided workspace instead of Studio, and --song-seconds N
// makes the song N seconds long (a 7-minute song: 420; at least long enough to play through
// every view and drag asked for); 20 s of it are measured either way (--seconds N another
// span). With --main-window, --view NAME (a list with commas, or "all") brings each named
// view on show in turn (guided, direction, tone-eq, tone-dynamic-eq, tone-spectrum-match,
// tone-stem-eq, stereo, cleanup, resonance, clarity, air, color, dynamics-compression,
// dynamics-low-end, dynamics-temporal, dynamics-impact, loudness) and measures it, its header
// naming the view and a closing "row" line giving the GUI thread, the process, the audio thread
// and the window passes a second; --drag NAME drags the view's main control for 5 s and prints
// the window passes a second, the longest gap between two and the pixels painted a pass.
// --headphones (with --main-window) opens the headphone window beside the main window before
// anything is measured, as its pill in the listening bar opens it, and says so in each header;
// --headphone-monitoring also switches headphone monitoring on (the window's level card then
// follows the monitor's readouts). The views draw with GL when the platform makes a hardware
// context, or any context with VELMAR_GL=force (run it under xvfb-run with QT_QPA_PLATFORM=xcb
// and VELMAR_GL=force for Mesa's software GL); --painter keeps them on the QPainter path. The
// pointer is put outside the window first (idle playback).
// --memory (with --main-window) instead prints the process's resident memory before the song is
// opened, its peak while the song loads (without Smart Analysis) and after, and its size once the
// session is closed, each beside the decoded song (two channels of 32-bit samples); --stems N
// adds the same rows for a stem session of N such songs (the engine program must stand beside
// this one). Not run by CI; figures only, no thresholds.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QOffscreenSurface>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cxxabi.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bench_usage.h"
#include "bridge/engine_runner.h"
#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "shell/app_appearance.h"
#include "shell/app_delegate.h"
#include "shell/main_window.h"
#include "shell/prompter.h"
#include "support/live_chain.h"
#include "ui/kit/knob.h"
#include "ui/main/content_view.h"
#include "ui/main/main_screen.h"
#include "ui/main/main_window_state.h"
#include "ui/main/sticky_scroll_area.h"
#include "ui/main/workspace_enums.h"
#include "ui/tools/tool_window.h"
#include "ui/tools/tool_window_store.h"
#include "ui/viz/engine_player_readings.h"
#include "ui/viz/gl_programs.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/loudness_readings.h"
#include "ui/viz/spectrum_analyzer_view.h"
#include "ui/viz/stereo_band_field_scope.h"
#include "ui/viz/waveform_view.h"

namespace {

double ui_bench_cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}
double ui_bench_thread_cpu_seconds() { return ui_bench_cpu_seconds(RUSAGE_THREAD); }
double ui_bench_process_cpu_seconds() { return ui_bench_cpu_seconds(RUSAGE_SELF); }

// Each thread's processor time so far (user and system, in clock ticks) by its id, with its name,
// from /proc/self/task: which thread the process's share goes to.
struct UiBenchThreadTime {
    std::string name;
    long long ticks = 0;
};
std::map<long, UiBenchThreadTime> ui_bench_thread_times() {
    std::map<long, UiBenchThreadTime> threads;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const std::string text = stat.readAll().toStdString();
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        // After the name: state, then fields 4 to 13, then utime (14) and stime (15).
        std::vector<std::string> fields;
        std::string field;
        for (size_t k = close + 2; k <= text.size(); ++k) {
            if (k == text.size() || text[k] == ' ') {
                fields.push_back(field);
                field.clear();
            } else {
                field += text[k];
            }
        }
        if (fields.size() < 13) continue;
        threads[entry.toLong()] = {text.substr(open + 1, close - open - 1),
                                   std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())};
    }
    return threads;
}

// Paint events by the class of the widget that received them.
class UiBenchPaintCounter final : public QObject {
public:
    std::map<std::string, int> paints;
    // The pixels each kind was asked to paint (the sum of its paint regions' areas).
    std::map<std::string, long long> pixels;
    // Update requests reaching top-level windows: each is a paint pass and a flush to the screen.
    int passes = 0;
    // When each pass came (ms on `clock`), for the longest gap between two.
    std::vector<qint64> passTimes;
    QElapsedTimer clock;
    // The paint events' pixels, all kinds together.
    long long allPixels = 0;
    // Paints and pixels by kind (the demangling costs the GUI thread a little: only with --paints).
    bool byKind = false;

    void clear() {
        paints.clear();
        pixels.clear();
        passes = 0;
        passTimes.clear();
        allPixels = 0;
    }
    double longestGapMs() const {
        qint64 longest = 0;
        for (size_t k = 1; k < passTimes.size(); ++k) longest = std::max(longest, passTimes[k] - passTimes[k - 1]);
        return double(longest);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            ++passes;
            passTimes.push_back(clock.elapsed());
        }
        if (event->type() != QEvent::Paint) return false;
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
            allPixels += (long long)rect.width() * rect.height();
        if (!byKind) return false;
        // The C++ type: most views have no meta-object of their own.
        const char* mangled = typeid(*watched).name();
        int status = 0;
        char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        const std::string kind = status == 0 && name ? name : mangled;
        ++paints[kind];
        for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
            pixels[kind] += (long long)rect.width() * rect.height();
        std::free(name);
        return false;
    }
};

// The shell's questions and panels, answered without a person: the first button, no file.
class UiBenchPrompter final : public velmar::shell::Prompter {
public:
    int ask(const velmar::shell::Alert& alert) override {
        std::fprintf(stderr, "velmar-ui-bench: answered \"%s\" with its first button\n", alert.message.c_str());
        return 0;
    }
    void beep() override {}
    void showAbout(const velmar::shell::AboutInfo&) override {}
};

class UiBenchPanels final : public velmar::shell::FilePanels {
public:
    std::vector<std::string> openAudio(const velmar::shell::OpenPanel&) override { return {}; }
    std::optional<std::string> saveSession(const velmar::shell::SavePanel&) override { return std::nullopt; }
    std::optional<std::string> openSession(const velmar::shell::OpenPanel&) override { return std::nullopt; }
    std::optional<std::string> saveExport(const velmar::shell::ExportSavePanel&) override { return std::nullopt; }
    std::optional<std::string> chooseFolder(const velmar::shell::FolderPanel&) override { return std::nullopt; }
    std::optional<std::string> openRoomResponse(const velmar::shell::OpenPanel&) override { return std::nullopt; }
    std::optional<std::string> openHeadphoneProfile(const velmar::shell::OpenPanel&) override { return std::nullopt; }
};

class UiBenchTheme final : public velmar::shell::SystemThemeSource {
public:
    bool systemIsDark() const override { return true; }
};

bool ui_bench_write_song(const QString& path, double seconds, double rate, int format = SF_FORMAT_FLOAT) {
    const velmar::playback::AudioDataPtr song = velmar::playback::testing::musicLikeSong(seconds, rate);
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file) return false;
    const size_t frames = size_t(song->total);
    std::vector<float> interleaved(frames * 2);
    for (size_t k = 0; k < frames; ++k) {
        interleaved[2 * k] = song->l[k];
        interleaved[2 * k + 1] = song->r[k];
    }
    const sf_count_t written = sf_writef_float(file, interleaved.data(), sf_count_t(frames));
    sf_close(file);
    return written == sf_count_t(frames);
}

// Resident memory of this process in MB (VmRSS), and its peak since the last reset (VmHWM).
struct UiBenchResident {
    double mb = 0.0;
    double peakMB = 0.0;
};

UiBenchResident ui_bench_resident() {
    UiBenchResident resident;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) resident.mb = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) resident.peakMB = std::atof(line.c_str() + 6) / 1024.0;
    }
    return resident;
}

// Starts the peak (VmHWM) again from the present size.
void ui_bench_reset_resident_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

namespace {

// Runs the event loop (blocking between events, as the application does) for `ms`, or until
// `until` holds (checked every 10 ms).
void ui_bench_run_for(int ms, const std::function<bool()>& until = {}) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QTimer check;
    if (until) {
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (until()) loop.quit();
        });
        check.start(10);
    }
    loop.exec();
}

// What the shown window's views drew, read before and after the measured stretch.
struct UiBenchFrames {
    int truePeak = 0, spectrum = 0, scopes = 0;
    size_t meters = 0, spectra = 0, scopeViews = 0;
};

UiBenchFrames ui_bench_frames(const QWidget& window) {
    using namespace velmar::ui::viz;
    UiBenchFrames frames;
    for (const WaveformLoudnessMeter* meter : window.findChildren<WaveformLoudnessMeter*>()) {
        if (!meter->isVisible()) continue;
        ++frames.meters;
        frames.truePeak += meter->truePeakTrack()->paints();
    }
    // The spectrum and scope views have no meta-object of their own: found by their C++ type.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (const auto* spectrum = dynamic_cast<const SpectrumAnalyzerView*>(widget)) {
            ++frames.spectra;
            frames.spectrum += spectrum->framesDrawn();
        } else if (const auto* scope = dynamic_cast<const ParticleScopeView*>(widget)) {
            ++frames.scopeViews;
            frames.scopes += scope->framesDrawn();
        }
    }
    return frames;
}


// The views --view and --drag bring on show: the workspace, the Studio tab and its sub-tab, and the
// place scrolled to just under the pinned section (an object name; none: the top of the workspace).
struct UiBenchView {
    const char* name;
    bool guided;
    velmar::ui::main::ProcessingTab tab;
    std::optional<velmar::ui::main::CharacterTab> character;
    std::optional<velmar::ui::main::DynamicsSubtab> dynamics;
    const char* place;
    bool stemEQ;  // Tone: the Stem EQ editor instead of the mix EQ
};

const std::vector<UiBenchView>& ui_bench_views() {
    using velmar::ui::main::CharacterTab;
    using velmar::ui::main::DynamicsSubtab;
    using velmar::ui::main::ProcessingTab;
    static const std::vector<UiBenchView> views{
        {"guided", true, ProcessingTab::direction, {}, {}, nullptr, false},
        {"direction", false, ProcessingTab::direction, {}, {}, "soundDirectionCard", false},
        {"tone-eq", false, ProcessingTab::tone, {}, {}, "eqCard", false},
        {"tone-dynamic-eq", false, ProcessingTab::tone, {}, {}, "dynamicEQSection", false},
        {"tone-spectrum-match", false, ProcessingTab::tone, {}, {}, "spectrumMatchPanel", false},
        {"tone-stem-eq", false, ProcessingTab::tone, {}, {}, "stereoStemEQCardView", true},
        {"stereo", false, ProcessingTab::stereo, {}, {}, "stereoFieldCard", false},
        {"cleanup", false, ProcessingTab::character, CharacterTab::cleanup, {}, "characterCard", false},
        {"resonance", false, ProcessingTab::character, CharacterTab::resonance, {}, "characterCard", false},
        {"clarity", false, ProcessingTab::character, CharacterTab::clarity, {}, "characterCard", false},
        {"air", false, ProcessingTab::character, CharacterTab::air, {}, "characterCard", false},
        {"color", false, ProcessingTab::color, {}, {}, "colorCard", false},
        {"dynamics-compression", false, ProcessingTab::dynamics, {}, DynamicsSubtab::compression, "dynamicsCard",
         false},
        {"dynamics-low-end", false, ProcessingTab::dynamics, {}, DynamicsSubtab::lowEnd, "dynamicsCard", false},
        {"dynamics-temporal", false, ProcessingTab::dynamics, {}, DynamicsSubtab::temporal, "dynamicsCard", false},
        {"dynamics-impact", false, ProcessingTab::dynamics, {}, DynamicsSubtab::impact, "dynamicsCard", false},
        {"loudness", false, ProcessingTab::loudness, {}, {}, "loudnessCardBody", false},
    };
    return views;
}

const UiBenchView* ui_bench_find_view(const std::string& name) {
    for (const UiBenchView& view : ui_bench_views())
        if (name == view.name) return &view;
    return nullptr;
}

// The names given after `option` (repeated, or a comma-separated list; "all": every view).
std::vector<std::string> ui_bench_names(int argc, char** argv, std::string_view option) {
    std::vector<std::string> names;
    for (int i = 1; i + 1 < argc; ++i) {
        if (option != argv[i]) continue;
        std::stringstream list(argv[i + 1]);
        std::string name;
        while (std::getline(list, name, ',')) {
            if (name == "all") {
                for (const UiBenchView& view : ui_bench_views()) names.emplace_back(view.name);
            } else if (!name.empty()) {
                names.push_back(name);
            }
        }
    }
    return names;
}

// Whether a widget shows some of itself in its window now (visible, and not wholly scrolled away
// or covered by an opaque sibling).
bool ui_bench_on_screen(const QWidget* widget) {
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

// The status that ends a Smart Analysis run on a new song: its settings applied and the live
// chain playing them.
bool ui_bench_smart_ready_status(const std::string& status) {
    return status.starts_with("Analyzed (") && status.ends_with("). Smart settings applied. Live monitoring ready.");
}

void ui_bench_send_mouse(QWidget* target, QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, target->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: velmar-ui-bench [--main-window [--smart] [--guided] [--song-seconds N]] [--no-views] [--no-scopes]\n"
        "                       [--paints] [--painter] [--view NAME[,NAME...]|all] [--drag NAME] [--headphones]\n"
        "  --main-window     the application's main window instead of the views' own window\n"
        "  --smart           load the song with Smart Analysis (the engine must stand beside this program)\n"
        "                    and print the seconds until its settings play live (row smart-ready)\n"
        "  --guided          open the Guided workspace instead of Studio\n"
        "  --song-seconds N  a song of N seconds (20 s of it are measured either way)\n"
        "  --no-views        keep the views' window hidden (the engine's own share of the GUI thread)\n"
        "  --no-scopes       leave the stereo band field out\n"
        "  --paints          add the paint events per second of each kind of widget\n"
        "  --painter         draw on the QPainter path, never GL\n"
        "  --view NAMES      with --main-window: measure each named view in turn (\"all\": every view)\n"
        "  --drag NAME       with --main-window: drag the view's main control for 5 s\n"
        "  --headphones      with --main-window: the headphone window open beside the main window\n"
        "  --headphone-monitoring  with --headphones: headphone monitoring on as well\n"
        "Prints the frames drawn per second and the GUI thread's, the process's and each thread's share of a core.\n";
    if (velmar::bench::printUsageIfAsked(argc, argv, USAGE)) return 0;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VELMAR_AUDIO_BACKEND", "null", 1);
    // As the application does: every GL view in one share group.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const auto flag = [&](std::string_view name) {
        for (int i = 1; i < argc; ++i)
            if (name == argv[i]) return true;
        return false;
    };
    if (flag("--painter")) velmar::ui::viz::setGpuDrawingAllowed(false);
    const bool gl = velmar::ui::viz::gpuDrawingAvailable();
    QString renderer = QStringLiteral("none");
    // The renderer is named even when the views do not use it (a software GL without VELMAR_GL=force).
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        QOpenGLContext context;
        QOffscreenSurface surface;
        if (context.create()) {
            surface.setFormat(context.format());
            surface.create();
            if (context.makeCurrent(&surface))
                renderer = QString::fromLatin1(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
        }
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    using namespace velmar;
    constexpr double RATE = 48000.0;
    constexpr int SECONDS = 20;
    int seconds = SECONDS;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--seconds") seconds = std::max(1, std::atoi(argv[i + 1]));
    const std::vector<std::string> viewNames = ui_bench_names(argc, argv, "--view");
    const std::vector<std::string> dragNames = ui_bench_names(argc, argv, "--drag");
    // The song plays through every view and drag of the run (each view is brought on show for
    // 2.5 s and then measured, each drag takes some 10 s): a song that ended after the first view
    // left the later ones measuring a stopped player.
    const double runSeconds = 15.0 + double(viewNames.size()) * (seconds + 3.0) + double(dragNames.size()) * 11.0;
    double songSeconds = std::max(double(SECONDS + 2), viewNames.empty() && dragNames.empty() ? 0.0 : runSeconds);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--song-seconds") songSeconds = std::max(songSeconds, std::atof(argv[i + 1]));

    // Smart Analysis runs the engine program found beside this one (as the application finds
    // its own): without it the run would wait for an analysis that never starts.
    if (flag("--smart") && flag("--main-window")) {
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        try {
            (void)bridge::EngineRunner::locateEngine(self);
        } catch (const std::exception&) {
            const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/" +
                                       bridge::EngineRunner::ENGINE_PROGRAM;
            std::fprintf(stderr,
                         "velmar-ui-bench: --smart needs the engine program beside this one: no %s "
                         "(link or copy build/engine/%s there)\n",
                         beside.c_str(), bridge::EngineRunner::ENGINE_PROGRAM);
            return 1;
        }
    }

    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.wav"));
    if (!folder.isValid() || !ui_bench_write_song(song, songSeconds, RATE)) {
        std::fprintf(stderr, "velmar-ui-bench: cannot write the song\n");
        return 1;
    }
    // Preferences and the application's files stay in this run's folder, never the user's, and
    // start empty: a shared folder (Qt's test-mode one) keeps what an earlier run left, among it
    // the recovery copy of a run that was stopped, and every later start then asked to restore it.
    for (const auto& [variable, name] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                         std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
        const QString place = folder.filePath(QString::fromLatin1(name));
        QDir().mkpath(place);
        qputenv(variable, QFile::encodeName(place));
    }
    QSettings::setDefaultFormat(QSettings::IniFormat);
    for (const QSettings::Format format : {QSettings::IniFormat, QSettings::NativeFormat})
        for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, folder.filePath(QStringLiteral("settings")));

    UiBenchPaintCounter paints;
    const bool countPaints = flag("--paints");
    paints.byKind = countPaints;
    paints.clock.start();
    application.installEventFilter(&paints);

    const bool mainWindow = flag("--main-window");
    const bool views = !flag("--no-views");
    QWidget* shown = nullptr;
    std::function<bool()> measured = [] { return false; };
    std::function<void()> stop;

    // ---- The views in one window ----
    std::unique_ptr<playback::RealtimeEngine> ownEngine;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ui::viz::EngineLoudnessReadings> loudness;
    std::unique_ptr<ui::viz::EnginePlayerReadings> player;
    // ---- The main window ----
    QSettings preferences(folder.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    UiBenchPrompter prompter;
    UiBenchPanels panels;
    UiBenchTheme systemTheme;
    std::unique_ptr<shell::AppDelegate> delegate;

    if (!mainWindow && !(viewNames.empty() && dragNames.empty())) {
        std::fprintf(stderr, "velmar-ui-bench: --view and --drag need --main-window\n");
        return 2;
    }
    if (!mainWindow) {
        playback::RealtimeEngineOptions options;
        options.backend = playback::AudioBackendKind::null;
        options.outputSampleRate = RATE;
        ownEngine = std::make_unique<playback::RealtimeEngine>(options);
        playback::RealtimeEngine& engine = *ownEngine;
        bool loaded = false, ok = false;
        engine.loadAudioIntoEngine(song.toStdString(), std::nullopt, false, [&](bool installed) {
            loaded = true;
            ok = installed;
        });
        ui_bench_run_for(20000, [&] { return loaded; });
        if (!ok) {
            std::fprintf(stderr, "velmar-ui-bench: the song did not load\n");
            return 1;
        }
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        loudness = std::make_unique<ui::viz::EngineLoudnessReadings>(engine);
        player = std::make_unique<ui::viz::EnginePlayerReadings>(engine);
        auto* meter = new ui::viz::WaveformLoudnessMeter(window.get());
        meter->setPlacement(false, false, true);
        meter->setTarget(-14.0);
        meter->setCeiling(-1.0);
        meter->setReadings(loudness.get());
        auto* spectrum = new ui::viz::SpectrumAnalyzerView(window.get());
        spectrum->bind(engine.monitoring(), std::nullopt, false);
        spectrum->setPresentation(playback::EQAnalyzerMode::both, 0.0f, true);
        auto* waveform = new ui::viz::WaveformView(window.get());
        ui::viz::WaveformSamples samples;
        samples.samples.assign(900, 0.6f);
        waveform->setSamples(samples);
        waveform->setTimeline(true);
        waveform->setPlayer(player.get());
        column->addWidget(meter);
        column->addWidget(spectrum, 1);
        column->addWidget(waveform);
        // --no-scopes: the same window without the stereo band field, for the field's own share.
        const bool scopes = !flag("--no-scopes");
        auto* field = new ui::viz::StereoBandFieldScope(window.get());
        field->setVisible(scopes);
        field->setMinimumHeight(256);
        field->bind(engine);
        column->addWidget(field);
        window->resize(1000, 820);
        if (views && !scopes) field->hide();
        if (views) window->show();
        shown = window.get();
        engine.monitoring().setSpectrumAnalyzerMode(playback::EQAnalyzerMode::both);
        engine.monitoring().setSpectrumEnabled(true);
        engine.setSpectrumPumpActive(true);
        engine.play();
        measured = [&] { return loudness->playbackLoudnessAvailable(); };
        stop = [&engine] { engine.stop(); };
    } else {
        // Studio, with the listening details (the meters) open; or Guided.
        const bool guided = flag("--guided");
        preferences.setValue(QStringLiteral("velmar.workspaceMode"),
                             guided ? QStringLiteral("Guided") : QStringLiteral("Studio"));
        preferences.setValue(QStringLiteral("velmar.studioListeningDetails"), true);
        preferences.setValue(QStringLiteral("velmar.didCompleteFirstRun"), true);
        shell::ShellServices services;
        services.preferences = &preferences;
        services.prompter = &prompter;
        services.filePanels = &panels;
        services.systemTheme = &systemTheme;
        delegate = std::make_unique<shell::AppDelegate>(services);
        if (!delegate->applicationDidFinishLaunching()) {
            std::fprintf(stderr, "velmar-ui-bench: the application did not launch\n");
            return 1;
        }
        document::AppModel& model = *delegate->model();
        const bool smart = flag("--smart");
        if (flag("--memory")) {
            // A 24-bit WAV at 44.1 kHz, as a CD rip is (played at the output's rate); decoded as
            // the player holds it: two channels of 32-bit samples.
            constexpr double CD_RATE = 44100.0;
            const QString cdSong = folder.filePath(QStringLiteral("cd_song.wav"));
            if (!ui_bench_write_song(cdSong, songSeconds, CD_RATE, SF_FORMAT_PCM_24)) return 1;
            const double songMB = songSeconds * CD_RATE * 2.0 * 4.0 / 1048576.0;
            ui_bench_run_for(1000);
            const UiBenchResident before = ui_bench_resident();
            ui_bench_reset_resident_peak();
            model.load(cdSong.toStdString(), std::nullopt, std::nullopt, false);
            ui_bench_run_for(120000, [&] {
                return model.realtimePlayer().duration() > 0.0 && !model.isWorking() && !model.isAnalyzing();
            });
            ui_bench_run_for(2000);
            const UiBenchResident loaded = ui_bench_resident();
            model.returnToImportScreen();
            ui_bench_run_for(3000);
            const UiBenchResident closed = ui_bench_resident();
            std::printf("velmar-ui-bench memory: a %.0f s 24-bit WAV at %.0f Hz, decoded %.0f MB\n", songSeconds, CD_RATE,
                        songMB);
            std::printf("  before the song is opened %8.0f MB\n", before.mb);
            std::printf("  peak while it loads       %8.0f MB  %5.2f x the decoded song (goal <= 3), %.2f x over the size before\n",
                        loaded.peakMB, loaded.peakMB / songMB, (loaded.peakMB - before.mb) / songMB);
            std::printf("  once loaded               %8.0f MB  %5.2f x\n", loaded.mb, loaded.mb / songMB);
            std::printf("  after the session closes  %8.0f MB  %5.2f x the size before it opened (goal <= 1.2)\n",
                        closed.mb, closed.mb / before.mb);
            int stemCount = 0;
            for (int i = 1; i + 1 < argc; ++i)
                if (std::string_view(argv[i]) == "--stems") stemCount = std::max(0, std::atoi(argv[i + 1]));
            if (stemCount > 0) {
                std::vector<std::string> stems;
                for (int i = 0; i < stemCount; ++i) {
                    const QString stem = folder.filePath(QStringLiteral("stem_%1.wav").arg(i));
                    if (!ui_bench_write_song(stem, songSeconds, CD_RATE, SF_FORMAT_PCM_24)) return 1;
                    stems.push_back(stem.toStdString());
                }
                ui_bench_run_for(1000);
                const UiBenchResident stemsBefore = ui_bench_resident();
                ui_bench_reset_resident_peak();
                model.loadStems(stems, false);
                ui_bench_run_for(600000, [&] {
                    return model.stems().size() == size_t(stemCount) && !model.isSummingStems() &&
                           model.realtimePlayer().stemMix() && !model.isWorking();
                });
                ui_bench_run_for(2000);
                const UiBenchResident stemsLoaded = ui_bench_resident();
                model.returnToImportScreen();
                ui_bench_run_for(3000);
                const UiBenchResident stemsClosed = ui_bench_resident();
                const double stemsMB = songMB * stemCount;
                std::printf("  %d stems, decoded %.0f MB%s\n", stemCount, stemsMB,
                            model.realtimePlayer().stemMix() ? " (still playing live after the close)" : "");
                std::printf("  before the stems are opened %6.0f MB\n", stemsBefore.mb);
                std::printf("  peak while they load      %8.0f MB  %5.2f x the decoded stems\n", stemsLoaded.peakMB,
                            stemsLoaded.peakMB / stemsMB);
                std::printf("  once loaded               %8.0f MB\n", stemsLoaded.mb);
                std::printf("  after the session closes  %8.0f MB  %5.2f x the size before it opened (goal <= 1.2)\n",
                            stemsClosed.mb, stemsClosed.mb / stemsBefore.mb);
            }
            if (delegate) delegate->endEngineWork();
            return 0;
        }
        if (smart && !model.engine()) {
            std::fprintf(stderr, "velmar-ui-bench: --smart: the application found no engine (%s)\n",
                         model.errorMessage().value_or("no reason given").c_str());
            return 1;
        }
        // From the load request (the answer to the import question) on, each status the model
        // shows with the time it came: the Smart run's steps, and the moment its settings are
        // applied and live monitoring is ready.
        QElapsedTimer sinceLoad;
        std::vector<std::pair<double, std::string>> statuses;
        std::optional<double> decodedSec, readySec;
        const QMetaObject::Connection statusWatch =
            QObject::connect(&model, &document::AppModel::documentChanged, [&](document::DocProp prop) {
                if (prop != document::DocProp::status || !sinceLoad.isValid()) return;
                const double at = double(sinceLoad.nsecsElapsed()) * 1e-9;
                statuses.emplace_back(at, model.status());
                if (!readySec && ui_bench_smart_ready_status(model.status())) readySec = at;
            });
        playback::RealtimeEngine& engine = model.realtimePlayer();
        const QMetaObject::Connection decodeWatch =
            QObject::connect(&engine, &playback::RealtimeEngine::masteredReadyChanged, [&] {
                if (!decodedSec && sinceLoad.isValid() && engine.masteredReady())
                    decodedSec = double(sinceLoad.nsecsElapsed()) * 1e-9;
            });
        sinceLoad.start();
        model.load(song.toStdString(), std::nullopt, std::nullopt, smart);
        ui_bench_run_for(60000, [&] { return engine.duration() > 0.0; });
        if (!(engine.duration() > 0.0)) {
            std::fprintf(stderr, "velmar-ui-bench: the song did not load (status: %s)\n", model.status().c_str());
            return 1;
        }
        if (smart) {
            ui_bench_run_for(600000, [&] {
                return readySec.has_value() || (!model.isAnalyzing() && !model.isWorking() && model.errorMessage());
            });
            ui_bench_run_for(600000, [&] {
                return !model.isAnalyzing() && !model.isWorking() && model.settings().analysis().has_value();
            });
            if (!model.settings().analysis() || !model.settings().analysis()->suggestion || !readySec) {
                std::fprintf(stderr, "velmar-ui-bench: Smart Analysis did not finish (status: %s)\n",
                             model.status().c_str());
                return 1;
            }
            for (const auto& [at, text] : statuses) std::fprintf(stderr, "velmar-ui-bench: %7.3f s  %s\n", at, text.c_str());
            // The figure a user feels: from the answer to Smart settings playing live.
            std::printf("velmar-ui-bench: Smart Analysis of a %.0f s song, %s, %d usable processors\n", songSeconds,
                        qPrintable(QGuiApplication::platformName()), QThread::idealThreadCount());
            std::printf("  row smart-ready           song %5.0f s  decoded %6.2f s  ready %6.2f s\n", songSeconds,
                        decodedSec.value_or(-1.0), *readySec);
            // The Smart settings start one measurement of the live master's loudness over the whole
            // song (an offline run of the chain on threads of its own, once a load or an edit): the
            // playing figures are taken after it, and its length is printed.
            const auto estimateFrom = std::chrono::steady_clock::now();
            ui_bench_run_for(600000, [&] { return !model.chainLoudnessEstimatePending(); });
            std::printf("  the live loudness estimate after the load ended %.2f s after the ready status\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - estimateFrom).count());
            std::fflush(stdout);
        }
        QObject::disconnect(statusWatch);
        QObject::disconnect(decodeWatch);
        ui_bench_run_for(500);  // let the window settle on the loaded song
        delegate->window()->resize(1280, 805);
        engine.play();
        shown = delegate->window();
        stop = [&engine] { engine.stop(); };
    }
    // Idle playback: the pointer rests outside the window (a display server puts it mid-screen,
    // where a tooltip would open over the views and be redrawn with every frame under it).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QCursor::setPos(screen, screen->geometry().bottomRight() - QPoint(1, 1));
    ui_bench_run_for(500);  // let the meters start

    // The headphone window open beside the main window (--headphones), as its pill opens it.
    const bool headphones = mainWindow && flag("--headphones");
    if (headphones) {
        ui::tools::ToolWindowStore* store = delegate ? delegate->toolWindows() : nullptr;
        if (!store || !store->canShow(ui::tools::ToolWindow::headphones)) {
            std::fprintf(stderr, "velmar-ui-bench: the headphone window cannot be opened\n");
            return 1;
        }
        store->show(ui::tools::ToolWindow::headphones);
        ui_bench_run_for(1500);  // the window opens and lays out
        if (flag("--headphone-monitoring")) {
            playback::HeadphoneHandoff& monitor = delegate->model()->realtimePlayer().headphones();
            monitor.setEnabled(true);
            ui_bench_run_for(60000, [&] { return !monitor.reconfiguring(); });
            ui_bench_run_for(3000);  // the programme match settles
        }
        if (QWidget* window = store->window(ui::tools::ToolWindow::headphones))
            std::fprintf(stderr, "velmar-ui-bench: the headphone window open, %d x %d\n", window->width(), window->height());
        // The main window stays the active one, as after a click back into it.
        shown->activateWindow();
        ui_bench_run_for(500);
    }

    // The main window's workspace and tab (--view, --drag).
    const auto content = [&]() -> ui::main::ContentView* {
        return delegate ? delegate->window()->contentView() : nullptr;
    };
    const auto guidedNow = [&] {
        return content() ? content()->state().workspaceModeRaw() == QLatin1String("Guided") : flag("--guided");
    };
    const auto pointerAway = [] {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            QCursor::setPos(screen, screen->geometry().bottomRight() - QPoint(1, 1));
    };
    const auto showView = [&](const std::string& name) {
        const UiBenchView* view = ui_bench_find_view(name);
        if (!view) {
            std::fprintf(stderr, "velmar-ui-bench: no view \"%s\"; the views:", name.c_str());
            for (const UiBenchView& known : ui_bench_views()) std::fprintf(stderr, " %s", known.name);
            std::fprintf(stderr, "\n");
            return false;
        }
        ui::main::MainWindowState& state = content()->state();
        if (view->guided) {
            state.setWorkspaceModeRaw(QStringLiteral("Guided"));
        } else {
            content()->controller().openStudio(view->tab);
            if (view->tab == ui::main::ProcessingTab::tone) state.setShowStereoStemEQ(view->stemEQ);
            if (view->character) content()->controller().selectCharacterTab(*view->character);
            if (view->dynamics) state.setSelectedDynamicsSubtab(*view->dynamics);
        }
        ui_bench_run_for(1500);  // the workspace's cross-fade and the tab's fade
        if (ui::main::MainScreen* screen = content()->mainScreen(); screen && screen->workspace()) {
            ui::main::StickyScrollArea* area = screen->workspace();
            int value = 0;
            if (view->place) {
                const auto offset = area->offsetFor(QString::fromLatin1(view->place), ui::main::ScrollAnchors::Anchor::top);
                if (offset)
                    value = *offset;
                else
                    std::fprintf(stderr, "velmar-ui-bench: %s: no \"%s\" on show\n", view->name, view->place);
            }
            area->verticalScrollBar()->setValue(value);
        }
        pointerAway();
        ui_bench_run_for(1000);
        return true;
    };
    // A scripted drag of the view's main control (the EQ plot's first node on show, else the first
    // knob of the view's card on show whose dial is wholly seen), 30 points up and down once a
    // second, the pointer moving every 4 ms: the window passes a second it gets, the longest gap
    // and the pixels a pass.
    const auto drag = [&](const std::string& name) {
        QWidget* root = content()->mainScreen() ? content()->mainScreen()->column() : content();
        QWidget* control = nullptr;
        QPointF grip;
        bool node = false;
        if (name == "tone-eq") {
            for (QWidget* widget : root->findChildren<QWidget*>()) {
                if (!widget->objectName().startsWith(QLatin1String("bandHandle-")) || !ui_bench_on_screen(widget)) continue;
                control = widget;
                grip = QRectF(widget->rect()).center();
                node = true;
                break;
            }
        }
        // The knob is looked for in the view's own card: the first knob anywhere in the column may
        // be another card's, and scrolling to that one need not bring a knob of the view on show.
        QWidget* within = root;
        if (const UiBenchView* view = ui_bench_find_view(name); view && view->place)
            if (QWidget* card = root->findChild<QWidget*>(QString::fromLatin1(view->place))) within = card;
        const auto knobOnShow = [&]() -> ui::kit::Knob* {
            for (ui::kit::Knob* knob : within->findChildren<ui::kit::Knob*>())
                if (knob->isVisible() && knob->visibleRegion().contains(knob->dialRect().toAlignedRect())) return knob;
            return nullptr;
        };
        ui::kit::Knob* knob = control ? nullptr : knobOnShow();
        if (!control && !knob) {
            // None wholly on show: the view's first knob is scrolled to just under the pinned
            // section, which covers the top of the view (the stereo view's width knobs, put in
            // the view's middle, stayed under it).
            ui::main::MainScreen* screen = content()->mainScreen();
            for (ui::kit::Knob* candidate : within->findChildren<ui::kit::Knob*>()) {
                if (!candidate->isVisible() || !screen || !screen->workspace() || !screen->workspace()->widget()) continue;
                ui::main::StickyScrollArea* area = screen->workspace();
                const int y = candidate->mapTo(area->widget(), QPoint(0, 0)).y();
                const int covered = area->pinned() ? area->pinned()->height() : 0;
                area->verticalScrollBar()->setValue(y - covered - 12);
                pointerAway();
                ui_bench_run_for(800);
                break;
            }
            knob = knobOnShow();
        }
        if (!control && knob) {
            control = knob;
            grip = knob->dialCenter();
        }
        if (!control) {
            std::printf("velmar-ui-bench: drag %s: no control on show\n", name.c_str());
            return;
        }
        const QPointF start = QPointF(control->mapToGlobal(grip.toPoint()));
        const QString label = control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName();
        ui_bench_send_mouse(control, QEvent::MouseButtonPress, start, Qt::LeftButton);
        QElapsedTimer span;
        span.start();
        QTimer mover;
        QObject::connect(&mover, &QTimer::timeout, [&] {
            const double t = double(span.elapsed()) / 1000.0;
            const double phase = t - std::floor(t);
            const double wave = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;  // -1 … 1 … -1
            const QPointF at = start + QPointF(node ? 40.0 * wave : 0.0, 30.0 * wave);
            ui_bench_send_mouse(control, QEvent::MouseMove, at, Qt::LeftButton);
        });
        mover.start(4);
        ui_bench_run_for(300);  // the drag under way
        paints.clear();
        const double cpuBefore = ui_bench_thread_cpu_seconds();
        const double processBefore = ui_bench_process_cpu_seconds();
        QElapsedTimer wall;
        wall.start();
        constexpr int DRAG_SECONDS = 5;
        ui_bench_run_for(DRAG_SECONDS * 1000);
        const double elapsed = double(wall.elapsed()) / 1000.0;
        const double cpu = ui_bench_thread_cpu_seconds() - cpuBefore;
        const double process = ui_bench_process_cpu_seconds() - processBefore;
        mover.stop();
        ui_bench_send_mouse(control, QEvent::MouseButtonRelease, start, Qt::NoButton);
        const double perPass = paints.passes ? double(paints.allPixels) / paints.passes : 0.0;
        std::printf("velmar-ui-bench: drag %s (%s \"%s\"), %d s of playback on the null backend, %s, main window %d x %d\n",
                    name.c_str(), node ? "node" : "knob", qPrintable(label), DRAG_SECONDS,
                    qPrintable(QGuiApplication::platformName()), shown->width(), shown->height());
        std::printf("  window passes/s          %7.1f\n", paints.passes / elapsed);
        std::printf("  longest gap              %7.0f ms\n", paints.longestGapMs());
        std::printf("  pixels a pass            %7.0f\n", perPass);
        std::printf("  GUI thread CPU (1 core)  %7.1f %%\n", 100.0 * cpu / elapsed);
        std::printf("  process CPU (1 core)     %7.1f %%\n", 100.0 * process / elapsed);
        if (countPaints) {
            std::vector<std::pair<long long, std::string>> kinds;
            for (const auto& [kind, pixels] : paints.pixels) kinds.emplace_back(pixels, kind);
            std::sort(kinds.rbegin(), kinds.rend());
            for (const auto& [pixels, kind] : kinds)
                std::printf("  paints/s %9.1f  %9.0f px/pass  %s\n", paints.paints[kind] / elapsed,
                            double(pixels) / std::max(paints.passes, 1), kind.c_str());
        }
        std::printf("  drag-row %-17s passes/s %5.1f  gap %4.0f ms  px/pass %8.0f  GUI %5.1f  process %5.1f\n",
                    name.c_str(), paints.passes / elapsed, paints.longestGapMs(), perPass, 100.0 * cpu / elapsed,
                    100.0 * process / elapsed);
        std::fflush(stdout);
        ui_bench_run_for(500);
    };

    // One measured stretch of playback, its header naming the view on show.
    const auto measure = [&](const std::string& viewName) {
    // On the error stream, for a profiler to attach to the measured stretch.
    std::fprintf(stderr, "velmar-ui-bench: measuring %s (process %d)\n", viewName.empty() ? "the window" : viewName.c_str(),
                 int(getpid()));
    const UiBenchFrames before = ui_bench_frames(*shown);
    paints.clear();
    const std::map<long, UiBenchThreadTime> threadsBefore = ui_bench_thread_times();
    const double cpuBefore = ui_bench_thread_cpu_seconds();
    const double processBefore = ui_bench_process_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    ui_bench_run_for(seconds * 1000);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = ui_bench_thread_cpu_seconds() - cpuBefore;
    const double process = ui_bench_process_cpu_seconds() - processBefore;
    const UiBenchFrames after = ui_bench_frames(*shown);
    const std::map<long, UiBenchThreadTime> threadsAfter = ui_bench_thread_times();

    std::printf("velmar-ui-bench: %s%s%d s of playback on the null backend, %s, %s %d x %d%s%s%s%s, a %.0f s song\n",
                viewName.empty() ? "" : "view ", viewName.empty() ? "" : (viewName + ", ").c_str(), seconds,
                qPrintable(QGuiApplication::platformName()), mainWindow ? "main window" : "window",
                shown->width(), shown->height(), shown->isVisible() ? "" : " (hidden)",
                mainWindow ? (guidedNow() ? ", Guided" : ", Studio") : "",
                mainWindow && flag("--smart") ? ", Smart settings" : "",
                !headphones ? "" : flag("--headphone-monitoring") ? ", headphone window open, monitoring on" : ", headphone window open",
                songSeconds);
    std::printf("  drawing                  %s (GL renderer: %s)\n", gl ? "GL" : "QPainter", qPrintable(renderer));
    std::printf("  true-peak bar frames/s   %8.1f  (%zu meter%s)\n", (after.truePeak - before.truePeak) / elapsed,
                after.meters, after.meters == 1 ? "" : "s");
    std::printf("  spectrum frames/s        %8.1f  (%zu analyzer%s)\n", (after.spectrum - before.spectrum) / elapsed,
                after.spectra, after.spectra == 1 ? "" : "s");
    std::printf("  scope frames/s per scope %8.1f  (%zu scope%s)\n",
                after.scopeViews ? (after.scopes - before.scopes) / elapsed / double(after.scopeViews) : 0.0,
                after.scopeViews, after.scopeViews == 1 ? "" : "s");
    std::printf("  GUI thread CPU (1 core)  %7.1f %%\n", 100.0 * cpu / elapsed);
    std::printf("  process CPU (1 core)     %7.1f %%\n", 100.0 * process / elapsed);
    std::printf("  window passes/s          %7.1f\n", paints.passes / elapsed);
    if (!mainWindow) std::printf("  loudness measured        %s\n", measured() ? "yes" : "no");
    // The threads that used a processor in the window, busiest first (the GUI thread marked).
    double audio = 0.0;
    {
        const double tick = double(sysconf(_SC_CLK_TCK));
        std::vector<std::pair<long long, std::string>> busy;
        for (const auto& [tid, after] : threadsAfter) {
            const auto was = threadsBefore.find(tid);
            const long long ticks = after.ticks - (was == threadsBefore.end() ? 0 : was->second.ticks);
            if (ticks <= 0) continue;
            // The audio callback's thread carries the program's own name (the busiest such one).
            if (tid != long(getpid()) && after.name == threadsAfter.at(long(getpid())).name)
                audio = std::max(audio, 100.0 * double(ticks) / tick / elapsed);
            busy.emplace_back(ticks, after.name + (tid == long(getpid()) ? " (GUI)" : "") + " [" +
                                         std::to_string(tid) + "]");
        }
        std::sort(busy.rbegin(), busy.rend());
        for (const auto& [ticks, name] : busy)
            std::printf("  thread CPU %7.1f %%  %s\n", 100.0 * double(ticks) / tick / elapsed, name.c_str());
    }
    if (countPaints) {
        std::vector<std::pair<int, std::string>> kinds;
        for (const auto& [kind, count] : paints.paints) kinds.emplace_back(count, kind);
        std::sort(kinds.rbegin(), kinds.rend());
        for (const auto& [count, kind] : kinds)
            std::printf("  paints/s %9.1f  %9.0f px/paint  %s\n", count / elapsed,
                        double(paints.pixels[kind]) / std::max(count, 1), kind.c_str());
    }
    // One line per view for the notes' table: GUI, process, audio thread (% of a core), passes/s.
    std::printf("  row %-22s GUI %5.1f  process %5.1f  audio %5.1f  passes/s %5.1f\n",
                viewName.empty() ? "-" : viewName.c_str(), 100.0 * cpu / elapsed, 100.0 * process / elapsed, audio,
                paints.passes / elapsed);
    std::fflush(stdout);
    };

    if (viewNames.empty() && dragNames.empty()) measure({});
    for (const std::string& name : viewNames) {
        if (!showView(name)) return 2;
        measure(name);
    }
    for (const std::string& name : dragNames) {
        if (!showView(name)) return 2;
        drag(name);
    }
    stop();
    if (delegate) delegate->endEngineWork();
    return 0;
}
