#pragma once
// The live readout under the Guided playback bar: what is playing, the translation perspective of
// a running check, and the short-term loudness and true peak of what is heard ("—" whenever the
// live engine has no reading of the song: stopped, the reference playing, below -90). It follows
// the engine as it changes and keeps no state. Main thread only.
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "playback/monitoring/headphone_setup.h"

namespace velmar::playback {
class RealtimeEngine;
}
namespace velmar::ui::kit {
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::guided {

class GuidedPlaybackReadout final : public QWidget {
    Q_OBJECT
public:
    // The engine must outlive the readout.
    explicit GuidedPlaybackReadout(playback::RealtimeEngine& player, QWidget* parent = nullptr);

    // "Playing Reference", "Playing Mastered", "Playing Original" or "Ready to listen".
    static QString statusText(bool isPlaying, bool playingReference, bool playingMastered);
    // "Translation: Mono" … "Translation: Club"; none without a check or in the normal perspective.
    static std::optional<QString> translationText(std::optional<playback::TranslationPerspective> perspective);
    static QString translationSymbol(playback::TranslationPerspective perspective);
    // One meter value: "—" unless a reading is available and the value is finite and above -90,
    // else one decimal.
    static QString readingText(float value, bool available);
    QString reading(float value) const;

    // What shows now.
    QString status() const;
    std::optional<QString> translation() const;
    QWidget* loudnessMeter() const { return loudness_; }
    QWidget* peakMeter() const { return peak_; }
    QString loudnessText() const;
    QString peakText() const;

    // Reads the engine again now.
    void refresh();

    // What the host paints under the readout, as a picture at its size and pixel ratio (kept by
    // the host). With it the readout paints opaquely, so a new reading repaints the readout's
    // figures alone and never the card under them. None: transparent.
    void setGround(std::function<QImage()> ground);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A reading that arrives while the readout is hidden in a window on show (the other
    // workspace) waits for the readout to show again: the meters change on every display tick.
    bool stale_ = false;
    QWidget* meter(const QString& label, const QString& unit, kit::TextLabel** value);
    // The two readings alone: they change on every display tick while playing.
    void refreshReadings();
    std::function<QImage()> ground_;

    playback::RealtimeEngine& player_;
    QWidget* dot_ = nullptr;
    kit::TextLabel* status_ = nullptr;
    QWidget* translationRow_ = nullptr;
    class Symbol;
    Symbol* translationGlyph_ = nullptr;
    kit::TextLabel* translation_ = nullptr;
    QWidget* loudness_ = nullptr;
    QWidget* peak_ = nullptr;
    kit::TextLabel* loudnessValue_ = nullptr;
    kit::TextLabel* peakValue_ = nullptr;
};

}  // namespace velmar::ui::guided
