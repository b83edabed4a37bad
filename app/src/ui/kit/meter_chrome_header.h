#pragma once
// The title row of a meter card: the title in the section-label style over a short description
// of what is measured (at most two lines), then, after a flexible space, the reading in a
// MeterReadout held at its placeholder's width and its unit. The reading sits on the title's
// first baseline. Accessible as one element labelled with the title, its value the description,
// the reading and the unit.
#include <QColor>
#include <QString>
#include <QWidget>

#include "ui/kit/meter_chrome.h"

namespace velmar::ui::kit {

class TextLabel;

class MeterChromeHeader : public QWidget {
    Q_OBJECT
public:
    MeterChromeHeader(const QString& title, const QString& kindLabel, MeterState reading, const QString& unit,
                      QColor readingColor, const QString& placeholder, double size, QWidget* parent = nullptr);

    void setReading(MeterState reading);
    // The kind line under the title ("Live", "Play to measure").
    void setKindLabel(const QString& kindLabel);
    QString kindLabel() const { return kindLabel_; }
    MeterReadout* readout() const { return readout_; }
    // The first text baselines of the title and the reading, in the header's coordinates.
    double titleBaseline() const;
    double readingBaseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(int width);
    void updateAccessibleValue();
    int trailingWidth() const;
    TextLabel* title_;
    TextLabel* kind_;
    MeterReadout* readout_;
    TextLabel* unit_;
    QString kindLabel_;
    QString unitText_;
    double size_;
};

}  // namespace velmar::ui::kit
