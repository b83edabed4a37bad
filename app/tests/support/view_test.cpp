#include "view_test.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "playback/monitoring/display_clock.h"
#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"
#include "ui/kit/pills.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::testing {

namespace {

std::unique_ptr<QApplication> view_test_application;
std::unique_ptr<QTemporaryDir> view_test_settings;
std::shared_ptr<scheduling::ManualScheduler> view_test_scheduler;

QString view_test_grab_path(const QString& name) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString stem = info != nullptr ? QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name()) : QStringLiteral("view");
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QStringLiteral(VELMAR_VIEW_GRABS_DIR);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + stem + QLatin1Char('.') + name + QStringLiteral(".png");
}

}  // namespace

void ViewTestEnvironment::SetUp() {
    // VELMAR_VIEW_TEST_PLATFORM=xcb (under xvfb-run) gives the views a GL context, so the tests
    // comparing the GL and QPainter paths run instead of skipping.
    const char* platform = std::getenv("VELMAR_VIEW_TEST_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform != nullptr && *platform != 0 ? platform : "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_FONT_DPI");
    static int argc = 1;
    static char name[] = "velmar_view_tests";
    static char* argv[] = {name, nullptr};
    // As in the application: every GL view in one share group (read before the application).
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    view_test_application = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The raster engine spreads each large antialiased fill over the global thread pool and
    // waits for it: with a thread per core, every such fill wakes a dozen threads for a few rows
    // each. Two threads draw the same pixels at a fraction of the wake-ups, and leave background
    // work its concurrency.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    // Preferences of every store go to a folder of this run, never the user's.
    view_test_settings = std::make_unique<QTemporaryDir>();
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, view_test_settings->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, view_test_settings->path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, view_test_settings->path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, view_test_settings->path());
    view_test_scheduler = std::make_shared<scheduling::ManualScheduler>();
    kit::setUiScheduler(view_test_scheduler);
    kit::ThemeState::instance().applyPalette();
}

void ViewTestEnvironment::TearDown() {
    kit::setUiScheduler(nullptr);
    view_test_scheduler.reset();
    view_test_application.reset();
    view_test_settings.reset();
}

void ViewTest::SetUp() {
    restoreAppearance();
    // The application's display clock runs on for a moment after its last client left; a test
    // started in that moment would find its frames held for a real tick instead of painted in
    // the turn it processes.
    playback::DisplayClock::shared().stopIfIdle();
}

// Only the appearance is put back here: a call of the virtual SetUp would run the test's own set-up
// a second time at its end, making again whatever it makes (a folder, a model) with nothing to
// remove it.
void ViewTest::TearDown() {
    scheduler().runAll();
    restoreAppearance();
}

void ViewTest::restoreAppearance() {
    forceScheme(kit::ColorScheme::dark);
    forceIncreasedContrast(false);
    forceReduceMotion(false);
    forceAnimations(false);
}

scheduling::ManualScheduler& ViewTest::scheduler() { return *view_test_scheduler; }

void ViewTest::forceScheme(kit::ColorScheme scheme) { kit::ThemeState::instance().setScheme(scheme); }
void ViewTest::forceIncreasedContrast(bool on) { kit::ThemeState::instance().setIncreasedContrast(on); }
void ViewTest::forceReduceMotion(bool on) { kit::ThemeState::instance().setReduceMotion(on); }
void ViewTest::forceAnimations(bool on) { kit::ThemeState::instance().setAnimationsEnabled(on); }

void ViewTest::show(QWidget& widget, QSize size) {
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
}

QImage ViewTest::grab(QWidget& widget, const QString& name) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(view_test_grab_path(name));
    return image;
}

QImage ViewTest::grabOpaque(QWidget& widget, const QString& name) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(kit::Theme::bg.resolve());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(view_test_grab_path(name));
    return image;
}

QColor probe(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }

int pixelsApart(const QImage& a, const QImage& b, const QRegion& exact, int step) {
    const QImage first = a.convertToFormat(QImage::Format_ARGB32), second = b.convertToFormat(QImage::Format_ARGB32);
    int apart = 0;
    for (int y = 0; y < std::min(first.height(), second.height()); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < std::min(first.width(), second.width()); ++x) {
            if (p[x] == q[x]) continue;
            const int largest = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                          std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            apart += exact.contains(QPoint(x, y)) || largest > step;
        }
    }
    return apart;
}

RegionStats regionStats(const QImage& image, const QRect& region) {
    RegionStats stats;
    double sum[4] = {0, 0, 0, 0};
    double squares[4] = {0, 0, 0, 0};
    const QRect clipped = region.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int channel[4] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
            for (int c = 0; c < 4; ++c) {
                sum[c] += channel[c];
                squares[c] += double(channel[c]) * channel[c];
                stats.min[c] = std::min(stats.min[c], channel[c]);
                stats.max[c] = std::max(stats.max[c], channel[c]);
            }
            ++stats.pixels;
        }
    }
    if (stats.pixels == 0) return stats;
    for (int c = 0; c < 4; ++c) {
        stats.mean[c] = sum[c] / stats.pixels;
        stats.stddev[c] = std::sqrt(std::max(0.0, squares[c] / stats.pixels - stats.mean[c] * stats.mean[c]));
    }
    return stats;
}

bool near(const QColor& actual, const QColor& expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

PaintProbe::PaintProbe(QWidget* widget) { widget->installEventFilter(this); }

bool PaintProbe::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->region().boundingRect());
    return false;
}

bool screenMatchesFullRepaint(QWidget& window) {
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(window.winId(), 0, 0, window.width(), window.height())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    const QImage repainted = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return onScreen.size() == repainted.size() && onScreen == repainted;
}

std::vector<std::string> textsThatDoNotFit(const QWidget& root, const QStringList& mayElide) {
    std::vector<std::string> cut;
    const auto name = [](const QWidget& widget) {
        const QString object = widget.objectName();
        return (object.isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : object).toStdString();
    };
    const auto shown = [&root](const QWidget& widget) { return widget.isVisibleTo(&root) && !widget.size().isEmpty(); };
    for (const kit::TextLabel* label : root.findChildren<kit::TextLabel*>()) {
        if (!shown(*label) || label->text().isEmpty() || mayElide.contains(label->objectName())) continue;
        const std::string where = name(*label) + ": " + label->text().toStdString();
        if (!label->hasHeightForWidth()) {
            if (!label->tabularDigits() && label->shownText() != label->text()) {
                cut.push_back(where + " (shown as " + label->shownText().toStdString() + ")");
            }
            continue;
        }
        // The lines against the text, blanks aside (a line may break after a hyphen).
        const auto letters = [](QString text) {
            text.remove(QRegularExpression(QStringLiteral("\\s")));
            return text;
        };
        const QStringList lines = label->wrappedLines(label->width());
        if (!lines.isEmpty() && letters(lines.join(QString())) != letters(label->text())) {
            cut.push_back(where + " (cut to " + std::to_string(lines.size()) + " lines)");
        } else if (label->heightForWidth(label->width()) > label->height()) {
            cut.push_back(where + " (needs " + std::to_string(label->heightForWidth(label->width())) + " of " +
                          std::to_string(label->height()) + " px)");
        }
    }
    for (const kit::KitButtonBase* button : root.findChildren<kit::KitButtonBase*>()) {
        if (!shown(*button)) continue;
        if (const auto* pill = qobject_cast<const kit::PillButton*>(button)) {
            if (pill->fitted().elided) {
                cut.push_back(name(*pill) + ": " + pill->label().toStdString() + " (shown as " +
                              pill->fitted().text.toStdString() + ")");
            }
            continue;
        }
        if (button->width() < button->sizeHint().width()) {
            const QString title = button->text().isEmpty() ? button->accessibleName() : button->text();
            cut.push_back(name(*button) + ": " + title.toStdString() + " (" + std::to_string(button->width()) +
                          " of " + std::to_string(button->sizeHint().width()) + " px)");
        }
    }
    return cut;
}

}  // namespace velmar::ui::testing
