#pragma once
// The live playback loudness meter: short-term, integrated and true-peak readings of the audio
// playing now, each against the delivery target's loudness or its true-peak ceiling, drawn as
// bars (LoudnessMeterTrack) with numbers, a one-second true-peak hold and a measurement reset.
//
// Three layouts: essential (a console with its details closed: short term and true peak inline),
// compact (two columns with integrated loudness, captions and the reset) and expanded (the meters
// window: large numbers, the status line, "1 s peak hold"). The engine measures; this view formats
// its readings and keeps the hold, whose decay is computed at paint time from one steady clock.
// The true-peak bar redraws at most 30 times a second and only while something is measured (or a
// bar still glides to its last value). Bar values glide linearly (0.12 s short term, 0.1 s true
// peak) unless the system asks for reduced motion; the numbers never glide.
// Main thread only.
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "playback/monitoring/paced_display_ticks.h"
#include "ui/kit/buttons.h"
#include "ui/viz/loudness_meter_scale.h"
#include "ui/viz/loudness_readings.h"

class QBoxLayout;
class QPainter;
class QRegion;

namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::viz {

class OnScreenWatch;

// Which picture a host lays under one of the meter's parts, and where the part sits in it: while
// it stays the same, the ground under a part is the same pixels.
struct LoudnessGroundKey {
    qint64 picture = 0;
    QPoint at;
    friend bool operator==(const LoudnessGroundKey&, const LoudnessGroundKey&) = default;
};

// One bar: a rounded track filled from the left up to the value, the target or ceiling marker,
// for true peak the hold mark and the amber (over the ceiling) and red (over 0 dB) zones, and an
// optional scale. Purely a drawing of its fields; hidden from accessibility.
class LoudnessMeterTrack final : public QWidget {
public:
    // Rows from the top that hold the bar, its marker and the hold mark (the scale starts below).
    static constexpr int BAR_ROWS = 15;
    // The rows a new value or hold can change: the hold mark's (3 to 13), the track's within them.
    static constexpr int BAR_TOP_ROW = 3;
    static constexpr int BAR_ROWS_CHANGED = 10;
    // What a change of value or hold alone (the scale, marker and kind the same) repaints in a bar
    // `width` wide: the filled span, the longer of the two, and the hold mark where it was and is.
    static QRect valueChange(const LoudnessTrackFields& from, const LoudnessTrackFields& to, int width);
    explicit LoudnessMeterTrack(QWidget* parent = nullptr);
    void setFields(LoudnessTrackFields fields);
    // Paints what lies under the bar into a region of it (none: the bar is transparent). With it
    // the bar paints opaquely, so a new value repaints the bar's rows alone and never the host
    // beneath. With `key` as well (an opaque ground), the bar keeps its rows over the ground with
    // the empty track laid on them, drawn again only when the key, width or colours change.
    void setGround(std::function<void(QPainter&, const QRegion&)> ground, std::function<LoudnessGroundKey()> key = {});
    const LoudnessTrackFields& fields() const { return fields_; }
    LoudnessTrackGeometry geometry() const { return loudnessTrackGeometry(fields_, width()); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Repaints so far (a redraw-rate check for tests).
    int paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The bar's rows (0 to BAR_ROWS) with the ground and the empty track; none when the ground
    // has no key or `painter` draws on another kind of picture or at another scale (then the
    // ground and track are painted in place).
    const QImage* emptyTrack(QPainter& painter, const QColor& tint);
    void refreshTrackPaths();

    LoudnessTrackFields fields_;
    std::function<void(QPainter&, const QRegion&)> ground_;
    std::function<LoudnessGroundKey()> groundKey_;
    int paints_ = 0;
    // The track's rounded shape at the width it was made for: every frame fills and clips by it.
    QPainterPath trackPath_;
    double trackPathWidth_ = -1.0;
    // The marker's triangle at the marker's place.
    QPainterPath triangle_;
    double triangleX_ = -1.0;
    struct EmptyTrackKey {
        LoudnessGroundKey ground;
        int width = 0;
        QRgb tint = 0;
        bool operator==(const EmptyTrackKey&) const = default;
    };
    QImage emptyTrack_;
    EmptyTrackKey emptyTrackKey_;
};

// A titled number with its unit and, for an over-ceiling true peak, the warning triangle. One
// accessibility element. Inline: one row (consoles); large: the title above a big number.
class LoudnessReadout final : public QWidget {
public:
    LoudnessReadout(QString title, QString unit, bool secondary, bool large, QWidget* parent = nullptr);
    void setValue(const QString& text, bool warns);
    // As the bar's: with a ground, a new reading repaints the number's frame alone, opaquely.
    // With `key` as well, the frames of the last numbers shown are kept over the ground, so a
    // number shown again is copied rather than drawn.
    void setGround(std::function<void(QPainter&, const QRegion&)> ground, std::function<LoudnessGroundKey()> key = {});
    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    bool warns() const { return warns_; }
    // What assistive technology reads as the readout's description: "-14.2 LUFS", with ", over
    // the ceiling" while it warns.
    QString spokenValue() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The number's own frame: a new reading of the same look repaints only this.
    QRect numberArea() const;
    // The number drawn at `at` in `ink` over the ground of its frame, kept (none when the
    // painter draws on another kind of picture or at another scale).
    const QImage* keptNumber(QPainter& painter, const QRectF& at, const QColor& ink);
    QString title_, unit_, text_;
    bool secondary_, large_, warns_ = false;
    std::function<void(QPainter&, const QRegion&)> ground_;
    std::function<LoudnessGroundKey()> groundKey_;
    struct NumberKey {
        LoudnessGroundKey ground;
        QString text;
        QRgb ink = 0;
        QRect frame;
        QImage::Format format = QImage::Format_Invalid;
        bool operator==(const NumberKey&) const = default;
    };
    // The most recently shown last; a reading mostly moves among a few nearby numbers.
    std::vector<std::pair<NumberKey, QImage>> keptNumbers_;
    // The fonts and what is measured of them, once: a reading arrives on every display tick, and
    // building the fonts and their metrics again for each was most of what a new number cost.
    QFont titleFont_, numberFont_, unitFont_;
    double titleAdvance_ = 0.0, titleHeight_ = 0.0, titleAscent_ = 0.0;
    double numberAscent_ = 0.0, numberDescent_ = 0.0, numberHeight_ = 0.0;
    double unitAdvance_ = 0.0;
    // The number's width in its font (tabular digits), kept with the text.
    double textWidth_ = 0.0;
};

class LoudnessResetButton final : public kit::KitButtonBase {
public:
    explicit LoudnessResetButton(QWidget* parent = nullptr);

protected:
    QSizeF contentSize() const override { return {24, 24}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;
};

class WaveformLoudnessMeter final : public QWidget {
    Q_OBJECT
public:
    enum class Layout { essential, compact, expanded };
    static constexpr int TRUE_PEAK_FRAME_MS = 34;  // at most 30 redraws a second
    static constexpr int EXPANDED_ROW_MIN_WIDTH = 430 + 20 + 1 + 20 + 290;

    // `clock`: seconds of the visuals' steady clock (none: the application's media time).
    explicit WaveformLoudnessMeter(QWidget* parent = nullptr, std::function<double()> clock = {});

    // The readings shown (not owned; none: nothing measured).
    void setReadings(LoudnessReadings* readings);
    void setTarget(double lufs);
    void setCeiling(double dbtp);
    void setPlacement(bool compact, bool console, bool details);
    // Paints what lies under one of the meter's bars or readouts (`part`) into a region of it, in
    // the part's coordinates (none: they are transparent). The host keeps what it paints: a
    // reading repaints its bar or number over it, never the host and its card.
    using Ground = std::function<void(QPainter& painter, const QWidget* part, const QRegion& region)>;
    // `key` (optional) names the ground under a part: an opaque ground whose pixels stay while its
    // key does, so the bars keep their empty track over it.
    using GroundKey = std::function<LoudnessGroundKey(const QWidget* part)>;
    void setGround(Ground ground, GroundKey key = {});

    static Layout chooseLayout(bool compact, bool console, bool details);
    Layout layoutChoice() const { return layout_; }
    bool available() const;
    // "Reference", "Mastered" or "Original".
    QString sourceName() const;
    // The expanded layout's status line.
    QString statusLine() const;
    QString formatted(float value) const;
    static QString helpText();

    // ---- What is shown ----
    LoudnessReadout* shortTermReadout() const { return shortTerm_; }
    LoudnessReadout* integratedReadout() const { return integrated_; }  // none in the essential layout
    LoudnessReadout* truePeakReadout() const { return truePeak_; }
    LoudnessMeterTrack* shortTermTrack() const { return shortTermTrack_; }
    LoudnessMeterTrack* truePeakTrack() const { return truePeakTrack_; }
    LoudnessResetButton* resetButton() const { return reset_; }  // none in the essential layout
    kit::TextLabel* statusLabel() const { return status_; }      // expanded only
    bool expandedInRow() const { return expandedRow_; }
    const LoudnessHold& hold() const { return hold_; }
    bool truePeakFramesRunning() const { return frames_.active(); }
    // One true-peak frame at the clock's time (what the frame timer runs); it also carries the
    // short-term bar along while that bar still glides.
    void truePeakFrame();
    // Visible texts of the captions, for checks: "Target -14.0 LUFS" and the like.
    QStringList captionTexts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void refreshReadouts();
    enum class Reading { shortTerm, integrated, truePeak };
    void refreshReadout(Reading reading);
    void refreshShortTermTrack();
    void onTruePeakChanged();
    void onSourceChanged();
    void onAvailabilityChanged();
    void refreshFrames();
    void refreshExpandedArrangement();
    double now() const;
    bool barsMoving(double t) const;
    bool shown() const;
    void catchUp();
    QWidget* caption(const QString& label, double value, const QString& unit);

    void groundParts();
    std::function<double()> clock_;
    Ground ground_;
    GroundKey groundKey_;
    QPointer<LoudnessReadings> readings_;
    double target_ = -14.0;
    double ceiling_ = -1.0;
    bool compact_ = true, console_ = false, details_ = true;
    Layout layout_ = Layout::compact;
    LoudnessHold hold_;
    LoudnessBarEase shortTermEase_{LoudnessBarEase::SHORT_TERM_SECONDS};
    LoudnessBarEase truePeakEase_{LoudnessBarEase::TRUE_PEAK_SECONDS};
    QString lastSource_;
    OnScreenWatch* screen_ = nullptr;
    // The bars' frames ride the display clock, so they are painted in its frames' pass.
    playback::PacedDisplayTicks frames_{TRUE_PEAK_FRAME_MS / 1000.0, [this](double) { truePeakFrame(); }};

    QWidget* body_ = nullptr;
    LoudnessReadout* shortTerm_ = nullptr;
    LoudnessReadout* integrated_ = nullptr;
    LoudnessReadout* truePeak_ = nullptr;
    LoudnessMeterTrack* shortTermTrack_ = nullptr;
    LoudnessMeterTrack* truePeakTrack_ = nullptr;
    LoudnessResetButton* reset_ = nullptr;
    kit::TextLabel* status_ = nullptr;
    QBoxLayout* expandedBox_ = nullptr;
    QWidget* expandedDivider_ = nullptr;
    bool expandedRow_ = true;
    std::vector<kit::TextLabel*> captions_;
};

}  // namespace velmar::ui::viz
