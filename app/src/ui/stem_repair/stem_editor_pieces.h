#pragma once
// Small buttons the stem editor's tabs share: the capsule text button (the header's "Reset", the
// Repair tab's "Revert All") and the plain symbol-and-text button (a dial's "Options"). Main
// thread only.
#include <QAbstractButton>
#include <QString>

namespace velmar::ui::stems {

// The text in the control type and the secondary text colour, padded by `hPad` × `vPad` points,
// on a capsule of the faint lift at 0.05 with a 1-point stroke.
class StemCapsuleButton final : public QAbstractButton {
    Q_OBJECT
public:
    StemCapsuleButton(const QString& text, double hPad, double vPad, QWidget* parent = nullptr);
    double horizontalPadding() const { return hPad_; }
    double verticalPadding() const { return vPad_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double hPad_;
    double vPad_;
};

// A symbol then a text, in `sizePt` semibold, the secondary text colour, no chrome.
class StemPlainSymbolButton final : public QAbstractButton {
    Q_OBJECT
public:
    StemPlainSymbolButton(const QString& text, const QString& symbol, double sizePt, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double sizePt_;
};

}  // namespace velmar::ui::stems
