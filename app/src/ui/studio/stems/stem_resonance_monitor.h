#pragma once
// The right-hand panel of a stem's Resonance tab, its resonance map: how deeply the stem's
// suppressor cuts in each of its nine bands and in total while the song plays, the Listen switch
// that plays only what it removes, and the working range the suppressor may cut in, dragged on the
// plot by its two ends and reset after a confirmation. Only the readout and the plot follow the
// live meters (they repaint alone on each meter update); the rest redraws on the stem's changes.
// Writes only the range (one undo step a drag or reset) and the listening set. Main thread only.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "model/source/stem.h"
#include "ui/kit/surfaces.h"

class QMessageBox;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::main {
class ContentController;
}

namespace velmar::ui::studio::stems {

class StemCapsule;

// What the map reads of the live meters, by stem position: the total cut and one band's cut, dB
// (0 where the engine has none). The section reads the live engine; tests give their own.
struct StemResonanceReadings {
    std::function<double(int stem)> totalCutDB;
    std::function<double(int stem, int band)> bandCutDB;
};

// The live total-cut readout: "Off", "0.0" or "−2.3", and "dB".
class StemResonanceReadout final : public QWidget {
    Q_OBJECT
public:
    explicit StemResonanceReadout(QWidget* parent = nullptr);
    void setSource(const StemResonanceReadings* readings, int index, double resonance);
    QString valueText() const;
    bool warning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const StemResonanceReadings* readings_ = nullptr;
    int index_ = -1;
    double resonance_ = 0.0;
};

// The plot of the nine bands with the working range and its ends, and the axis row below it.
class StemResonanceSpectrum final : public QWidget {
    Q_OBJECT
public:
    StemResonanceSpectrum(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr);
    void setSource(const StemResonanceReadings* readings, int index, const model::Stem& stem);
    // The plot's rectangle in this widget (below the labels' padding, above the axis row).
    QRectF plotRect() const;
    // The fill fraction drawn for a band now (none: no fill).
    std::optional<double> bandFill(int band) const;
    // The two ends' labels as drawn.
    QString lowLabel() const;
    QString highLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(double x, bool starting, double startX);
    document::AppModel& model_;
    main::ContentController& controller_;
    const StemResonanceReadings* readings_ = nullptr;
    int index_ = -1;
    model::Stem stem_;
    std::optional<double> pressX_;
};

class StemResonanceMonitor final : public kit::StemPanelSurface {
    Q_OBJECT
public:
    StemResonanceMonitor(main::ContentController& controller, const model::Stem& stem, QWidget* parent = nullptr);
    ~StemResonanceMonitor() override;
    // `index`: the stem's position in the model's stems, or -1 once it is gone (the stem value
    // keeps showing).
    void display(const model::Stem& stem, int index);
    void setReadings(const StemResonanceReadings* readings);

    // What the panel shows, for tests.
    StemCapsule* listenButton() const { return listen_; }
    StemCapsule* resetRangeButton() const { return resetRange_; }
    QString rangeHintText() const;
    QString footerText() const;
    bool dragHintShown() const;
    StemResonanceReadout* readout() const { return readout_; }
    StemResonanceSpectrum* spectrum() const { return spectrum_; }
    QMessageBox* rangeResetAlert() const;

private:
    void refresh();
    void presentRangeAlert();
    main::ContentController& controller_;
    document::AppModel& model_;
    model::Stem stem_;
    int index_ = -1;
    const StemResonanceReadings* readings_ = nullptr;
    StemCapsule* listen_ = nullptr;
    StemCapsule* hint_ = nullptr;
    StemCapsule* resetRange_ = nullptr;
    StemResonanceReadout* readout_ = nullptr;
    StemResonanceSpectrum* spectrum_ = nullptr;
    QWidget* dot_ = nullptr;
    kit::TextLabel* footer_ = nullptr;
    kit::TextLabel* dragHint_ = nullptr;
    QPointer<QMessageBox> alert_;
};

}  // namespace velmar::ui::studio::stems
