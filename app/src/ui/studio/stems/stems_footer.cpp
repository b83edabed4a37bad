#include "ui/studio/stems/stems_footer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "document/app_model.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/stems/stems_capsule_button.h"
#include "ui/studio/stems/stems_rules.h"

namespace velmar::ui::studio::stems {

using kit::Theme;
namespace {

kit::TextLabel* footerText(const QString& value, double size, QFont::Weight weight, const kit::AdaptiveColor& color,
                           QWidget* parent) {
    return new kit::TextLabel(value, kit::kitFont(size, weight), color, parent);
}

class InfoTile final : public QWidget {
public:
    InfoTile(const QString& title, const QString& value, const QString& detail, QWidget* parent) : QWidget(parent) {
        setFixedHeight(88);
        setMinimumWidth(145);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 0, 12, 0);
        column->setSpacing(5);
        column->addStretch(1);
        auto* heading = footerText(title.toUpper(), 9, QFont::Black, Theme::textDim, this);
        heading->setTracking(0.8);
        auto* shown = footerText(value, 15, QFont::Bold, Theme::textPrimary, this);
        shown->setTabularDigits(true);
        shown->setElideMode(Qt::ElideRight);
        auto* more = footerText(detail.isEmpty() ? QStringLiteral(" ") : detail, 10, QFont::Medium, Theme::textDim, this);
        more->setTabularDigits(true);
        column->addWidget(heading);
        column->addWidget(shown);
        column->addWidget(more);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::stroke.resolve(), 1.0));
        p.setBrush(Theme::sink(0.15).resolve());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

class WarningBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(fade(Theme::meterWarn, 0.3).resolve(), 1.0));
        p.setBrush(fade(Theme::meterWarn, 0.08).resolve());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

}  // namespace

StemsFooter::StemsFooter(document::AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("stemsFooter"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* gridHost = new QWidget(this);
    grid_ = new QGridLayout(gridHost);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(10);
    column->addWidget(gridHost);
    box_ = new WarningBox(this);
    boxLayout_ = new QVBoxLayout(box_);
    boxLayout_->setContentsMargins(12, 12, 12, 12);
    boxLayout_->setSpacing(7);
    column->addWidget(box_);
    refresh();
}

void StemsFooter::refresh() {
    const auto& report = model_.stemReport();
    setVisible(report.has_value());
    std::vector<std::array<QString, 3>> tiles;
    if (report) {
        tiles.push_back({QStringLiteral("Sample rate"), sampleRateText(report->sampleRate), {}});
        tiles.push_back({QStringLiteral("Length"), timecode(report->durationSec), {}});
        tiles.push_back({QStringLiteral("Summed peak"), summedPeakText(report->summedPeakDB), {}});
        for (const DominantBand& band : dominantBands(*report))
            tiles.push_back({band.label, band.name, bandShareText(band.share)});
    }
    const int columns = std::max(1, std::min(int(tiles.size()), std::max(1, (width() + 10) / 155)));
    if (tiles != tiles_ || columns != columns_) {
        tiles_ = tiles;
        columns_ = columns;
        clearLayout(grid_);
        const auto bands = report ? dominantBands(*report) : std::vector<DominantBand>{};
        for (size_t i = 0; i < tiles_.size(); ++i) {
            auto* tile = new InfoTile(tiles_[i][0], tiles_[i][1], tiles_[i][2], grid_->parentWidget());
            if (i >= 3 && i - 3 < bands.size()) kit::tip(tile, bandTileTooltip(bands[i - 3]));
            grid_->addWidget(tile, int(i) / columns_, int(i) % columns_);
        }
        for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
    }
    QStringList warnings;
    if (report)
        for (const auto& warning : model_.visibleStemWarnings()) warnings << QString::fromStdString(warning);
    box_->setVisible(!warnings.isEmpty());
    if (warnings == warnings_) return;
    warnings_ = warnings;
    clearLayout(boxLayout_);
    dismiss_.clear();
    header_ = nullptr;
    dismissAll_ = nullptr;
    if (warnings_.size() >= 2) {
        auto* line = new QHBoxLayout();
        header_ = footerText(warningsHeader(int(warnings_.size())), 10, QFont::Black, Theme::Semantic::warningInk, box_);
        header_->setTracking(0.6);
        line->addWidget(header_);
        line->addStretch(1);
        auto* all = new CapsuleButton(box_);
        all->label = QStringLiteral("Dismiss all");
        all->fontSize = 10;
        all->ink = Theme::Semantic::warningInk;
        all->fill = fade(Theme::meterWarn, 0.12);
        all->border = fade(Theme::meterWarn, 0.35);
        kit::tip(all, QStringLiteral("Hide all of these. They come back if the stems change and raise something new."));
        connect(all, &QAbstractButton::clicked, this, [this] { model_.dismissAllStemWarnings(); });
        dismissAll_ = all;
        line->addWidget(all);
        boxLayout_->addLayout(line);
    }
    for (const QString& warning : warnings_) {
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        auto* glyph = new kit::GlyphView(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::Semantic::warningInk, box_);
        line->addWidget(glyph, 0, Qt::AlignTop);
        auto* body = footerText(warning, 11, QFont::Normal, Theme::Semantic::warningInk, box_);
        body->setWrapping(true);
        line->addWidget(body, 1);
        auto* close = new CapsuleButton(box_);
        close->round = true;
        close->symbol = QStringLiteral("xmark");
        close->symbolSize = 8;
        close->ink = fade(Theme::Semantic::warningInk, 0.75);
        close->fill = fade(Theme::meterWarn, 0.14);
        close->border = kit::AdaptiveColor{{0, 0, 0, 0}, {0, 0, 0, 0}};
        close->setFixedSize(18, 18);
        kit::tip(close, QStringLiteral("Dismiss this one."));
        const std::string dismissed = warning.toStdString();
        connect(close, &QAbstractButton::clicked, this, [this, dismissed] { model_.dismissStemWarning(dismissed); });
        dismiss_.push_back(close);
        line->addWidget(close, 0, Qt::AlignTop);
        boxLayout_->addLayout(line);
    }
}

void StemsFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

std::vector<std::array<QString, 3>> StemsFooter::tiles() const { return tiles_; }
QStringList StemsFooter::warningsShown() const { return box_->isVisibleTo(this) ? warnings_ : QStringList{}; }
QString StemsFooter::warningsHeaderText() const { return header_ ? header_->text() : QString(); }
QAbstractButton* StemsFooter::dismissButton(int row) const {
    return row >= 0 && size_t(row) < dismiss_.size() ? dismiss_[size_t(row)] : nullptr;
}

}  // namespace velmar::ui::studio::stems
