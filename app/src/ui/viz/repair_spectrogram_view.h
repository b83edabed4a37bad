#pragma once
// The repair spectrogram card: the heat map of the visible repair window drawn stretched into a
// rounded card, with the frequency ticks over it, a placeholder when there is none and a spinner
// badge while a new one is computed. The picture is made once per spectrogram handed in, never
// per frame. Reads and writes nothing of the document. Main thread only.
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

#include "model/source/repair_spectrogram.h"
#include "ui/viz/on_screen_watch.h"
#include "ui/viz/player_readings.h"

namespace velmar::ui::kit {
class Spinner;
}

namespace velmar::ui::viz {

class RepairSpectrogramView final : public QWidget {
    Q_OBJECT
public:
    static const QString ANALYSING_TEXT;    // "Analysing…"
    static const QString PLACEHOLDER_TEXT;  // "Spectrogram of the visible window"

    explicit RepairSpectrogramView(QWidget* parent = nullptr);
    void setSpectrogram(const std::optional<model::RepairSpectrogram>& spectrogram);
    void setLoading(bool loading);
    // The repair region drawn as an outline over the picture, and the repair preview's playhead
    // (seconds), which while set takes the place of the player's.
    void setOutline(std::optional<double> start, std::optional<double> end);
    void setPlayhead(std::optional<double> seconds);
    // The live player whose position is the playhead while no preview plays; repainted as it moves.
    void setPlayer(PlayerReadings* player);
    // Where the playhead is drawn (seconds), none while it lies outside the shown window.
    std::optional<double> shownPlayhead() const;
    // The waveform of the shown window (peaks 0…1, at most WAVE_POINTS of them), drawn as an
    // outline over the picture so the audio can be read against its spectrum.
    void setWave(std::vector<float> peaks);
    const std::vector<float>& wave() const { return wave_; }
    static constexpr std::size_t WAVE_POINTS = 700;
    // The time window the card shows when there is no spectrogram to take it from.
    void setWindow(double startSeconds, double endSeconds);

    const std::optional<model::RepairSpectrogram>& spectrogram() const { return spectrogram_; }
    const QImage& image() const { return image_; }
    bool loading() const { return loading_; }
    // The text shown without a picture; empty while one is drawn.
    QString placeholderText() const;
    kit::Spinner* spinner() const { return spinner_; }

    // The heat map of a spectrogram as an opaque RGBA picture (null for an empty one).
    static QImage imageOf(const model::RepairSpectrogram& spectrogram);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double xOf(double seconds) const;
    void follow();

    std::optional<model::RepairSpectrogram> spectrogram_;
    QImage image_;
    bool loading_ = false;
    std::optional<double> outlineStart_;
    std::optional<double> outlineEnd_;
    std::optional<double> playhead_;
    QPointer<PlayerReadings> player_;
    OnScreenWatch* screen_ = nullptr;
    std::vector<float> wave_;
    double windowStart_ = 0.0;
    double windowEnd_ = 0.0;
    kit::Spinner* spinner_ = nullptr;
};

}  // namespace velmar::ui::viz
