#include "ui/studio/loudness/release_check_panel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/text.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/loudness/loudness_look.h"

namespace velmar::ui::studio::loudness {

using kit::Theme;

namespace {
constexpr int RELEASE_PANEL_PAD = 14;
constexpr int RELEASE_VERDICT_WIDTH = 210;
constexpr int RELEASE_ROW_SPACING = 16;
constexpr double RELEASE_BADGE = 44.0;
constexpr int RELEASE_CHIP_HEIGHT_PAD = 8;
constexpr int RELEASE_CHIP_PAD_X = 11;
constexpr double RELEASE_CHIP_DOT = 6.5;

QFont release_chipFont() { return kit::kitFont(10.0, QFont::Bold); }
}  // namespace

const kit::AdaptiveColor& releaseToneColor(ReleaseTone tone) {
    static const kit::AdaptiveColor warn = both(Theme::meterWarn);
    static const kit::AdaptiveColor danger = both(Theme::meterDanger);
    switch (tone) {
    case ReleaseTone::positive: return Theme::positive;
    case ReleaseTone::warn: return warn;
    case ReleaseTone::danger: break;
    }
    return danger;
}

const kit::AdaptiveColor& releaseSeverityColor(model::ReleaseCheckSeverity severity) {
    switch (severity) {
    case model::ReleaseCheckSeverity::pass: return releaseToneColor(ReleaseTone::positive);
    case model::ReleaseCheckSeverity::warn: return releaseToneColor(ReleaseTone::warn);
    case model::ReleaseCheckSeverity::fail: break;
    }
    return releaseToneColor(ReleaseTone::danger);
}

ReleaseCheckChip::ReleaseCheckChip(const model::ReleaseCheckItem& item, QWidget* parent) : QWidget(parent), item_(item) {
    setAccessibleName(QString::fromStdString(item_.title));
    kit::tip(this, QString::fromStdString(item_.message));
}

QSize ReleaseCheckChip::sizeHint() const {
    const QFontMetricsF metrics(release_chipFont());
    const double width = RELEASE_CHIP_PAD_X * 2 + RELEASE_CHIP_DOT + 7 + metrics.horizontalAdvance(QString::fromStdString(item_.title));
    return {int(std::ceil(width)), int(std::ceil(metrics.height())) + RELEASE_CHIP_HEIGHT_PAD * 2};
}

void ReleaseCheckChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = releaseSeverityColor(item_.severity).resolve();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = color;
    border.setAlphaF(0.15);
    painter.setBrush(Theme::moduleFill.resolve());
    painter.setPen(QPen(border, 1.0));
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    const QRectF dot(RELEASE_CHIP_PAD_X, height() / 2.0 - RELEASE_CHIP_DOT / 2.0, RELEASE_CHIP_DOT, RELEASE_CHIP_DOT);
    QColor glow = color;
    glow.setAlphaF(0.38 * 0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(dot.adjusted(-2.5, -2.5, 2.5, 2.5));
    painter.setBrush(color);
    painter.drawEllipse(dot);
    painter.setFont(release_chipFont());
    painter.setPen(Theme::textPrimary.resolve());
    painter.drawText(QRectF(dot.right() + 7, 0, width() - dot.right() - 7 - RELEASE_CHIP_PAD_X, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(item_.title));
}

ReleaseCheckPanel::ReleaseCheckPanel(std::function<ReleaseCheckInputs()> source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("premiumReleaseCheckPanel"));
    title_ = sectionLabel(QString(), this);
    verdictLabel_ = label(QString(), 15.0, QFont::Bold, Theme::positive, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refresh();
}

QString ReleaseCheckPanel::title() const { return title_->text(); }
QString ReleaseCheckPanel::verdictText() const { return verdictLabel_->text(); }

void ReleaseCheckPanel::refresh() {
    ReleaseCheckInputs inputs = source_ ? source_() : ReleaseCheckInputs{};
    const bool sameChecks = read_ && inputs.checks == shown_.checks;
    shown_ = std::move(inputs);
    read_ = true;
    verdict_ = releaseVerdict(shown_.checks);
    title_->setText(releaseCheckTitle(shown_.exportCurrent, shown_.hasReport));
    verdictLabel_->setText(verdict_.verdict);
    verdictLabel_->setColor(releaseToneColor(verdict_.tone));
    if (!sameChecks) {
        for (ReleaseCheckChip* chip : chips_) chip->deleteLater();
        chips_.clear();
        for (std::size_t i = 0; i < shown_.checks.size() && int(i) < RELEASE_CHIP_LIMIT; ++i) {
            auto* chip = new ReleaseCheckChip(shown_.checks[i], this);
            chip->show();
            chips_.push_back(chip);
        }
        updateGeometry();
    }
    kit::setKitAccessibleValue(this, title() + QStringLiteral(": ") + verdict_.verdict);
    setAccessibleName(title());
    place(width());
    update();
}

double ReleaseCheckPanel::gridWidth(int width) const {
    return std::max(0.0, double(width - 2 * RELEASE_PANEL_PAD - RELEASE_VERDICT_WIDTH - RELEASE_ROW_SPACING));
}

int ReleaseCheckPanel::chipColumns() const { return releaseChipColumns(gridWidth(width())); }

int ReleaseCheckPanel::chipRowHeight() const {
    return int(std::ceil(QFontMetricsF(release_chipFont()).height())) + RELEASE_CHIP_HEIGHT_PAD * 2;
}

int ReleaseCheckPanel::heightForWidth(int width) const {
    const int columns = releaseChipColumns(gridWidth(width));
    const int count = int(chips_.size());
    const int rows = count == 0 ? 0 : (count + columns - 1) / columns;
    const int grid = rows == 0 ? 0 : rows * chipRowHeight() + (rows - 1) * int(RELEASE_CHIP_GAP);
    return 2 * RELEASE_PANEL_PAD + std::max(int(RELEASE_BADGE), grid);
}

QSize ReleaseCheckPanel::sizeHint() const {
    const int width = 2 * RELEASE_PANEL_PAD + RELEASE_VERDICT_WIDTH + RELEASE_ROW_SPACING + 2 * int(RELEASE_CHIP_MIN_WIDTH) + int(RELEASE_CHIP_GAP);
    return {width, heightForWidth(width)};
}

QSize ReleaseCheckPanel::minimumSizeHint() const {
    const int width = 2 * RELEASE_PANEL_PAD + RELEASE_VERDICT_WIDTH + RELEASE_ROW_SPACING + int(RELEASE_CHIP_MIN_WIDTH);
    return {width, heightForWidth(width)};
}

QRectF ReleaseCheckPanel::badgeRect() const {
    return {double(RELEASE_PANEL_PAD), height() / 2.0 - RELEASE_BADGE / 2.0, RELEASE_BADGE, RELEASE_BADGE};
}

void ReleaseCheckPanel::place(int width) {
    const QRectF badge = badgeRect();
    const int textLeft = int(badge.right()) + 9;
    const int textWidth = RELEASE_PANEL_PAD + RELEASE_VERDICT_WIDTH - textLeft;
    const int titleHeight = title_->sizeHint().height();
    const int verdictHeight = verdictLabel_->sizeHint().height();
    const int top = int(height() / 2.0 - (titleHeight + 2 + verdictHeight) / 2.0);
    title_->setGeometry(textLeft, top, textWidth, titleHeight);
    verdictLabel_->setGeometry(textLeft, top + titleHeight + 2, textWidth, verdictHeight);

    const double grid = gridWidth(width);
    const int columns = releaseChipColumns(grid);
    const double cell = std::max(RELEASE_CHIP_MIN_WIDTH, (grid - (columns - 1) * RELEASE_CHIP_GAP) / columns);
    const int rowHeight = chipRowHeight();
    const int count = int(chips_.size());
    const int rows = count == 0 ? 0 : (count + columns - 1) / columns;
    const int gridHeight = rows == 0 ? 0 : rows * rowHeight + (rows - 1) * int(RELEASE_CHIP_GAP);
    const double left = RELEASE_PANEL_PAD + RELEASE_VERDICT_WIDTH + RELEASE_ROW_SPACING;
    const double gridTop = height() / 2.0 - gridHeight / 2.0;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        chips_[std::size_t(i)]->setGeometry(int(left + column * (cell + RELEASE_CHIP_GAP)),
                                            int(gridTop + row * (rowHeight + RELEASE_CHIP_GAP)), int(cell), rowHeight);
    }
}

void ReleaseCheckPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place(width());
}

void ReleaseCheckPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = releaseToneColor(verdict_.tone).resolve();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = color;
    outline.setAlphaF(0.16);
    painter.setBrush(Theme::moduleFill.resolve());
    painter.setPen(QPen(outline, 1.0));
    painter.drawRoundedRect(shape, 18.0, 18.0);
    const QRectF badge = badgeRect();
    QColor fill = color;
    fill.setAlphaF(0.13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(badge);
    kit::Glyphs::paint(painter, QRectF(badge.center() - QPointF(8, 8), QSizeF(16, 16)), verdict_.symbol, color);
}

}  // namespace velmar::ui::studio::loudness
