#pragma once
// Two painted activity cards over the monitoring readings: the Clarity card (the live per-band
// gain of the Clarity processor as bars around 0 dB on a 300 Hz ... 20 kHz axis) and the
// compressor gain-reduction card (the combined reduction of both stages over the last 8 seconds,
// 0 to -6 dB, with the readout and a status word). Each only displays its inputs; the geometry
// and texts sit in pure functions so tests check them without pixels. A card repaints at most 30
// times a second, and only from new readings while the mastered side plays. Main thread only.
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "playback/monitoring/meter_state.h"
#include "ui/kit/meter_chrome.h"

namespace velmar::ui::kit {
class CardSurface;
}

namespace velmar::ui::viz {

// ---- Clarity ----

struct ClarityActivityInputs {
    std::vector<float> curve;  // dB per band, band i in the i-th of curve.size() equal columns
    bool enabled = true;
    double lowHz = 2000.0;
    double highHz = 9000.0;
    bool playing = false;
    bool mastered = false;
    bool liveFeed = false;
    bool characterEnabled = true;
};

bool clarityShowsLive(const ClarityActivityInputs& in);
QString clarityStateText(const ClarityActivityInputs& in);
// Plot scales for a plot W wide and H high.
double clarityX(double hz, double width);
double clarityY(double db, double height);
struct ClarityBar {
    QRectF rect;
    double value = 0.0;
    bool outlined = false;
};
// The bars drawn: the curve when live, else 32 flat ones on the zero line.
std::vector<ClarityBar> clarityBars(const ClarityActivityInputs& in, double width, double height);

class ClarityActivityView final : public QWidget {
public:
    static constexpr int PLOT_HEIGHT = 104;
    explicit ClarityActivityView(QWidget* parent = nullptr);
    void setInputs(ClarityActivityInputs inputs);
    const ClarityActivityInputs& inputs() const { return inputs_; }
    QString stateText() const { return clarityStateText(inputs_); }
    int paints() const { return paints_; }
    QSize sizeHint() const override { return {520, 200}; }
    QSize minimumSizeHint() const override { return {240, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClarityActivityInputs inputs_;
    int paints_ = 0;
};

// ---- Compressor reduction ----

enum class ReductionRole { accent, warn, danger };
ReductionRole reductionRole(double reductionDB);
QString reductionStatusText(const kit::MeterState& reading, bool playingMastered, size_t sampleCount);
QString reductionReadoutText(const kit::MeterState& reading);
QString reductionAccessibleValue(const kit::MeterState& reading, size_t sampleCount);
// The graph's centred message, empty when the trace is drawn.
QString reductionMessage(const kit::MeterState& reading, size_t sampleCount);
// The level grid's labels, top to bottom: "0", "−1.5", "−3.0", "−4.5", "−6.0".
std::vector<QString> reductionGridLabels();

struct ReductionGraph {
    bool drawn = false;         // false: the canvas is too small for a plot
    QRectF plot;                // x 32 ... right, y 6 ... bottom
    std::vector<QPointF> trace; // empty when nothing is in the window (or not to be drawn)
};
ReductionGraph reductionGraph(QSizeF canvas, const kit::MeterState& reading,
                              const std::vector<playback::CompressionGRSample>& samples, bool playingMastered,
                              double now, double windowSeconds);

struct CompressorReductionInputs {
    kit::MeterState reading = kit::MeterState::none();
    float reductionDB = 0.0f;
    std::vector<playback::CompressionGRSample> samples;
    bool playingMastered = false;
    double windowSeconds = 8.0;
};

// The card repaints only what a new reading changes: its graph (at most 30 times a second, with
// the display tick's frames) and its readout row when the readout's texts or colour change; the
// card, titles, grid, scale and time axis are a kept picture. Inside a kit card whose fill lies
// under all of it (the widgets between paint nothing), it paints opaquely over a kept picture of
// that fill, so a new reading never repaints the card and its shadow under the graph.
class CompressorReductionMeter final : public QWidget {
public:
    // `now` gives the media time the samples are stamped with (mediaTimeSeconds() when none).
    explicit CompressorReductionMeter(QWidget* parent = nullptr, std::function<double()> now = {});
    ~CompressorReductionMeter() override;
    void setInputs(CompressorReductionInputs inputs);
    const CompressorReductionInputs& inputs() const { return inputs_; }
    QString statusText() const;
    QString message() const;
    int paints() const { return paints_; }
    int graphHeight() const { return graphHeight_; }
    void setGraphHeight(int height);
    QSize sizeHint() const override { return {520, graphHeight_ + 110}; }
    QSize minimumSizeHint() const override { return {260, graphHeight_ + 110}; }
    // The graph's area and the readout row's, in the card (what a new reading repaints).
    QRect graphArea() const;
    QRect readoutArea() const;
    // How many times the kept picture was drawn (the tests' count).
    int backdropDraws() const;
    // Whether the meter paints opaquely over its card's fill now.
    bool paintsOpaquely() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The card whose fill lies under the whole meter, if any.
    const kit::CardSurface* groundCard() const;
    void followGround();
    void watchAncestors();
    // The kept picture over the card's fill while the meter paints opaquely; else the picture.
    const QImage& groundedBackdrop(const QImage& backdrop);
    struct Backdrop;
    CompressorReductionInputs inputs_;
    std::function<double()> now_;
    std::unique_ptr<Backdrop> backdrop_;
    int graphHeight_ = 128;
    int paints_ = 0;
};

}  // namespace velmar::ui::viz
