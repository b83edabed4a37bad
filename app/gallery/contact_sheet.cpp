#include "contact_sheet.h"

#include <QApplication>
#include <QImageWriter>
#include <QPainter>

#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::gallery {

namespace {

constexpr int SHEET_MARGIN = 24;
constexpr int SHEET_LABEL_WIDTH = 110;
constexpr int SHEET_HEADER_HEIGHT = 64;
constexpr int SHEET_GAP = 12;

}  // namespace

const std::vector<Appearance>& appearances() {
    static const std::vector<Appearance> all{
        {QStringLiteral("dark"), ui::kit::ColorScheme::dark, false},
        {QStringLiteral("light"), ui::kit::ColorScheme::light, false},
        {QStringLiteral("high contrast"), ui::kit::ColorScheme::dark, true},
    };
    return all;
}

void applyAppearance(const Appearance& appearance) {
    ui::kit::ThemeState& state = ui::kit::ThemeState::instance();
    state.setScheme(appearance.scheme);
    state.setIncreasedContrast(appearance.increasedContrast);
}

QImage renderWidget(QWidget& widget, QSize size, bool focus) {
    widget.resize(size);
    widget.show();
    QApplication::processEvents();
    if (focus) {
        widget.activateWindow();
        QApplication::setActiveWindow(&widget);
        for (QWidget* next = widget.nextInFocusChain(); next != &widget; next = next->nextInFocusChain()) {
            if (next->isEnabled() && next->focusPolicy() & Qt::TabFocus) {
                // Activating the window may already have focused this control (not by keyboard,
                // so without a ring); focusing it again would then change nothing.
                if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
        QApplication::processEvents();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    image.fill(ui::kit::Theme::bg.resolve());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    widget.hide();
    return image;
}

ContactSheet::ContactSheet(QString title, QStringList columnLabels, QStringList rowLabels, QSize cell)
    : title_(std::move(title)), columns_(std::move(columnLabels)), rows_(std::move(rowLabels)), cell_(cell),
      cells_(static_cast<size_t>(columns_.size() * rows_.size())) {}

void ContactSheet::setCell(int row, int column, const QImage& image) {
    cells_[static_cast<size_t>(row * columns_.size() + column)] = image;
}

QImage ContactSheet::compose() const {
    const int width = SHEET_MARGIN * 2 + SHEET_LABEL_WIDTH + static_cast<int>(columns_.size()) * (cell_.width() + SHEET_GAP);
    const int height = SHEET_MARGIN * 2 + SHEET_HEADER_HEIGHT + static_cast<int>(rows_.size()) * (cell_.height() + SHEET_GAP);
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(128, 128, 132));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setFont(ui::kit::kitFont(18, QFont::DemiBold));
    painter.drawText(QRect(SHEET_MARGIN, SHEET_MARGIN, width, 28), Qt::AlignLeft | Qt::AlignVCenter, title_);
    painter.setFont(ui::kit::kitFont(12, QFont::DemiBold));
    for (int c = 0; c < columns_.size(); ++c) {
        const int x = SHEET_MARGIN + SHEET_LABEL_WIDTH + c * (cell_.width() + SHEET_GAP);
        painter.drawText(QRect(x, SHEET_MARGIN + 34, cell_.width(), 24), Qt::AlignLeft | Qt::AlignVCenter, columns_[c]);
    }
    for (int r = 0; r < rows_.size(); ++r) {
        const int y = SHEET_MARGIN + SHEET_HEADER_HEIGHT + r * (cell_.height() + SHEET_GAP);
        painter.drawText(QRect(SHEET_MARGIN, y, SHEET_LABEL_WIDTH - 8, cell_.height()), Qt::AlignLeft | Qt::AlignVCenter, rows_[r]);
        for (int c = 0; c < columns_.size(); ++c) {
            const QImage& cell = cells_[static_cast<size_t>(r * columns_.size() + c)];
            if (cell.isNull()) continue;
            painter.drawImage(QPoint(SHEET_MARGIN + SHEET_LABEL_WIDTH + c * (cell_.width() + SHEET_GAP), y), cell);
        }
    }
    return sheet;
}

bool ContactSheet::save(const QString& path) const { return saveSheetImage(compose(), path); }

bool saveSheetImage(const QImage& image, const QString& path) {
    QImageWriter writer(path, "PNG");
    // Qt's PNG writer turns a quality of 80 into zlib level 1.
    writer.setQuality(80);
    return writer.write(image);
}

QImage renderWidgetSheet(const WidgetSheet& sheet) {
    QStringList columns;
    for (const Appearance& appearance : appearances()) columns.append(appearance.label);
    ContactSheet contact(sheet.title, columns, sheet.states, sheet.cell);
    for (int c = 0; c < static_cast<int>(appearances().size()); ++c) {
        applyAppearance(appearances()[static_cast<size_t>(c)]);
        for (int r = 0; r < sheet.states.size(); ++r) {
            std::unique_ptr<QWidget> widget = sheet.build(sheet.states[r]);
            const bool focus = sheet.states[r] == QStringLiteral("focused");
            contact.setCell(r, c, renderWidget(*widget, sheet.cell, focus));
        }
    }
    return contact.compose();
}

}  // namespace velmar::gallery
