#pragma once
// The optional part of the Guided card below its sound choices: the row of two disclosures
// ("Fine tune" with the trims that differ from Smart, "Details & checks" with the item that most
// deserves attention), the fine-tune block (Tone, Punch and Width around the Smart
// recommendation, each with its Reset) and the processing details (what the master audibly does,
// each move a way to its Studio tab, beside the delivery check). Main thread only.
#include <QLayout>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/guided/guided_audible_story.h"
#include "ui/kit/buttons.h"
#include "ui/main/smart_check_views.h"
#include "ui/main/workspace_enums.h"

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::kit {
class MiniSlider;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::guided {

class GuidedDeliverySummary;

// A trim's value text: "Smart" below 0.025 in magnitude, else the whole signed percentage
// ("+40%", "-10%"), the same under every locale.
QString guidedTrimText(double trim);
// The "Fine tune" detail: the trims at least 0.025 away from Smart, "Tone +30% · Width -10%", or
// "Optional" when none is.
QString guidedFineTuneStatus(double tone, double punch, double width);

// One disclosure of the optional-controls row: a chevron (up when open), the title and an
// optional detail; its accessible value "Expanded" or "Collapsed".
class GuidedOptionDisclosure final : public kit::KitButtonBase {
    Q_OBJECT
public:
    GuidedOptionDisclosure(const QString& title, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    bool expanded() const { return expanded_; }
    void setDetail(const QString& detail);
    QString title() const { return title_; }
    QString detail() const { return detail_; }
    QString accessibleValue() const override;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString title_;
    QString detail_;
    bool expanded_ = false;
};

// One fine-tune column: the title with the value text and Reset, the slider over -1…1 on a centre
// tick, and the low, "Smart" and high labels. The value shown is always the trim read back.
class GuidedTrimSlider final : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        std::function<double()> read;
        std::function<void(double)> write;
        // Before the first change of a drag and before Reset.
        std::function<void()> checkpoint;
    };
    GuidedTrimSlider(const QString& title, const QString& low, const QString& high, Binding binding,
                     QWidget* parent = nullptr);
    void refresh();
    QString title() const { return title_; }
    QString valueText() const;
    kit::MiniSlider* slider() const { return slider_; }
    kit::KitButtonBase* resetButton() const { return reset_; }
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    Binding binding_;
    kit::TextLabel* value_ = nullptr;
    kit::KitButtonBase* reset_ = nullptr;
    kit::MiniSlider* slider_ = nullptr;
};

// Three columns side by side when each can have 220 points with 28 between them; else one column,
// centred, 24 apart.
class GuidedFineTuneLayout final : public QLayout {
public:
    static constexpr int COLUMN_MINIMUM = 220;
    static constexpr int SPACING_X = 28;
    static constexpr int SPACING_Y = 24;
    static constexpr int STACKED_WIDTH = 420;

    explicit GuidedFineTuneLayout(QWidget* parent);
    ~GuidedFineTuneLayout() override;
    static bool sideBySide(int width) { return width >= 3 * COLUMN_MINIMUM + 2 * SPACING_X; }
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QLayoutItem*> items_;
};

// The Tone, Punch and Width columns over the model's trims.
class GuidedFineTune final : public QWidget {
    Q_OBJECT
public:
    GuidedFineTune(document::AppModel& model, QWidget* parent = nullptr);
    void refresh();
    GuidedTrimSlider* tone() const { return tone_; }
    GuidedTrimSlider* punch() const { return punch_; }
    GuidedTrimSlider* width() const { return width_; }

private:
    GuidedTrimSlider* tone_ = nullptr;
    GuidedTrimSlider* punch_ = nullptr;
    GuidedTrimSlider* width_ = nullptr;
};

// What changed (the audible moves, or the line saying why there are none, and "All controls in
// Studio") beside the delivery check; below a rule, the Smart check's summary and the automatic
// full-song review switch when the shell hands their views in.
class GuidedProcessingDetails final : public QWidget {
    Q_OBJECT
public:
    GuidedProcessingDetails(document::AppModel& model, std::function<void(main::ProcessingTab)> openStudio,
                            QWidget* parent = nullptr, const main::SmartCheckViewFactories& smartCheck = {},
                            std::function<void()> reviewFullSong = {});
    void refresh();
    const std::vector<GuidedAudibleMove>& moves() const { return moves_; }
    // The row buttons of the moves, in order.
    std::vector<kit::KitButtonBase*> moveButtons() const;
    kit::TextLabel* emptyLine() const { return empty_; }
    kit::KitButtonBase* allControlsButton() const { return allControls_; }
    GuidedDeliverySummary* deliverySummary() const { return delivery_; }
    // The Smart check's summary and switch (null without their factories).
    QWidget* smartCheckView() const { return smartCheck_; }
    QWidget* automaticReviewToggle() const { return automaticReview_; }

private:
    document::AppModel& model_;
    std::function<void(main::ProcessingTab)> openStudio_;
    std::vector<GuidedAudibleMove> moves_;
    QWidget* movesBox_ = nullptr;
    kit::TextLabel* empty_ = nullptr;
    kit::KitButtonBase* allControls_ = nullptr;
    GuidedDeliverySummary* delivery_ = nullptr;
    QWidget* smartCheck_ = nullptr;
    QWidget* automaticReview_ = nullptr;
    bool built_ = false;
};

}  // namespace velmar::ui::guided
