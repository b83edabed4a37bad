#pragma once
// The rectangle tool over a stem's spectrogram: draws the draft's passage and spectral band, and
// a drag across the area sets both (every change of the drag writes the draft through the model's
// draft binding, engaging Spectral Repair at 0.5 when it was off). The area's arithmetic is
// `StemSpectralMap`. No undo step is taken for these edits. Main thread only.
#include <QPointF>
#include <QWidget>

#include <optional>

#include "model/source/repair_spectrogram.h"
#include "model/source/stem.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::stems {

struct StemSpectralMap;

class StemSpectralSelectionOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr double MIN_DRAG = 2.0;

    StemSpectralSelectionOverlay(document::AppModel& model, model::Stem stem, model::RepairSpectrogram spectrum,
                                 QWidget* parent = nullptr);

    void setStem(const model::Stem& stem);
    void setSpectrum(const model::RepairSpectrogram& spectrum);
    const model::RepairSpectrogram& spectrum() const { return spectrum_; }
    // The area's map at the overlay's size.
    StemSpectralMap map() const;
    // The selection drawn for the current draft, in the overlay's coordinates.
    std::optional<QRectF> selectionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(QPointF point);

    document::AppModel& model_;
    model::Stem stem_;
    model::RepairSpectrogram spectrum_;
    std::optional<QPointF> pressed_;
    bool dragging_ = false;
};

}  // namespace velmar::ui::stems
