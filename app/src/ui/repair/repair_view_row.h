#pragma once
// The repair view row laid across the top of the waveform while repair mode is on: the Wave /
// Spectrogram switch, the region pill (only with a region) and the zoom capsule. It holds no state:
// every value comes from the model and every press goes to it. Main thread only.
#include <QWidget>

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
class VelmarChip;
}

namespace velmar::ui::repair {

class RepairButton;
struct RepairButtonLook;

class RepairViewRow final : public QWidget {
    Q_OBJECT
public:
    static const QString TOGGLE_TIP;
    RepairViewRow(document::AppModel& model, QWidget* parent = nullptr);

    RepairButton* waveButton() const { return wave_; }
    RepairButton* spectrogramButton() const { return spectro_; }
    // One segment of the Wave / Spectro switch: symbol and title on a capsule that carries the
    // accent wash only while selected.
    static RepairButtonLook segmentLook(const QString& title, const QString& symbol, bool selected);
    QWidget* regionPill() const { return pill_; }
    kit::TextLabel* regionText() const { return regionText_; }
    kit::VelmarChip* clearButton() const { return clear_; }
    kit::VelmarChip* zoomOutButton() const { return zoomOut_; }
    kit::TextLabel* zoomReadout() const { return zoomLabel_; }
    kit::VelmarChip* zoomInButton() const { return zoomIn_; }
    kit::VelmarChip* zoomToSelectionButton() const { return zoomSelection_; }

    // Reads the model again.
    void refresh();

private:
    document::AppModel& model_;
    RepairButton* wave_ = nullptr;
    RepairButton* spectro_ = nullptr;
    QWidget* pill_ = nullptr;
    kit::TextLabel* regionText_ = nullptr;
    kit::VelmarChip* clear_ = nullptr;
    kit::VelmarChip* zoomOut_ = nullptr;
    kit::TextLabel* zoomLabel_ = nullptr;
    kit::VelmarChip* zoomIn_ = nullptr;
    kit::VelmarChip* zoomSelection_ = nullptr;
};

}  // namespace velmar::ui::repair
