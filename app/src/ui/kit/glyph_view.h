#pragma once
// A symbol of the interface as a small widget of its own: a square of `size` painted in a colour
// token resolved at paint time, so a scheme change recolours it without rebuilding the row.
#include <QString>
#include <QWidget>

#include "ui/kit/theme.h"

namespace velmar::ui::kit {

class GlyphView final : public QWidget {
public:
    GlyphView(QString name, double size, AdaptiveColor color, QWidget* parent = nullptr);
    const QString& name() const { return name_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double size_;
    AdaptiveColor color_;
};

}  // namespace velmar::ui::kit
