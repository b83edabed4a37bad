#include "ui/kit/meter_chrome_header.h"

#include <QCoreApplication>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"

namespace velmar::ui::kit {

namespace {

constexpr int HEADER_SPACING = 8;
constexpr int HEADER_MIN_GAP = 8;
constexpr int HEADER_KIND_GAP = 3;

QFont header_title_font() { return kitFont(Theme::Typography::control); }
QFont header_unit_font() { return kitFont(10, QFont::Bold); }
QFont header_reading_font(double size) { return kitFont(size, QFont::Black); }

}  // namespace

MeterChromeHeader::MeterChromeHeader(const QString& title, const QString& kindLabel, MeterState reading,
                                     const QString& unit, QColor readingColor, const QString& placeholder, double size,
                                     QWidget* parent)
    : QWidget(parent),
      title_(new TextLabel(title, header_title_font(), Theme::textDim, this)),
      kind_(new TextLabel(kindLabel, kitFont(Theme::Typography::supporting), Theme::textDim, this)),
      readout_(new MeterReadout(std::move(reading), placeholder, size, readingColor, this)),
      unit_(new TextLabel(unit, header_unit_font(), Theme::textDim, this)),
      kindLabel_(kindLabel),
      unitText_(unit),
      size_(size) {
    title_->setTracking(0.55);
    kind_->setWrapping(true);
    kind_->setMaximumLines(2);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateAccessibleValue();
    setAccessibleName(title);
}

void MeterChromeHeader::setReading(MeterState reading) {
    // A live reading changes with every display tick but keeps its placeholder's width: the row is
    // laid out again (its description wrapped again) only when the reading's size changes.
    const QSize before = readout_->sizeHint();
    readout_->setState(std::move(reading));
    updateAccessibleValue();
    if (readout_->sizeHint() != before) place(width());
}

void MeterChromeHeader::setKindLabel(const QString& kindLabel) {
    if (kindLabel == kindLabel_) return;
    kindLabel_ = kindLabel;
    kind_->setText(kindLabel);
    updateAccessibleValue();
    place(width());
}

void MeterChromeHeader::updateAccessibleValue() {
    setKitAccessibleValue(this, QCoreApplication::translate("MeterChromeHeader", "%1 %2 %3")
                                    .arg(kindLabel_, readout_->state().text(), unitText_));
}

int MeterChromeHeader::trailingWidth() const {
    return readout_->sizeHint().width() + HEADER_SPACING + unit_->sizeHint().width();
}

double MeterChromeHeader::titleBaseline() const { return title_->y() + QFontMetricsF(header_title_font()).ascent(); }

double MeterChromeHeader::readingBaseline() const {
    return readout_->y() + QFontMetricsF(header_reading_font(size_)).ascent();
}

// Everything sits on one first baseline: the tallest ascent of the three fonts, from the top.
void MeterChromeHeader::place(int width) {
    const double titleAscent = QFontMetricsF(header_title_font()).ascent();
    const double readingAscent = QFontMetricsF(header_reading_font(size_)).ascent();
    const double unitAscent = QFontMetricsF(header_unit_font()).ascent();
    const double baseline = std::max({titleAscent, readingAscent, unitAscent});
    const QSize unit = unit_->sizeHint();
    const QSize reading = readout_->sizeHint();
    const int leftWidth = std::max(0, width - trailingWidth() - HEADER_SPACING - HEADER_MIN_GAP);
    const int titleTop = static_cast<int>(std::lround(baseline - titleAscent));
    title_->setGeometry(0, titleTop, leftWidth, title_->sizeHint().height());
    kind_->setGeometry(0, title_->geometry().bottom() + 1 + HEADER_KIND_GAP, leftWidth, kind_->heightForWidth(leftWidth));
    unit_->setGeometry(width - unit.width(), static_cast<int>(std::lround(baseline - unitAscent)), unit.width(), unit.height());
    readout_->setGeometry(width - unit.width() - HEADER_SPACING - reading.width(),
                          static_cast<int>(std::lround(baseline - readingAscent)), reading.width(), reading.height());
}

int MeterChromeHeader::heightForWidth(int width) const {
    const double titleAscent = QFontMetricsF(header_title_font()).ascent();
    const double readingAscent = QFontMetricsF(header_reading_font(size_)).ascent();
    const double unitAscent = QFontMetricsF(header_unit_font()).ascent();
    const double baseline = std::max({titleAscent, readingAscent, unitAscent});
    const int leftWidth = std::max(0, width - trailingWidth() - HEADER_SPACING - HEADER_MIN_GAP);
    const double left = baseline - titleAscent + title_->sizeHint().height() + HEADER_KIND_GAP + kind_->heightForWidth(leftWidth);
    const double reading = baseline - readingAscent + readout_->sizeHint().height();
    const double unit = baseline - unitAscent + unit_->sizeHint().height();
    return static_cast<int>(std::ceil(std::max({left, reading, unit})));
}

QSize MeterChromeHeader::sizeHint() const {
    const int width = std::max(title_->sizeHint().width(), std::min(kind_->sizeHint().width(), 240)) + HEADER_MIN_GAP +
                      HEADER_SPACING + trailingWidth();
    return {width, heightForWidth(width)};
}

QSize MeterChromeHeader::minimumSizeHint() const {
    const int width = trailingWidth() + HEADER_SPACING + HEADER_MIN_GAP + 40;
    return {width, heightForWidth(width)};
}

void MeterChromeHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(width());
}

}  // namespace velmar::ui::kit
