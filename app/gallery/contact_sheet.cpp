#include "contact_sheet.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QSysInfo>
#include <QTimer>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <map>

#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::gallery {

namespace {

constexpr int SHEET_MARGIN = 24;
constexpr int SHEET_LABEL_WIDTH = 110;
constexpr int SHEET_HEADER_HEIGHT = 64;
constexpr int SHEET_GAP = 12;

// Writes `pixels` (ARGB32) through libpng rather than QImageWriter: Qt's writer leaves libpng to
// try all five row filters on every row, which took three fifths of the encoding; the "up" filter
// alone at zlib's fastest level gives the same pixels in files a fortieth larger. libpng reports
// an error by jumping back here; nothing this function changes after the jump point is read then.
bool writePng(png_structp png, png_infop info, std::FILE* file, const QImage& pixels) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()), static_cast<png_uint_32>(pixels.height()), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // QImage's ARGB32 is one 32-bit word a pixel: blue, green, red, alpha in memory on a
    // little-endian machine, alpha first on a big-endian one.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        png_set_bgr(png);
    } else {
        png_set_swap_alpha(png);
    }
    for (int y = 0; y < pixels.height(); ++y) png_write_row(png, pixels.constScanLine(y));
    png_write_end(png, info);
    return true;
}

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

bool waitWhile(const std::function<bool()>& busy, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (busy()) {
        if (deadline.hasExpired()) return false;
        // Waits for the next event (a worker's result, a timer) rather than spinning.
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(2);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QImage renderWidget(QWidget& widget, QSize size, bool focus, bool keepShown) {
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
    if (!keepShown) widget.hide();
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
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = info != nullptr && writePng(png, info, file, pixels);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return std::fclose(file) == 0 && written;
}

QImage renderWidgetSheet(const WidgetSheet& sheet, const QStringList& builtOnce) {
    QStringList columns;
    for (const Appearance& appearance : appearances()) columns.append(appearance.label);
    ContactSheet contact(sheet.title, columns, sheet.states, sheet.cell);
    std::map<int, std::unique_ptr<QWidget>> kept;
    for (int c = 0; c < static_cast<int>(appearances().size()); ++c) {
        applyAppearance(appearances()[static_cast<size_t>(c)]);
        for (int r = 0; r < sheet.states.size(); ++r) {
            const bool once = builtOnce.contains(sheet.states[r]);
            std::unique_ptr<QWidget> made;
            if (!once || !kept.count(r)) made = sheet.build(sheet.states[r]);
            if (once && made) kept[r] = std::move(made);
            QWidget& widget = once ? *kept[r] : *made;
            const bool focus = sheet.states[r] == QStringLiteral("focused");
            contact.setCell(r, c, renderWidget(widget, sheet.cell, focus, once));
        }
    }
    return contact.compose();
}

}  // namespace velmar::gallery
