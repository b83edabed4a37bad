#pragma once
// A contact sheet: a grid of renderings of one kind of view, a column per appearance and a row
// per state, with labels, saved as one PNG for review.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "ui/kit/theme.h"

namespace velmar::gallery {

// The appearances every kit sheet shows, in column order.
struct Appearance {
    QString label;
    ui::kit::ColorScheme scheme;
    bool increasedContrast;
};
const std::vector<Appearance>& appearances();

// Applies an appearance to the theme state.
void applyAppearance(const Appearance& appearance);

// Renders `widget` (shown offscreen at `size`, so that layouts and focus settle) into an image over
// the appearance's window background; with `focus`, its first focusable child has keyboard focus.
// With `keepShown` the widget stays shown afterwards (a view that drops its work when hidden).
QImage renderWidget(QWidget& widget, QSize size, bool focus = false, bool keepShown = false);

// Runs the event loop while `busy` holds (at most `limitMs`): for a view whose state waits on a
// worker or a timer, so that its sheet shows the settled state however loaded the machine is.
// Returns whether it settled.
bool waitWhile(const std::function<bool()>& busy, int limitMs = 60000);

class ContactSheet {
public:
    ContactSheet(QString title, QStringList columnLabels, QStringList rowLabels, QSize cell);
    void setCell(int row, int column, const QImage& image);
    // The whole sheet on a neutral background.
    QImage compose() const;
    bool save(const QString& path) const;

private:
    QString title_;
    QStringList columns_;
    QStringList rows_;
    QSize cell_;
    std::vector<QImage> cells_;
};

// One sheet per kind of view: builds a widget for a state (one of `states`) in the current
// appearance; the sheet renders it in every appearance.
struct WidgetSheet {
    QString fileName;  // e.g. "kit-surfaces.png"
    QString title;
    QStringList states;
    QSize cell;
    std::function<std::unique_ptr<QWidget>(const QString& state)> build;
};
// `builtOnce`: states whose widget is built once, in the first appearance, and rendered in every
// appearance, shown throughout: for a view over work that comes out the same in each (the engine's
// renders of one song), which only the theme restyles.
QImage renderWidgetSheet(const WidgetSheet& sheet, const QStringList& builtOnce = {});

// Writes a sheet as a PNG at zlib's fastest level with one row filter: the pixels are the same, and
// the gallery run spends a third of its time compressing otherwise.
bool saveSheetImage(const QImage& image, const QString& path);

}  // namespace velmar::gallery
