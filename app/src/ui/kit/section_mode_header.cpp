#include "ui/kit/section_mode_header.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

namespace {

// The sunken rounded rectangle behind the modes.
class SectionModeWell final : public QWidget {
public:
    explicit SectionModeWell(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("sectionModeWell"));
        repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), SectionModeHeader::WELL_RADIUS, SectionModeHeader::WELL_RADIUS);
        p.fillPath(shape, Theme::sink(0.28).resolve());
    }
};

// A part's natural size: its size hint, never below its minimum.
int hint_width(const QWidget* w) { return w ? std::max(w->sizeHint().width(), w->minimumWidth()) : 0; }
int hint_height(const QWidget* w) { return w ? std::max(w->sizeHint().height(), w->minimumHeight()) : 0; }

}  // namespace

bool sectionHeaderFitsOneRow(double leading, double well, std::optional<double> trailing, double offered) {
    // leading, spacer, well, spacer[, trailing]: the gaps fall between every two of them; without
    // a trailing part the second spacer is the last item.
    const int items = trailing ? 5 : 4;
    const double spacers = 2 * SectionModeHeader::MIN_SPACER;
    const double ideal = leading + well + trailing.value_or(0.0) + spacers +
                         double(items - 1) * SectionModeHeader::ONE_ROW_SPACING;
    return ideal <= offered;
}

SectionModeHeader::SectionModeHeader(double modeMaxWidth, QWidget* leading, QWidget* modes, QWidget* trailing,
                                     QWidget* parent)
    : QWidget(parent), modeMaxWidth_(modeMaxWidth), leading_(leading), modes_(modes), trailing_(trailing) {
    setObjectName(QStringLiteral("sectionModeHeader"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    leading_->setParent(this);
    well_ = new SectionModeWell(this);
    modes_->setParent(well_);
    if (trailing_) trailing_->setParent(this);
    place();
}

int SectionModeHeader::wellNaturalWidth() const { return hint_width(modes_) + 2 * WELL_INSET; }

int SectionModeHeader::wellHeight() const { return hint_height(modes_) + 2 * WELL_INSET; }

bool SectionModeHeader::twoRowsAt(int width) const {
    const std::optional<double> trailing = trailing_ ? std::optional<double>(hint_width(trailing_)) : std::nullopt;
    return !sectionHeaderFitsOneRow(hint_width(leading_), wellNaturalWidth(), trailing, width);
}

QSize SectionModeHeader::sizeHint() const {
    int width = hint_width(leading_) + wellNaturalWidth() + 2 * MIN_SPACER + (trailing_ ? 4 : 3) * ONE_ROW_SPACING;
    if (trailing_) width += hint_width(trailing_);
    return {width, heightForWidth(width)};
}

QSize SectionModeHeader::minimumSizeHint() const {
    int width = hint_width(leading_);
    if (trailing_) width += MIN_SPACER + hint_width(trailing_);
    return {width, heightForWidth(width)};
}

int SectionModeHeader::heightForWidth(int width) const {
    const int first = std::max(hint_height(leading_), hint_height(trailing_));
    if (!twoRowsAt(width)) return std::max(first, wellHeight());
    return first + ROW_SPACING + wellHeight();
}

void SectionModeHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool SectionModeHeader::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void SectionModeHeader::place() {
    const int w = width();
    twoRows_ = twoRowsAt(w);
    const int lw = hint_width(leading_), lh = hint_height(leading_);
    const int tw = hint_width(trailing_), th = hint_height(trailing_);
    const int wh = wellHeight();
    if (!twoRows_) {
        const int h = std::max({lh, th, wh});
        leading_->setGeometry(0, (h - lh) / 2, lw, lh);
        const int ww = wellNaturalWidth();
        // The two spacers share what is left equally, so the well sits between them.
        const int used = lw + ww + tw + (trailing_ ? 4 : 3) * ONE_ROW_SPACING;
        const int spare = std::max(w - used, 2 * MIN_SPACER);
        const int wx = lw + ONE_ROW_SPACING + spare / 2 + ONE_ROW_SPACING;
        well_->setGeometry(wx, (h - wh) / 2, ww, wh);
        if (trailing_) trailing_->setGeometry(w - tw, (h - th) / 2, tw, th);
    } else {
        const int first = std::max(lh, th);
        leading_->setGeometry(0, (first - lh) / 2, std::min(lw, w), lh);
        if (trailing_) trailing_->setGeometry(w - tw, (first - th) / 2, tw, th);
        const int ww = std::min(w, int(modeMaxWidth_));
        well_->setGeometry((w - ww) / 2, first + ROW_SPACING, ww, wh);
    }
    modes_->setGeometry(WELL_INSET, WELL_INSET, well_->width() - 2 * WELL_INSET, wh - 2 * WELL_INSET);
}

}  // namespace velmar::ui::kit
