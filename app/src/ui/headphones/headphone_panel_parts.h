#pragma once
// Small pieces of the headphone monitoring window: the rounded module card behind the
// current-headphones strip, the divider under the page selector, the plain accent text button,
// and the borderless menu button of the imported responses and the listening presets.
#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/kit/buttons.h"

namespace velmar::ui::headphones {

// A rounded rectangle of the module fill with continuous corners.
class HeadphoneModuleCard final : public QWidget {
public:
    HeadphoneModuleCard(double radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
};

// One line in the stroke colour.
class HeadphoneDivider final : public QWidget {
public:
    explicit HeadphoneDivider(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A plain-styled button: its title in the accent colour, 11 points.
class HeadphoneTextButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    HeadphoneTextButton(const QString& title, QWidget* parent);

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
};

// A borderless menu's label: the "waveform.path" symbol and a title in the 10-point font on one
// line, at most 320 points wide.
class HeadphoneMenuButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit HeadphoneMenuButton(QWidget* parent);
    void setTitle(const QString& title);
    QString title() const { return text(); }
    // The leading symbol ("waveform.path" unless set) and the title's weight (regular unless set).
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    void setTitleWeight(QFont::Weight weight);
    static constexpr double MAX_WIDTH = 320.0;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString symbol_ = QStringLiteral("waveform.path");
    QFont::Weight weight_ = QFont::Normal;
};

}  // namespace velmar::ui::headphones
