#include "ui/kit/processor_options_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::kit {

namespace {

constexpr double OPTIONS_SYMBOL = 11.0;
constexpr double OPTIONS_SPACING = 7.0;
constexpr double OPTIONS_INSET_X = 11.0;
constexpr double OPTIONS_INSET_Y = 6.0;

// The popover's body: the heading over the caller's controls, 20 in from every side (the popover
// fills it, arrow included, with the window background).
class OptionsPopoverBody final : public QWidget {
public:
    OptionsPopoverBody(const QString& title, QWidget* controls) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(16);
        auto* heading = new TextLabel(title.toUpper(), kitFont(Theme::Typography::control), Theme::textDim, this);
        heading->setTracking(0.55);
        column->addWidget(heading);
        if (controls != nullptr) column->addWidget(controls);
        setFixedWidth(ProcessorOptionsButton::POPOVER_WIDTH);
    }
};

QFont options_font() { return kitFont(Theme::Typography::control); }

}  // namespace

ProcessorOptionsButton::ProcessorOptionsButton(const QString& title, const std::optional<QString>& summary,
                                               const std::optional<QString>& quickFind, Content content,
                                               QWidget* parent)
    : KitButtonBase(parent), title_(title), summary_(summary), quickFind_(quickFind), content_(std::move(content)) {
    setButtonStyle(VelmarActionButtonStyle{VelmarChipKind::quiet, true});
    setObjectName(identifier());
    setAccessibleName(tr("%1 options").arg(title_));
    tip(this, tipText());
    seenHighlight_ = EnvScope::quickFindHighlight(this);
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!presented_); });
    EnvScope::watch(this, EnvKey::quickFindHighlight, [this] { highlightChanged(); });
}

ProcessorOptionsButton::~ProcessorOptionsButton() { delete popover_; }

QString ProcessorOptionsButton::identifier() const {
    return quickFind_ ? QStringLiteral("quick-find-") + *quickFind_ : QStringLiteral("options-") + title_;
}

QString ProcessorOptionsButton::tipText() const {
    QString text = tr("Adjust %1 options.").arg(title_.toLower());
    if (summary_) text += tr(" Current: %1.").arg(*summary_);
    return text;
}

QString ProcessorOptionsButton::accessibleValue() const { return summary_.value_or(QString()); }

void ProcessorOptionsButton::setSummary(const std::optional<QString>& summary) {
    if (summary == summary_) return;
    summary_ = summary;
    tip(this, tipText());
    updateGeometry();
    update();
}

void ProcessorOptionsButton::showEvent(QShowEvent* event) {
    KitButtonBase::showEvent(event);
    // What is highlighted when the button appears is not a change.
    seenHighlight_ = EnvScope::quickFindHighlight(this);
}

void ProcessorOptionsButton::highlightChanged() {
    const std::optional<QString> now = EnvScope::quickFindHighlight(this);
    if (now == seenHighlight_) return;  // a nearer scope still decides, or nothing changed
    seenHighlight_ = now;
    if (!isVisible()) return;  // not on screen: nothing runs
    if (quickFind_ && now == QStringLiteral("quick-find-") + *quickFind_) setPresented(true);
}

void ProcessorOptionsButton::setPresented(bool presented) {
    if (presented == presented_) return;
    presented_ = presented;
    if (!presented) {
        if (popover_) popover_->dismiss();
        return;
    }
    delete popover_;
    popover_ = new Popover(this, new OptionsPopoverBody(title_, content_ ? content_() : nullptr));
    // A click on the button while the popover is open only closes it; it is not replayed, or the
    // button would open the popover again at once.
    popover_->setAttribute(Qt::WA_NoMouseReplay);
    popover_->setFill(Theme::bg);
    connect(popover_, &Popover::dismissed, this, [this] { presented_ = false; });
    popover_->open();
}

QSizeF ProcessorOptionsButton::contentSize() const {
    const QFontMetricsF metrics(options_font());
    double width = OPTIONS_SYMBOL + OPTIONS_SPACING + std::ceil(metrics.horizontalAdvance(tr("Options")));
    if (summary_) width += OPTIONS_SPACING + std::ceil(metrics.horizontalAdvance(*summary_));
    return {width + 2 * OPTIONS_INSET_X, std::ceil(std::max(metrics.height(), OPTIONS_SYMBOL)) + 2 * OPTIONS_INSET_Y};
}

void ProcessorOptionsButton::paintContent(QPainter& painter, const QRectF& rect) {
    paintChipSurface(painter, rect, VelmarChipKind::quiet, true);
    const QFont font = options_font();
    const QFontMetricsF metrics(font);
    double x = rect.left() + OPTIONS_INSET_X;
    const QColor ink = Theme::textPrimary.resolve();
    Glyphs::paint(painter, QRectF(x, rect.center().y() - OPTIONS_SYMBOL / 2, OPTIONS_SYMBOL, OPTIONS_SYMBOL),
                  QStringLiteral("slider.horizontal.3"), ink);
    x += OPTIONS_SYMBOL + OPTIONS_SPACING;
    painter.setFont(font);
    painter.setPen(ink);
    const QString word = tr("Options");
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, word);
    if (summary_) {
        x += std::ceil(metrics.horizontalAdvance(word)) + OPTIONS_SPACING;
        painter.setPen(Theme::textSecondary.resolve());
        painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, *summary_);
    }
}

}  // namespace velmar::ui::kit
