#pragma once
// The album track editor: a window-modal sheet over the album window that sets one track's
// nondestructive edits (how much to trim from its head and tail, the length and curve of its
// fade-in and fade-out) on its waveform with drag handles, on two cards of sliders and curve
// menus, and auditions the kept opening and ending with their fades. Every edit goes into the
// album queue at once, clamped to the ranges the file's length allows; a trim makes that track's
// analysis stale, a fade or a curve does not. "Done" only closes the sheet; closing it in any way
// stops the preview. The waveform and length are read on the thread pool; a result that arrives
// after the sheet has gone is dropped. Main thread only.
#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

#include "document/album/album_edit_preview.h"
#include "document/album/album_processor.h"
#include "playback/loading/waveform_peaks.h"
#include "ui/kit/buttons.h"

class QMessageBox;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class FadeEnvelopeOverlay;
class MiniSlider;
class Spinner;
class TextLabel;
}  // namespace velmar::ui::kit
namespace velmar::ui::viz {
class WaveformView;
}

namespace velmar::ui::album {

class AlbumMenuButton;

// What the background read of a track's file brings back: its peaks (1200 bins) and its length
// in seconds (0 when the file does not open).
struct AlbumEditorWave {
    playback::WaveformPeaks peaks;
    double durationSec = 0.0;
};
AlbumEditorWave readAlbumEditorWave(const std::string& url);

class AlbumTrackEditorView final : public QDialog {
    Q_OBJECT
public:
    static constexpr int WIDTH = 920;
    static constexpr int HEIGHT = 590;
    static constexpr int PEAK_BINS = 1200;

    AlbumTrackEditorView(document::AppModel& model, document::AlbumProcessor& album, const model::Uuid& trackID,
                         QWidget* parent = nullptr);
    ~AlbumTrackEditorView() override;

    const model::Uuid& trackID() const { return trackID_; }
    // The track in the queue now; none once it has gone.
    const document::AlbumTrack* track() const;
    double duration() const { return duration_; }
    bool loading() const { return loading_; }
    const playback::WaveformPeaks& wave() const { return wave_; }
    double keptDuration() const;
    // Sets the loaded file (what the background read hands back; tests give it directly).
    void applyWave(AlbumEditorWave wave);
    // Starts the background read of the track's file.
    void loadWaveform();

    // The bindings of the six fields: reading through the queue (0 without the track), writing
    // clamped to the range the file's length allows now.
    double envelopeValue(document::AlbumEnvelopeField field) const;
    void setEnvelope(document::AlbumEnvelopeField field, double value);

    // What is shown now.
    kit::TextLabel* titleLabel() const { return title_; }
    kit::TextLabel* keptChip() const { return kept_; }
    kit::MiniSlider* slider(document::AlbumEnvelopeField field) const;
    kit::TextLabel* valueText(document::AlbumEnvelopeField field) const;
    // The slider's end for the field (seconds at its right end).
    double sliderLimit(document::AlbumEnvelopeField field) const;
    AlbumMenuButton* curveMenu(bool fadeOut) const { return fadeOut ? outCurve_ : inCurve_; }
    kit::FadeEnvelopeOverlay* overlay() const { return overlay_; }
    viz::WaveformView* waveform() const { return waveform_; }
    kit::Spinner* spinner() const { return spinner_; }
    kit::VelmarChip* resetButton() const { return reset_; }
    kit::VelmarChip* previewStartButton() const { return previewStart_; }
    kit::VelmarChip* previewEndButton() const { return previewEnd_; }
    kit::VelmarChip* stopButton() const { return stop_; }
    kit::VelmarChip* doneButton() const { return done_; }
    QMessageBox* resetWarning() const { return resetWarning_; }
    document::AlbumEditPreview& preview() { return *preview_; }

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void askReset();
    void playPreview(document::albumpreview::Edge edge);
    document::AlbumEnvelopeRange rangeOf(document::AlbumEnvelopeField field) const;
    size_t indexOf(document::AlbumEnvelopeField field) const;

    document::AppModel& model_;
    document::AlbumProcessor& album_;
    QPointer<document::AlbumProcessor> albumGuard_;
    model::Uuid trackID_;
    playback::WaveformPeaks wave_;
    double duration_ = 0.0;
    bool loading_ = true;
    std::unique_ptr<document::AlbumEditPreview> preview_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    kit::TextLabel* title_ = nullptr;
    kit::TextLabel* kept_ = nullptr;
    QWidget* waveArea_ = nullptr;
    kit::Spinner* spinner_ = nullptr;
    viz::WaveformView* waveform_ = nullptr;
    kit::FadeEnvelopeOverlay* overlay_ = nullptr;
    // In the order fadeIn, fadeOut, fadeInShape, fadeOutShape, trimStart, trimEnd (shapes unused).
    std::array<kit::MiniSlider*, 6> sliders_{};
    std::array<kit::TextLabel*, 6> values_{};
    AlbumMenuButton* inCurve_ = nullptr;
    AlbumMenuButton* outCurve_ = nullptr;
    kit::VelmarChip* reset_ = nullptr;
    kit::VelmarChip* previewStart_ = nullptr;
    kit::VelmarChip* previewEnd_ = nullptr;
    kit::VelmarChip* stop_ = nullptr;
    kit::VelmarChip* done_ = nullptr;
    QMessageBox* resetWarning_ = nullptr;
};

}  // namespace velmar::ui::album
