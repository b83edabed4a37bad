// velmar-ui-bench: plays a generated 20-second song on the null backend through a loudness meter,
// a spectrum analyzer, a waveform playhead and the four-tile stereo band field in one offscreen
// window for 20 s, and prints the frames each view drew per second and the GUI thread's share of one core (its own user and
// system time from getrusage over the wall time). With --no-views the window stays hidden, which
// gives the engine's own share of the GUI thread. The views draw with GL when the platform makes a
// context (run it under xvfb-run with QT_QPA_PLATFORM=xcb for that); --painter keeps them on the
// QPainter path. Not run by CI; figures only, no thresholds.
#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <sndfile.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "support/live_chain.h"
#include "ui/viz/engine_player_readings.h"
#include "ui/viz/gl_programs.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/loudness_readings.h"
#include "ui/viz/spectrum_analyzer_view.h"
#include "ui/viz/stereo_band_field_scope.h"
#include "ui/viz/waveform_view.h"

namespace {

double ui_bench_thread_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

bool ui_bench_write_song(const QString& path, double seconds, double rate) {
    const velmar::playback::AudioDataPtr song = velmar::playback::testing::musicLikeSong(seconds, rate);
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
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

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
    if (gl) {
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

    QTemporaryDir folder;
    const QString song = folder.filePath(QStringLiteral("song.wav"));
    if (!folder.isValid() || !ui_bench_write_song(song, SECONDS + 2, RATE)) {
        std::fprintf(stderr, "velmar-ui-bench: cannot write the song\n");
        return 1;
    }

    playback::RealtimeEngineOptions options;
    options.backend = playback::AudioBackendKind::null;
    options.outputSampleRate = RATE;
    playback::RealtimeEngine engine(options);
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

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    ui::viz::EngineLoudnessReadings loudness(engine);
    ui::viz::EnginePlayerReadings player(engine);
    auto* meter = new ui::viz::WaveformLoudnessMeter(&window);
    meter->setPlacement(false, false, true);
    meter->setTarget(-14.0);
    meter->setCeiling(-1.0);
    meter->setReadings(&loudness);
    auto* spectrum = new ui::viz::SpectrumAnalyzerView(&window);
    spectrum->bind(engine.monitoring(), std::nullopt, false);
    spectrum->setPresentation(playback::EQAnalyzerMode::both, 0.0f, true);
    auto* waveform = new ui::viz::WaveformView(&window);
    ui::viz::WaveformSamples samples;
    samples.samples.assign(900, 0.6f);
    waveform->setSamples(samples);
    waveform->setTimeline(true);
    waveform->setPlayer(&player);
    column->addWidget(meter);
    column->addWidget(spectrum, 1);
    column->addWidget(waveform);
    // --no-scopes: the same window without the stereo band field, for the field's own share.
    const bool scopes = !flag("--no-scopes");
    auto* field = new ui::viz::StereoBandFieldScope(&window);
    field->setVisible(scopes);
    field->setMinimumHeight(256);
    field->bind(engine);
    column->addWidget(field);
    window.resize(1000, 820);
    // --no-views: the same playback and feeds with the window hidden, for the engine's own share.
    const bool views = !flag("--no-views");
    if (views && !scopes) field->hide();
    if (views) window.show();

    engine.monitoring().setSpectrumAnalyzerMode(playback::EQAnalyzerMode::both);
    engine.monitoring().setSpectrumEnabled(true);
    engine.setSpectrumPumpActive(true);
    engine.play();
    ui_bench_run_for(500);  // let the meters start

    const int meterBefore = meter->truePeakTrack()->paints();
    const int spectrumBefore = spectrum->framesDrawn();
    const auto scopeFrames = [&] {
        int frames = 0;
        for (int band = 0; band < 4; ++band) frames += field->tile(band).scope().framesDrawn();
        return frames;
    };
    const int scopesBefore = scopeFrames();
    const double cpuBefore = ui_bench_thread_cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    ui_bench_run_for(SECONDS * 1000);
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = ui_bench_thread_cpu_seconds() - cpuBefore;

    std::printf("velmar-ui-bench: %d s of playback on the null backend, %s, window 1000 x 820%s\n", SECONDS,
                qPrintable(QGuiApplication::platformName()), views ? "" : " (hidden)");
    std::printf("  drawing                  %s (GL renderer: %s)\n", spectrum->drawsWithGl() ? "GL" : "QPainter",
                qPrintable(renderer));
    std::printf("  true-peak bar frames/s   %8.1f\n", (meter->truePeakTrack()->paints() - meterBefore) / elapsed);
    std::printf("  spectrum frames/s        %8.1f\n", (spectrum->framesDrawn() - spectrumBefore) / elapsed);
    std::printf("  scope frames/s per tile  %8.1f\n", (scopeFrames() - scopesBefore) / elapsed / 4.0);
    std::printf("  GUI thread CPU (1 core)  %7.1f %%\n", 100.0 * cpu / elapsed);
    std::printf("  loudness measured        %s\n", loudness.playbackLoudnessAvailable() ? "yes" : "no");
    engine.stop();
    return 0;
}
