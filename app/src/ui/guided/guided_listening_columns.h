#pragma once
// Three children in three columns: the first against the leading edge, the second centred on the
// whole width, the third against the trailing edge, each at its ideal size and centred vertically.
// Its ideal width keeps the middle child centred with at least `spacing` on either side however
// unequal the outer two are, and it never offers less: a host trying its arrangements in turn
// takes the columns only when that ideal width fits. Any other number of children takes no space
// and places nothing.
#include <QLayout>
#include <QList>

#include <optional>

namespace velmar::ui::guided {

class GuidedListeningColumns final : public QLayout {
    Q_OBJECT
public:
    explicit GuidedListeningColumns(int spacing, QWidget* parent = nullptr);
    ~GuidedListeningColumns() override;

    // 2 × the wider outer child + the middle one + 2 × spacing (0 unless there are three children).
    int idealWidth() const;
    // The size for a proposed width: the proposal when it is larger than the ideal width, else
    // the ideal width; the tallest child's height.
    QSize sizeThatFits(std::optional<int> proposedWidth) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    int spacing_;
    QList<QLayoutItem*> items_;
};

}  // namespace velmar::ui::guided
