#pragma once
// The Stems card's footer over the last stem sum: the information tiles (sample rate, length,
// summed peak, the dominant band of each range) in as many columns as the width holds, and the
// warnings one can dismiss one by one or all at once. Main thread only.
#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QVBoxLayout;

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::studio::stems {

class StemsFooter final : public QWidget {
    Q_OBJECT
public:
    explicit StemsFooter(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    // The tiles as (title, value, detail), for tests.
    std::vector<std::array<QString, 3>> tiles() const;
    QStringList warningsShown() const;
    QString warningsHeaderText() const;
    QAbstractButton* dismissAllButton() const { return dismissAll_; }
    QAbstractButton* dismissButton(int row) const;

protected:
    // The grid's columns follow the card's width: at least 145 points each, 10 apart.
    void resizeEvent(QResizeEvent* event) override;

private:
    document::AppModel& model_;
    QGridLayout* grid_ = nullptr;
    QWidget* box_ = nullptr;
    QVBoxLayout* boxLayout_ = nullptr;
    kit::TextLabel* header_ = nullptr;
    QAbstractButton* dismissAll_ = nullptr;
    QWidget* headerLine_ = nullptr;
    std::vector<std::array<QString, 3>> tiles_;
    QStringList warnings_;
    std::vector<QAbstractButton*> dismiss_;
    int columns_ = 0;
};

}  // namespace velmar::ui::studio::stems
