#pragma once
// The transport row of the listening consoles: play/pause, stop, the passages button and the time
// display (the full playhead with its seek bar, or the compact "position / length" readout when
// the console shows the waveform itself). It drives the live engine through TransportModel and
// keeps no state of its own: whether playback may start, the tips and the times are worked out
// again whenever the model or the readings change. The space bar is the window menu's Play/Pause,
// not the row's. Main thread only.
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

#include "ui/kit/buttons.h"

namespace velmar::ui::kit {
class ProgressBar;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::viz {
class PlayerReadings;
}

namespace velmar::ui::main {

// What the transport needs of the document and the live engine besides the position readings.
class TransportModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasInput() const = 0;  // a song (or summed stems) is loaded
    virtual bool isSummingStems() const = 0;
    virtual bool isAnalyzing() const = 0;
    virtual bool isInitialProcessing() const = 0;
    virtual bool repairPreviewActive() const = 0;
    // Seconds of what plays: the reference's length while the reference plays, else the song's.
    virtual double transportDuration() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops every source and returns to the start of the playable range.
    virtual void stop() = 0;
    // A fraction 0…1 of the track.
    virtual void seek(double fraction) = 0;

Q_SIGNALS:
    // Any of the values above may have changed.
    void stateChanged();
};

// The five conditions that hold playback back, as the model reports them.
struct TransportConditions {
    bool hasInput = false;
    bool isSummingStems = false;
    bool isAnalyzing = false;
    bool isInitialProcessing = false;
    bool repairPreviewActive = false;
    static TransportConditions of(const TransportModel& model);
};

// Why playback cannot start now, the first that applies: no file, stems being summed (before
// the analysis, which sums them), Smart Analysis or the first processing, a repair preview.
// None while playback may start; so the transport is disabled exactly when a reason exists.
std::optional<QString> transportDisabledReason(const TransportConditions& conditions);
inline bool transportDisabled(const TransportConditions& conditions) {
    return transportDisabledReason(conditions).has_value();
}

// "m:ss" with minutes unpadded and no hours field (3725 s reads "62:05"); whole seconds, cut
// toward zero. Negative, infinite and NaN read "0:00"; a time too large for the minutes is
// limited before it is cut to an integer, so any double is safe.
QString timeString(double seconds);

// The round play/pause button: 46 across, 34 in the compact card, on the accent gradient.
class PlayPauseButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit PlayPauseButton(QWidget* parent = nullptr);
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    void setPlaying(bool playing);
    bool playing() const { return playing_; }
    double diameter() const { return compact_ ? 34.0 : 46.0; }
    // The symbol shown: "pause.fill" while playing, else "play.fill".
    QString symbol() const;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    bool compact_ = false;
    bool playing_ = false;
};

// The round 34-point stop button.
class StopButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit StopButton(QWidget* parent = nullptr);

protected:
    QSizeF contentSize() const override { return {34.0, 34.0}; }
    void paintContent(QPainter& painter, const QRectF& rect) override;
};

class TransportRow final : public QWidget {
    Q_OBJECT
public:
    // `readings` gives the position and whether playback runs; both objects must outlive the
    // row. `integratedTimeline`: the compact readout instead of the full playhead.
    TransportRow(TransportModel& model, viz::PlayerReadings& readings, bool integratedTimeline,
                 QWidget* parent = nullptr);

    static const QString PLAY_TIP;   // "Play / pause"
    static const QString PAUSE_TIP;  // "Pause"
    static const QString STOP_TIP;   // "Stop and return to the start"
    static const QString SEEK_TIP;   // "Click or drag to jump to a position in the track"

    // The compact waveform card's smaller play button.
    void setCompact(bool compact);
    // The passages button (owned by the row from then on), placed after stop; none removes it.
    void setPassagesButton(QWidget* button);
    QWidget* passagesButton() const { return passages_; }

    bool integratedTimeline() const { return integrated_; }
    PlayPauseButton* playPauseButton() const { return play_; }
    StopButton* stopButton() const { return stop_; }
    // The full playhead's parts (null with the integrated timeline).
    kit::ProgressBar* seekBar() const { return seek_; }
    // The position and length texts (in both forms).
    kit::TextLabel* positionLabel() const { return position_; }
    kit::TextLabel* lengthLabel() const { return length_; }
    // The tip each button shows now.
    QString playPauseTip() const;
    QString stopTip() const;
    std::optional<QString> disabledReason() const;

    // Play or pause, as the button's click and the space bar do (nothing while disabled).
    void togglePlayback();

private:
    void refresh();
    void refreshTimes();

    TransportModel& model_;
    viz::PlayerReadings& readings_;
    bool integrated_;
    PlayPauseButton* play_ = nullptr;
    StopButton* stop_ = nullptr;
    QWidget* passages_ = nullptr;
    QWidget* timeDisplay_ = nullptr;
    kit::ProgressBar* seek_ = nullptr;
    kit::TextLabel* position_ = nullptr;
    kit::TextLabel* length_ = nullptr;
    // The whole seconds of position and length the texts show (-1: none to show).
    std::optional<std::pair<long long, long long>> shownTimes_;
};

}  // namespace velmar::ui::main
