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
    RepairButton* clearButton() const { return clear_; }
    RepairButton* zoomOutButton() const { return zoomOut_; }
    kit::TextLabel* zoomReadout() const { return zoomLabel_; }
    RepairButton* zoomInButton() const { return zoomIn_; }
    RepairButton* zoomToSelectionButton() const { return zoomSelection_; }
    // One icon button of the zoom capsule: the symbol in a 22 × 20 frame, dim while disabled.
    static RepairButtonLook zoomButtonLook(const QString& symbol, bool enabled);

    // Reads the model again.
    void refresh();

private:
    document::AppModel& model_;
    RepairButton* wave_ = nullptr;
    RepairButton* spectro_ = nullptr;
    QWidget* pill_ = nullptr;
    kit::TextLabel* regionText_ = nullptr;
    RepairButton* clear_ = nullptr;
    RepairButton* zoomOut_ = nullptr;
    kit::TextLabel* zoomLabel_ = nullptr;
    RepairButton* zoomIn_ = nullptr;
    RepairButton* zoomSelection_ = nullptr;
};

}  // namespace velmar::ui::repair
