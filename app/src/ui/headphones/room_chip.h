#pragma once
// One chip of the room grid: the room's name with a check mark while it is the room in use, and
// its kind under it ("Bypass", "Measured", "Modelled"); the accent fill and border while selected.
#include "ui/headphones/headphone_panel_rules.h"
#include "ui/kit/buttons.h"

namespace velmar::ui::headphones {

class RoomChip final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit RoomChip(RoomModel room, QWidget* parent = nullptr);
    const RoomModel& room() const { return room_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // The check symbol drawn now: "checkmark.circle.fill" while selected, else "circle".
    QString symbol() const;
    QString accessibleValue() const override;
    bool accessibleSelected() const override { return selected_; }

    static constexpr double MIN_HEIGHT = 54.0;
    static constexpr double RADIUS = 10.0;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    RoomModel room_;
    bool selected_ = false;
};

}  // namespace velmar::ui::headphones
