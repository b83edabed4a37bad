#include "ui/studio/studio_comparison_differences_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::studio {

namespace {

constexpr int SIDE_WIDTH = 130;

kit::TextLabel* text(const QString& words, const kit::Theme::TypeStyle& style, const kit::AdaptiveColor& ink,
                     QWidget* parent) {
    return new kit::TextLabel(words, kit::kitFont(style), ink, parent);
}

// One line: the title filling the width, then the A and the B text, each centred in its column.
QWidget* line(const QString& title, const QString& a, const QString& b, const kit::Theme::TypeStyle& style,
              const kit::AdaptiveColor& titleInk, const kit::AdaptiveColor& aInk, const kit::AdaptiveColor& bInk,
              QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* name = text(title, style, titleInk, row);
    name->setWrapping(true);
    layout->addWidget(name, 1);
    for (const auto& [words, ink] : {std::pair{a, aInk}, std::pair{b, bInk}}) {
        auto* side = text(words, style, ink, row);
        side->setFixedWidth(SIDE_WIDTH);
        side->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        layout->addWidget(side);
    }
    row->setAccessibleName(title + QStringLiteral(": A ") + a + QStringLiteral(", B ") + b);
    return row;
}

}  // namespace

StudioComparisonDifferencesView::StudioComparisonDifferencesView(
    model::StudioProcessor processor, std::vector<model::StudioComparisonDifference> differences, QWidget* parent)
    : QWidget(parent), differences_(std::move(differences)) {
    setObjectName(QStringLiteral("studioComparisonDifferences"));
    kit::repaintOnThemeChange(this);
    setFixedWidth(550);
    const QString name = QString::fromUtf8(model::studioProcessorRawValue(processor).data(),
                                           static_cast<qsizetype>(model::studioProcessorRawValue(processor).size()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(text(name + QStringLiteral(" comparison"), kit::Theme::Typography::dialogTitle,
                           kit::Theme::textPrimary, this));
    auto* lead = text(QStringLiteral("Stored control differences, including bypassed settings."),
                      kit::Theme::Typography::supporting, kit::Theme::textSecondary, this);
    lead->setWrapping(true);
    column->addWidget(lead);
    column->addWidget(line(QStringLiteral("CONTROL"), name + QStringLiteral(" A"), name + QStringLiteral(" B"),
                           kit::Theme::Typography::control, kit::Theme::textSecondary, kit::Theme::textSecondary,
                           kit::Theme::textSecondary, this));
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    column->addWidget(rule);
    if (differences_.empty()) {
        auto* none = text(QStringLiteral("A and B have the same control values. Select B and make an adjustment to "
                                         "compare."),
                          kit::Theme::Typography::supporting, kit::Theme::textSecondary, this);
        none->setObjectName(QStringLiteral("studioComparisonSame"));
        none->setWrapping(true);
        none->setContentsMargins(0, 16, 0, 16);
        column->addWidget(none);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("studioComparisonList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* list = new QWidget(scroll);
        list->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        auto* lines = new QVBoxLayout(list);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(10);
        kit::Theme::TypeStyle style = kit::Theme::Typography::supporting;
        style.monospacedDigits = true;
        for (const auto& difference : differences_) {
            auto* row = line(QString::fromStdString(difference.title), QString::fromStdString(difference.a),
                             QString::fromStdString(difference.b), style, kit::Theme::textPrimary,
                             kit::Theme::textPrimary, kit::AdaptiveColor{kit::Theme::accent, kit::Theme::accent}, list);
            row->setObjectName(QString::fromStdString(difference.id));
            lines->addWidget(row);
        }
        lines->addStretch(1);
        scroll->setWidget(list);
        // setWidget turns the list's background on; the popover's fill shows through instead.
        list->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setMaximumHeight(300);
        scroll->setMinimumHeight(std::min(300, list->sizeHint().height()));
        column->addWidget(scroll);
    }
    auto* note = text(QStringLiteral("Use Gain Match when listening. These slots compare this section only and last "
                                     "for this open session."),
                      kit::Theme::Typography::supporting, kit::Theme::textDim, this);
    note->setWrapping(true);
    column->addWidget(note);
}

void StudioComparisonDifferencesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::Theme::overlayFill.resolve());
}

}  // namespace velmar::ui::studio
