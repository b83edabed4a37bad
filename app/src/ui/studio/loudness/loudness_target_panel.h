#pragma once
// The Loudness tab's target card: "LOUDNESS TARGET" with the model target's whole-number level,
// one row per built-in target (selected when it equals the model's target in every field; a
// choice takes a checkpoint, then writes the target, also for the selected row), and the model
// target's description. Also the small read-only tile the delivery panel shows three of.
// Main thread only.
#include <QWidget>

#include <memory>
#include <vector>

#include "model/processing/master_target.h"
#include "ui/kit/buttons.h"
#include "ui/kit/motion.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class TextLabel;
}
namespace velmar::ui::main {
class Refresher;
}

namespace velmar::ui::studio::loudness {

class TargetRow final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit TargetRow(model::MasterTarget target, QWidget* parent = nullptr);
    ~TargetRow() override;
    const model::MasterTarget& target() const { return target_; }
    // `animated`: the look follows with the choice's spring (a row the user chose); otherwise at once.
    void setSelected(bool selected, bool animated = false);
    bool isSelected() const { return selected_; }
    // How selected the row looks now, 0 to 1 (the spring may pass 1 on its way).
    double selectionAmount() const;
    // The spring a target choice moves with.
    static constexpr kit::MotionToken CHOICE_SPRING{kit::MotionToken::Curve::spring, 0, 0.3, 0.82, 0};
    bool accessibleSelected() const override { return selected_; }
    QString accessibleValue() const override;
    // The level's colour as drawn: the accent while selected, dim otherwise.
    const kit::AdaptiveColor& levelColor() const;
    // Where the dot and the level are drawn, in the row's coordinates.
    QRectF dotRect() const;
    QRectF levelRect() const;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    model::MasterTarget target_;
    bool selected_ = false;
    std::unique_ptr<kit::Animator> selection_;
};

class LoudnessTargetPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessTargetPanel(document::AppModel& model, QWidget* parent = nullptr);
    ~LoudnessTargetPanel() override;
    const std::vector<TargetRow*>& rows() const { return rows_; }
    kit::TextLabel* headerLevel() const { return level_; }
    kit::TextLabel* description() const { return description_; }
    void flush();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    document::AppModel& model_;
    kit::TextLabel* level_ = nullptr;
    kit::TextLabel* description_ = nullptr;
    std::vector<TargetRow*> rows_;
    std::unique_ptr<main::Refresher> refresher_;
    bool choosing_ = false;  // the next refresh follows a row the user chose
};

// The title upper-cased in the section-label style over the value (13 pt bold, tabular digits).
class LoudnessInfoTile final : public QWidget {
    Q_OBJECT
public:
    LoudnessInfoTile(const QString& title, const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::TextLabel* title_;
    kit::TextLabel* value_;
};

}  // namespace velmar::ui::studio::loudness
