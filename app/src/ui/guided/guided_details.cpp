#include "ui/guided/guided_details.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/app_model.h"
#include "ui/guided/guided_choice_widgets.h"
#include "ui/guided/guided_delivery_summary.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/mini_slider.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::guided {

using kit::kitFont;
using kit::TextLabel;
using kit::Theme;

namespace {

constexpr double GUIDED_SMART_BAND = 0.025;

const kit::AdaptiveColor& guidedAccent() {
    static const kit::AdaptiveColor accent{Theme::accent, Theme::accent};
    return accent;
}

}  // namespace

QString guidedTrimText(double trim) {
    if (!(std::fabs(trim) >= GUIDED_SMART_BAND)) return QStringLiteral("Smart");
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, trim * 100.0, std::chars_format::fixed, 0);
    QString number = QString::fromLatin1(text, int(result.ptr - text));
    if (!number.startsWith(QLatin1Char('-'))) number.prepend(QLatin1Char('+'));
    return number + QLatin1Char('%');
}

QString guidedFineTuneStatus(double tone, double punch, double width) {
    QStringList parts;
    const std::pair<const char*, double> trims[] = {{"Tone", tone}, {"Punch", punch}, {"Width", width}};
    for (const auto& [name, value] : trims)
        if (std::fabs(value) >= GUIDED_SMART_BAND) parts << QString::fromLatin1(name) + QLatin1Char(' ') + guidedTrimText(value);
    return parts.isEmpty() ? QStringLiteral("Optional") : parts.join(QStringLiteral(" · "));
}

// ---- Disclosure ----

GuidedOptionDisclosure::GuidedOptionDisclosure(const QString& title, QWidget* parent)
    : KitButtonBase(parent), title_(title) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(title);
    setKeyboardFocusable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GuidedOptionDisclosure::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    update();
}

void GuidedOptionDisclosure::setDetail(const QString& detail) {
    if (detail_ == detail) return;
    detail_ = detail;
    setAccessibleDescription(detail);
    updateGeometry();
    update();
}

QString GuidedOptionDisclosure::accessibleValue() const {
    return expanded_ ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
}

QSizeF GuidedOptionDisclosure::contentSize() const {
    const QFontMetricsF title(kitFont(12, QFont::DemiBold));
    double width = 9 + 8 + title.horizontalAdvance(title_);
    if (!detail_.isEmpty()) width += 8 + QFontMetricsF(kitFont(10, QFont::Normal)).horizontalAdvance(detail_);
    return {width + 1, title.height() + 10};
}

void GuidedOptionDisclosure::paintContent(QPainter& painter, const QRectF& rect) {
    const QColor ink = Theme::textSecondary.resolve();
    const QRectF chevron(rect.left(), rect.center().y() - 4.5, 9, 9);
    kit::Glyphs::paint(painter, chevron, expanded_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), ink);
    const QFont titleFont = kitFont(12, QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(ink);
    const double titleX = chevron.right() + 8;
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title_);
    painter.drawText(QRectF(titleX, rect.top(), titleWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title_);
    if (detail_.isEmpty()) return;
    painter.setFont(kitFont(10, QFont::Normal));
    painter.setPen(Theme::textDim.resolve());
    const double detailX = titleX + titleWidth + 8;
    painter.drawText(QRectF(detailX, rect.top(), std::max(0.0, rect.right() - detailX), rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, detail_);
}

// ---- One trim ----

GuidedTrimSlider::GuidedTrimSlider(const QString& title, const QString& low, const QString& high, Binding binding,
                                   QWidget* parent)
    : QWidget(parent), title_(title), binding_(std::move(binding)) {
    setObjectName(QStringLiteral("guidedTrim") + title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(new TextLabel(title, kitFont(12, QFont::DemiBold), Theme::textPrimary, this));
    head->addStretch(1);
    value_ = new TextLabel(QString(), kitFont(11, QFont::Medium), Theme::textSecondary, this);
    value_->setTabularDigits(true);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head->addWidget(value_);
    reset_ = new GuidedTextButton(QStringLiteral("Reset"), std::nullopt, kitFont(10, QFont::Medium), guidedAccent(),
                                  false, this);
    reset_->setAccessibleName(QStringLiteral("Reset ") + title);
    kit::tip(reset_, QStringLiteral("Restore ") + title + QStringLiteral(" to the measured Smart recommendation."));
    connect(reset_, &QAbstractButton::clicked, this, [this] { reset(); });
    head->addWidget(reset_);
    column->addLayout(head);
    slider_ = new kit::MiniSlider(0.5, this);
    slider_->setAccessibleName(title + QStringLiteral(" fine tune"));
    slider_->setValueText([this](double) { return valueText(); });
    slider_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One undo step per gesture: the checkpoint before its first change.
    connect(slider_, &kit::MiniSlider::editStarted, this, [this] {
        if (binding_.checkpoint) binding_.checkpoint();
    });
    connect(slider_, &kit::MiniSlider::valueEdited, this, [this](double position) {
        if (binding_.write) binding_.write(position * 2.0 - 1.0);
        refresh();
    });
    column->addWidget(slider_);
    auto* labels = new QHBoxLayout();
    labels->setSpacing(4);
    const QFont small = kitFont(10, QFont::Normal);
    labels->addWidget(new TextLabel(low, small, Theme::textDim, this));
    labels->addStretch(1);
    labels->addWidget(new TextLabel(QStringLiteral("Smart"), small, Theme::textDim, this));
    labels->addStretch(1);
    auto* highLabel = new TextLabel(high, small, Theme::textDim, this);
    highLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(highLabel);
    column->addLayout(labels);
    refresh();
}

QString GuidedTrimSlider::valueText() const { return guidedTrimText(binding_.read ? binding_.read() : 0.0); }

void GuidedTrimSlider::refresh() {
    const double trim = binding_.read ? binding_.read() : 0.0;
    const QString text = guidedTrimText(trim);
    value_->setText(text);
    reset_->setEnabled(text != QLatin1String("Smart"));
    if (!slider_->dragging()) slider_->setValue((std::clamp(trim, -1.0, 1.0) + 1.0) / 2.0);
    kit::setKitAccessibleValue(slider_, text);
}

void GuidedTrimSlider::reset() {
    if (binding_.checkpoint) binding_.checkpoint();
    if (binding_.write) binding_.write(0.0);
    refresh();
}

void GuidedTrimSlider::paintEvent(QPaintEvent*) {
    // The centre tick behind the slider: where Smart's recommendation sits.
    QPainter painter(this);
    QColor tick = Theme::textDim.resolve();
    tick.setAlphaF(tick.alphaF() * 0.32f);
    const QRect place = slider_->geometry();
    painter.fillRect(QRectF(place.center().x() + 0.5 - 0.5, place.center().y() + 0.5 - 6, 1, 12), tick);
}

// ---- The block's layout ----

GuidedFineTuneLayout::GuidedFineTuneLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

GuidedFineTuneLayout::~GuidedFineTuneLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void GuidedFineTuneLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* GuidedFineTuneLayout::itemAt(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[size_t(index)] : nullptr;
}

QLayoutItem* GuidedFineTuneLayout::takeAt(int index) {
    if (index < 0 || index >= int(items_.size())) return nullptr;
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize GuidedFineTuneLayout::sizeHint() const {
    const int width = 3 * COLUMN_MINIMUM + 2 * SPACING_X;
    return {width, heightForWidth(width)};
}

QSize GuidedFineTuneLayout::minimumSize() const { return {0, 0}; }

int GuidedFineTuneLayout::heightForWidth(int width) const {
    int tallest = 0;
    int total = 0;
    for (QLayoutItem* item : items_) {
        const int h = item->sizeHint().height();
        tallest = std::max(tallest, h);
        total += h;
    }
    if (sideBySide(width)) return tallest;
    return total + SPACING_Y * std::max(0, int(items_.size()) - 1);
}

void GuidedFineTuneLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int n = int(items_.size());
    if (n == 0) return;
    if (sideBySide(rect.width())) {
        const int column = (rect.width() - SPACING_X * (n - 1)) / n;
        int x = rect.left();
        for (QLayoutItem* item : items_) {
            const int h = item->sizeHint().height();
            item->setGeometry(QRect(x, rect.top() + (heightForWidth(rect.width()) - h) / 2, column, h));
            x += column + SPACING_X;
        }
        return;
    }
    const int column = std::min(rect.width(), STACKED_WIDTH);
    int y = rect.top();
    for (QLayoutItem* item : items_) {
        const int h = item->sizeHint().height();
        item->setGeometry(QRect(rect.left() + (rect.width() - column) / 2, y, column, h));
        y += h + SPACING_Y;
    }
}

// ---- The fine-tune block ----

GuidedFineTune::GuidedFineTune(document::AppModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("guidedFineTune"));
    setAccessibleName(QStringLiteral("Fine tune"));
    document::AppModel* m = &model;
    const auto checkpoint = [m] { m->checkpoint(); };
    tone_ = new GuidedTrimSlider(QStringLiteral("Tone"), QStringLiteral("Soft"), QStringLiteral("Airy"),
                                 {[m] { return m->guidedToneTrim(); }, [m](double x) { m->setGuidedToneTrim(x); },
                                  checkpoint},
                                 this);
    punch_ = new GuidedTrimSlider(QStringLiteral("Punch"), QStringLiteral("Round"), QStringLiteral("Punchy"),
                                  {[m] { return m->guidedPunchTrim(); }, [m](double x) { m->setGuidedPunchTrim(x); },
                                   checkpoint},
                                  this);
    width_ = new GuidedTrimSlider(QStringLiteral("Width"), QStringLiteral("Focused"), QStringLiteral("Wide"),
                                  {[m] { return m->guidedWidthTrim(); }, [m](double x) { m->setGuidedWidthTrim(x); },
                                   checkpoint},
                                  this);
    auto* layout = new GuidedFineTuneLayout(this);
    layout->addWidget(tone_);
    layout->addWidget(punch_);
    layout->addWidget(width_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void GuidedFineTune::refresh() {
    tone_->refresh();
    punch_->refresh();
    width_->refresh();
}

// ---- The processing details ----

namespace {

// One move: its symbol in the accent colour, 18 wide, then the title over the detail; the whole
// row opens the move's Studio tab.
class GuidedMoveRow final : public kit::KitButtonBase {
public:
    GuidedMoveRow(GuidedAudibleMove move, QWidget* parent) : KitButtonBase(parent), move_(std::move(move)) {
        setButtonStyle(kit::PlainButtonStyle{});
        setKeyboardFocusable(true);
        setAccessibleName(QString::fromStdString(move_.title));
        setAccessibleDescription(QString::fromStdString(move_.detail));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const GuidedAudibleMove& move() const { return move_; }

protected:
    QSizeF contentSize() const override {
        const QFontMetricsF title(kitFont(12, QFont::DemiBold));
        const QFontMetricsF detail(kitFont(11, QFont::Normal));
        const double width = 18 + 10 + std::max(title.horizontalAdvance(QString::fromStdString(move_.title)),
                                                detail.horizontalAdvance(QString::fromStdString(move_.detail)));
        return {width, title.height() + 4 + detail.height()};
    }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        const QFontMetricsF titleMetrics(kitFont(12, QFont::DemiBold));
        kit::Glyphs::paint(painter, QRectF(rect.left() + 1, rect.top() + 1, 15, 15), QString::fromStdString(move_.icon),
                           Theme::accent.toQColor());
        const double x = rect.left() + 28;
        painter.setFont(kitFont(12, QFont::DemiBold));
        painter.setPen(Theme::textPrimary.resolve());
        painter.drawText(QRectF(x, rect.top(), rect.right() - x, titleMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(move_.title));
        painter.setFont(kitFont(11, QFont::Normal));
        painter.setPen(Theme::textSecondary.resolve());
        painter.drawText(QRectF(x, rect.top() + titleMetrics.height() + 4, rect.right() - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(move_.detail));
    }

private:
    GuidedAudibleMove move_;
};

}  // namespace

GuidedProcessingDetails::GuidedProcessingDetails(document::AppModel& model,
                                                 std::function<void(main::ProcessingTab)> openStudio, QWidget* parent,
                                                 const main::SmartCheckViewFactories& smartCheck,
                                                 std::function<void()> reviewFullSong)
    : QWidget(parent), model_(model), openStudio_(std::move(openStudio)) {
    setObjectName(QStringLiteral("guidedDetails"));
    setAccessibleName(QStringLiteral("Processing details"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(22);
    auto* row = new QHBoxLayout;
    stack->addLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(28);
    auto* left = new QVBoxLayout();
    left->setSpacing(14);
    auto* caption = new TextLabel(QStringLiteral("WHAT CHANGED"), kitFont(Theme::Typography::control), Theme::textDim, this);
    caption->setTracking(0.55);
    left->addWidget(caption);
    empty_ = new TextLabel(QString(), kitFont(12, QFont::Normal), Theme::textSecondary, this);
    empty_->setWrapping(true);
    left->addWidget(empty_);
    movesBox_ = new QWidget(this);
    auto* moves = new QVBoxLayout(movesBox_);
    moves->setContentsMargins(0, 0, 0, 0);
    moves->setSpacing(14);
    left->addWidget(movesBox_);
    allControls_ = new GuidedTextButton(QStringLiteral("All controls in Studio"), std::nullopt,
                                        kitFont(11, QFont::DemiBold), guidedAccent(), false, this);
    connect(allControls_, &QAbstractButton::clicked, this, [this] {
        if (openStudio_) openStudio_(main::ProcessingTab::direction);
    });
    left->addWidget(allControls_, 0, Qt::AlignLeft);
    left->addStretch(1);
    row->addLayout(left, 1);
    delivery_ = new GuidedDeliverySummary(model_, openStudio_, this);
    row->addWidget(delivery_, 1, Qt::AlignTop);
    if (smartCheck.panel) {
        auto* rule = new QWidget(this);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, Theme::hairline.resolve());
        rule->setPalette(palette);
        stack->addWidget(rule);
        main::SmartCheckPlacement placement;
        placement.embedded = true;
        placement.openFullSong = std::move(reviewFullSong);
        smartCheck_ = smartCheck.panel(model_, placement, this);
        stack->addWidget(smartCheck_);
    }
    if (smartCheck.automaticReviewToggle) {
        automaticReview_ = smartCheck.automaticReviewToggle(model_, this);
        stack->addWidget(automaticReview_);
    }
    refresh();
}

std::vector<kit::KitButtonBase*> GuidedProcessingDetails::moveButtons() const {
    std::vector<kit::KitButtonBase*> buttons;
    for (QObject* child : movesBox_->children())
        if (auto* button = qobject_cast<kit::KitButtonBase*>(child)) buttons.push_back(button);
    return buttons;
}

void GuidedProcessingDetails::refresh() {
    std::vector<GuidedAudibleMove> now = GuidedAudibleStory::moves(model_);
    empty_->setVisible(now.empty());
    empty_->setText(model_.settings().analysis() ? QStringLiteral("No major shaping moves are active.")
                                                 : QStringLiteral("Analyze to see your mastering decisions."));
    if (built_ && now == moves_) return;
    built_ = true;
    moves_ = std::move(now);
    for (kit::KitButtonBase* button : moveButtons()) delete button;
    auto* layout = static_cast<QVBoxLayout*>(movesBox_->layout());
    for (const GuidedAudibleMove& move : moves_) {
        auto* button = new GuidedMoveRow(move, movesBox_);
        connect(button, &QAbstractButton::clicked, this, [this, tab = move.tab] {
            if (openStudio_) openStudio_(tab);
        });
        layout->addWidget(button);
    }
    movesBox_->setVisible(!moves_.empty());
}

}  // namespace velmar::ui::guided
