// The waveform card and the listening console in the main window's root, over a real model
// without an engine: a loaded song's waveform is read off the main thread (the window shows
// "Reading waveform…" and keeps painting meanwhile, also while a held reader keeps the peaks back)
// and appears once the peaks land; at the launch size and at the minimum size no two visible
// controls of the window overlap.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <future>
#include <cmath>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "document/app_model.h"
#include "playback/loading/waveform_peaks.h"
#include "support/offline_model.h"
#include "ui/kit/text.h"
#include "ui/main/content_view.h"
#include "ui/main/listening_consoles.h"
#include "ui/main/main_screen.h"
#include "ui/main/transport_row.h"
#include "ui/main/waveform_canvas.h"
#include "ui/main/waveform_card.h"
#include "ui/main/window_header.h"
#include "ui/viz/loudness_meter.h"
#include "ui/viz/waveform_view.h"
#include "view_test.h"

namespace velmar::ui::main {
namespace waveform_window_test {

// A stereo 16-bit WAV: a 220 Hz tone whose level rises across the file.
void writeRisingTone(const QString& path, int seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const long frames = 44100L * seconds;
    std::vector<float> block(2 * 4410);
    for (long start = 0; start < frames; start += 4410) {
        for (long i = 0; i < 4410; ++i) {
            const long n = start + i;
            const float v = float(0.1 + 0.8 * double(n) / double(frames)) *
                            float(std::sin(2.0 * M_PI * 220.0 * double(n) / 44100.0));
            block[size_t(2 * i)] = v;
            block[size_t(2 * i + 1)] = v * 0.5f;
        }
        sf_writef_float(file, block.data(), 4410);
    }
    sf_close(file);
}

class WaveformWindowTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        // The waveform card and the listening console are the Studio workspace's.
        prefs->setValue(QStringLiteral("velmar.workspaceMode"), QStringLiteral("Studio"));
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
        view = std::make_unique<ContentView>(*model, nullptr, false);
    }
    void TearDown() override {
        view.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }
    // Loads a short song and waits (at most five seconds) for its peaks to land.
    bool loadSong() {
        const QString path = dir.filePath("Song.wav");
        writeRisingTone(path, 4);
        model->load(path.toStdString(), std::nullopt, std::nullopt, false);
        QElapsedTimer waited;
        waited.start();
        while (model->originalWave().left.empty() && waited.elapsed() < 5000) {
            QThreadPool::globalInstance()->waitForDone(20);
            QCoreApplication::processEvents();
        }
        view->flush();
        view->mainScreen()->flush();
        return !model->originalWave().left.empty();
    }
    // The canvas on show: the console's while it carries the compact waveform, else the card's.
    WaveformCanvas* shownCanvas() const {
        MainScreen* chrome = view->mainScreen();
        if (!chrome->listeningConsole()) return nullptr;
        return chrome->listeningConsole()->consoleWaveform() ? chrome->listeningConsole()->canvas()
                                                             : chrome->waveformCard()->canvas();
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
    std::unique_ptr<ContentView> view;
};

TEST_F(WaveformWindowTest, TheWaveformIsReadOffTheMainThreadAndAppearsWhenItsPeaksLand) {
    show(*view, QSize(1280, 880));
    const QString path = dir.filePath("Song.wav");
    writeRisingTone(path, 4);
    model->load(path.toStdString(), std::nullopt, std::nullopt, false);
    // The load returned before the peaks exist: they land through the event loop.
    view->flush();
    ASSERT_EQ(view->page(), RootPage::mainScreen);
    ASSERT_NE(view->mainScreen()->listeningConsole(), nullptr);
    view->mainScreen()->flush();
    WaveformCanvas* canvas = shownCanvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->isVisible());
    EXPECT_TRUE(canvas->placeholder()->isVisible());
    EXPECT_EQ(canvas->placeholder()->accessibleName(), QStringLiteral("Reading waveform\u2026"));

    QElapsedTimer waited;
    waited.start();
    while (model->originalWave().left.empty() && waited.elapsed() < 5000) {
        QThreadPool::globalInstance()->waitForDone(20);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(model->originalWave().left.empty());
    view->flush();
    view->mainScreen()->flush();
    canvas = shownCanvas();
    ASSERT_TRUE(canvas->waveformView()->isVisible());
    EXPECT_FALSE(canvas->placeholder()->isVisible());
    const auto lanes = canvas->waveformView()->laneBars();
    ASSERT_FALSE(lanes.empty());
    ASSERT_GT(lanes[0].bars.size(), 10u);
    // The tone rises: the last bar stands taller than the first.
    EXPECT_GT(lanes[0].bars.back().height(), lanes[0].bars.front().height());
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(WaveformWindowTest, WhileThePeakReaderIsHeldTheWindowKeepsPaintingAndSaysItIsReading) {
    // A reader held until the test lets it go (never longer than ten seconds).
    auto gate = std::make_shared<std::promise<void>>();
    const std::shared_future<void> released = gate->get_future().share();
    document::AppModelServices services = test::offlineModelServices(prefs.get(), &scheduler(), dir.path());
    services.readWaveformPeaks = [released](const std::string& file, int bins) {
        released.wait_for(std::chrono::seconds(10));
        return playback::WaveformExtractor::peaks(file, bins);
    };
    view.reset();
    model = std::make_unique<document::AppModel>(std::move(services));
    view = std::make_unique<ContentView>(*model, nullptr, false);
    show(*view, QSize(1280, 880));
    const QString path = dir.filePath("Song.wav");
    writeRisingTone(path, 4);
    model->load(path.toStdString(), std::nullopt, std::nullopt, false);
    view->flush();
    view->mainScreen()->flush();
    WaveformCanvas* canvas = shownCanvas();
    ASSERT_NE(canvas, nullptr);

    // Half a second of the main thread while the reader is held: the window paints on, and the
    // canvas says the waveform is being read.
    PaintCounter counter;
    canvas->placeholder()->installEventFilter(&counter);
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 500) {
        canvas->placeholder()->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    canvas->placeholder()->removeEventFilter(&counter);
    EXPECT_GT(counter.paints, 3);
    EXPECT_TRUE(model->originalWave().left.empty());
    EXPECT_TRUE(canvas->placeholder()->isVisible());
    EXPECT_EQ(canvas->placeholder()->accessibleName(), QStringLiteral("Reading waveform\u2026"));

    gate->set_value();
    QElapsedTimer waited;
    waited.start();
    while (model->originalWave().left.empty() && waited.elapsed() < 5000) {
        QThreadPool::globalInstance()->waitForDone(20);
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(model->originalWave().left.empty());
    view->flush();
    view->mainScreen()->flush();
    canvas = shownCanvas();
    EXPECT_TRUE(canvas->waveformView()->isVisible());
    EXPECT_FALSE(canvas->placeholder()->isVisible());
}

// Every visible control of the window and the rectangle it shows, clipped by its ancestors (a
// control scrolled out of view shows nothing).
struct ShownControl {
    QWidget* widget;
    QRect rect;  // in the window's coordinates
};

std::vector<ShownControl> shownControls(QWidget& window) {
    std::vector<ShownControl> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window)) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<kit::TextLabel*>(w) || qobject_cast<WaveformCanvas*>(w) ||
                             qobject_cast<viz::WaveformLoudnessMeter*>(w);
        if (!control) continue;
        // Parts of a composite control count as the control.
        bool insideControl = false;
        for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
            if (qobject_cast<QAbstractButton*>(p) || qobject_cast<WaveformCanvas*>(p) ||
                qobject_cast<viz::WaveformLoudnessMeter*>(p)) {
                insideControl = true;
                break;
            }
        }
        if (insideControl) continue;
        QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget()) {
            r &= QRect(p->mapTo(&window, QPoint(0, 0)), p->size());
        }
        r &= window.rect();
        if (r.isEmpty()) continue;
        out.push_back({w, r});
    }
    return out;
}

QString describe(const QWidget* w) {
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() + QLatin1Char(' ') +
           w->accessibleName();
}

TEST_F(WaveformWindowTest, NoTwoVisibleControlsOverlapAtLaunchOrMinimumSize) {
    for (const bool compact : {true, false}) {
        prefs->setValue(QStringLiteral("velmar.compactWaveformWorkspace.v3"), compact);
        view = std::make_unique<ContentView>(*model, nullptr, false);
        for (const QSize size : {QSize(1280, 880), QSize(1080, 740)}) {
            show(*view, size);
            if (model->originalWave().left.empty()) {
                ASSERT_TRUE(loadSong());
            }
            view->flush();
            view->mainScreen()->flush();
            QCoreApplication::processEvents();
            ASSERT_EQ(view->page(), RootPage::mainScreen);
            const auto controls = shownControls(*view);
            ASSERT_GT(controls.size(), 10u);
            // The header, the listening controls and the status bar are all among them.
            const auto shown = [&](auto* probe) {
                using Kind = std::remove_pointer_t<decltype(probe)>;
                return std::any_of(controls.begin(), controls.end(),
                                   [](const ShownControl& c) { return qobject_cast<Kind*>(c.widget) != nullptr; });
            };
            EXPECT_TRUE(shown(static_cast<PlayPauseButton*>(nullptr)));
            EXPECT_TRUE(shown(static_cast<WaveformCanvas*>(nullptr)));
            EXPECT_TRUE(shown(static_cast<WaveformWorkspaceToggle*>(nullptr)));
            EXPECT_TRUE(shown(static_cast<HeaderButton*>(nullptr)));
            for (size_t i = 0; i < controls.size(); ++i) {
                for (size_t j = i + 1; j < controls.size(); ++j) {
                    const ShownControl& a = controls[i];
                    const ShownControl& b = controls[j];
                    if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget)) continue;
                    EXPECT_FALSE(a.rect.intersects(b.rect))
                        << (compact ? "compact " : "expanded ") << size.width() << "x" << size.height() << ": "
                        << describe(a.widget).toStdString() << " " << a.rect.x() << "," << a.rect.y() << " "
                        << a.rect.width() << "x" << a.rect.height() << " overlaps " << describe(b.widget).toStdString()
                        << " " << b.rect.x() << "," << b.rect.y() << " " << b.rect.width() << "x" << b.rect.height();
                }
            }
        }
    }
}

}  // namespace waveform_window_test
}  // namespace velmar::ui::main
