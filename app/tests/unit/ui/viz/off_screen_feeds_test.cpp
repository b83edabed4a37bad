// Views that follow a live feed leave it while they show nothing of themselves: hidden, scrolled
// out of their scroll view or covered by the pinned band take no value, one row in sight takes
// every value, and a view brought back draws the latest value without waiting for the next one.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "document/app_model.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/monitoring_controls.h"
#include "scrolled_placement.h"
#include "support/offline_model.h"
#include "ui/studio/character/smoothness_module.h"
#include "ui/viz/playhead_layer.h"
#include "ui/viz/player_readings.h"
#include "view_test.h"

namespace velmar::ui::viz {
namespace off_screen_feeds_test {

class FakeReadings final : public PlayerReadings {
public:
    double progress() const override { return progress_; }
    double duration() const override { return 100.0; }
    bool isPlaying() const override { return true; }
    float outputPeakDB() const override { return -6.0f; }
    void setProgress(double value) {
        progress_ = value;
        Q_EMIT progressChanged();
    }

private:
    double progress_ = 0.0;
};

// One kind of feed-driven view: built into `parent`, sent one new value by feed(), asked whether
// it took the last value sent (took()), and whether it has drawn the latest value once back on
// screen with nothing sent (caughtUp()).
struct FeedView {
    virtual ~FeedView() = default;
    virtual QWidget* make(QWidget* parent) = 0;
    virtual void feed() = 0;
    virtual bool took() const = 0;
    virtual bool caughtUp() const = 0;
};

// The playhead follows the position: what it takes is where it stands.
struct PlayheadFeed final : FeedView {
    FakeReadings readings;
    PlayheadLayer* layer = nullptr;
    double sent = 0.0;
    QWidget* make(QWidget* parent) override {
        layer = new PlayheadLayer([] { return QPixmap(); }, parent);
        layer->setReadings(&readings);
        return layer;
    }
    void feed() override {
        sent += 0.125;
        readings.setProgress(sent);
    }
    bool took() const override { return layer->localPosition() == std::optional<double>(sent); }
    bool caughtUp() const override { return took(); }
};

// The Smoothness readout reads the meter on each tick: what it takes is a refresh.
struct SmoothnessReadoutFeed final : FeedView {
    explicit SmoothnessReadoutFeed(document::AppModel& model) : model(model) {}
    document::AppModel& model;
    studio::character::SmoothnessLiveReadout* readout = nullptr;
    int before = 0;
    QWidget* make(QWidget* parent) override {
        readout = new studio::character::SmoothnessLiveReadout(model, parent);
        return readout;
    }
    void feed() override {
        before = readout->refreshCount();
        Q_EMIT model.realtimePlayer().monitoring().sootheGRMeterDBChanged();
    }
    bool took() const override { return readout->refreshCount() == before + 1; }
    bool caughtUp() const override { return readout->refreshCount() > before; }
};

constexpr int VIEW = 400, HEIGHT = 60;

class OffScreenFeedsTest : public testing::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
        model = std::make_unique<document::AppModel>(test::offlineModelServices(prefs.get(), &scheduler(), dir.path()));
    }
    void TearDown() override {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        model.reset();
        ViewTest::TearDown();
    }

    // Every placement for views of one kind, each in a window of its own.
    void checkPlacements(const std::function<std::unique_ptr<FeedView>()>& kind) {
        for (const testing::Placement& place : testing::placementsAroundTheEdges(VIEW, HEIGHT)) {
            SCOPED_TRACE(place.name);
            std::unique_ptr<FeedView> feeds = kind();
            testing::ScrolledPlacement page(700, VIEW, place.top, place.band);
            QWidget& window = page.window;
            QWidget* view = feeds->make(page.content());
            page.place(view, 640, HEIGHT);
            show(window, window.size());
            if (place.hidden) view->hide();
            QApplication::processEvents();

            feeds->feed();
            EXPECT_EQ(feeds->took(), place.onScreen);
            feeds->feed();
            EXPECT_EQ(feeds->took(), place.onScreen);
            if (place.onScreen) continue;

            // Back in sight it draws the last value sent at once, and takes the feed again.
            page.scrollTo(100);
            page.uncover();
            view->show();
            QApplication::processEvents();
            EXPECT_TRUE(feeds->caughtUp());
            feeds->feed();
            EXPECT_TRUE(feeds->took());

            // Hidden again, it leaves the feed in the same turn.
            view->hide();
            feeds->feed();
            EXPECT_FALSE(feeds->took());
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    std::unique_ptr<document::AppModel> model;
};

TEST_F(OffScreenFeedsTest, APlayheadOffScreenLeavesThePositionAndMovesToItWhenBack) {
    checkPlacements([] { return std::make_unique<PlayheadFeed>(); });
}

TEST_F(OffScreenFeedsTest, AMeterReadoutOffScreenLeavesTheMeterAndReadsItWhenBack) {
    checkPlacements([this] { return std::make_unique<SmoothnessReadoutFeed>(*model); });
}

// A window that is not on screen (closed, or not yet shown) shows none of its views.
TEST_F(OffScreenFeedsTest, AViewInAWindowNotShownTakesNoValueUntilTheWindowShows) {
    PlayheadFeed feeds;
    QWidget window;
    window.resize(700, VIEW);
    feeds.make(&window)->setGeometry(0, 0, 640, HEIGHT);
    feeds.feed();
    EXPECT_FALSE(feeds.took());
    show(window, window.size());
    QApplication::processEvents();
    EXPECT_TRUE(feeds.caughtUp());
    window.hide();
    feeds.feed();
    EXPECT_FALSE(feeds.took());
}

}  // namespace off_screen_feeds_test
}  // namespace velmar::ui::viz
