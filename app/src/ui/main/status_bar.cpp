#include "ui/main/status_bar.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>

#include <cmath>
#include <limits>

#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/spinner.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

#ifndef VELMAR_APP_VERSION
#define VELMAR_APP_VERSION "0"
#define VELMAR_APP_BUILD "0"
#endif

namespace velmar::ui::main {

using kit::Theme;
using kit::TextLabel;
using kit::kitFont;

const QString StatusBar::VERSION_TEXT = QStringLiteral("v" VELMAR_APP_VERSION " · " VELMAR_APP_BUILD);
const QString StatusBar::SUPPORT_URL = QStringLiteral("https://velmar.app/support");
const QString StatusBar::SUPPORT_TIP = QStringLiteral("Support Velmar: opens the support page in your browser.");

StatusMessage statusMessage(const StatusBarModel& model) {
    if (auto error = model.errorMessage()) return {StatusMessage::Kind::warning, *error, std::nullopt};
    if (auto error = model.liveEngineError()) return {StatusMessage::Kind::warning, *error, std::nullopt};
    const bool toast = model.hasActivityToast();
    if (auto warning = model.exportQualityWarning(); warning && !toast)
        return {StatusMessage::Kind::warning, QStringLiteral("Export check: ") + *warning, *warning};
    if (toast) return {StatusMessage::Kind::empty, QString(), std::nullopt};
    return {StatusMessage::Kind::status, model.status(), std::nullopt};
}

QString playbackStatusLabel(bool playingReference, bool playingMastered, bool masteredReady, bool hasRenderedMaster) {
    if (playingReference) return QStringLiteral("REFERENCE");
    if (!playingMastered) return QStringLiteral("ORIGINAL");
    if (masteredReady || hasRenderedMaster) return QStringLiteral("LIVE MASTER");
    return QStringLiteral("MASTER LOADING");
}

QString formatSummary(const SongFormat& format) {
    // Whole seconds toward zero; a duration that is not a finite, representable count reads 0.
    const double seconds = format.durationSec;
    long long whole = 0;
    if (std::isfinite(seconds) && seconds > 0 && seconds < 1e15) whole = static_cast<long long>(seconds);
    return QStringLiteral("%1 Hz · %2ch · %3s").arg(format.sampleRate).arg(format.channels).arg(whole);
}

namespace {

// A label's type and colour set only when they differ: each setter repaints and lays out the
// label, and the bar refreshes with every change of the window's state.
void setLook(TextLabel* label, const QFont& font, const kit::AdaptiveColor& color) {
    if (label->textFont() != font) label->setFont(font);
    if (!(label->color() == color)) label->setColor(color);
}

class StatusBarSupportButton final : public kit::KitButtonBase {
public:
    explicit StatusBarSupportButton(QWidget* parent) : KitButtonBase(parent) {
        setButtonStyle(kit::PlainButtonStyle{});
        setAccessibleName(QStringLiteral("Support Velmar"));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    QSizeF contentSize() const override { return {14, 14}; }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        QColor ink = Theme::textDim.resolve();
        ink.setAlphaF(ink.alphaF() * 0.82f);
        kit::Glyphs::paint(painter, rect.adjusted(2, 2, -2, -2), QStringLiteral("cup.and.saucer.fill"), ink);
    }
};

}  // namespace

StatusBar::StatusBar(StatusBarModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 8, 18, 8);
    row->setSpacing(8);
    warningGlyph_ = new kit::GlyphView(QStringLiteral("exclamationmark.triangle.fill"), 11, Theme::Semantic::warningInk, this);
    // The spinner's 14-point room stays while it is idle, so the status text never shifts.
    spinnerRoom_ = new QWidget(this);
    spinnerRoom_->setFixedSize(14, 14);
    spinner_ = new kit::Spinner(12, spinnerRoom_);
    spinner_->setGeometry(0, 0, 14, 14);
    messageText_ = new TextLabel(QString(), kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    messageText_->setMinimumWidth(0);
    messageText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(warningGlyph_);
    row->addWidget(spinnerRoom_);
    row->addWidget(messageText_, 1);
    source_ = new TextLabel(QString(), kitFont(9, QFont::Bold), Theme::textDim, this);
    source_->setTracking(0.8);
    source_->setAccessibleName(QStringLiteral("Playback source"));
    format_ = new TextLabel(QString(), kitFont(10, QFont::Normal), Theme::textDim, this);
    format_->setTabularDigits(true);
    version_ = new TextLabel(VERSION_TEXT, kitFont(9, QFont::DemiBold), Theme::textDim, this);
    version_->setTabularDigits(true);
    version_->setTracking(0.3);
    auto* support = new StatusBarSupportButton(this);
    support_ = support;
    kit::tip(support_, SUPPORT_TIP);
    connect(support, &QAbstractButton::clicked, this, [] {
        const QUrl address(SUPPORT_URL, QUrl::StrictMode);
        if (address.isValid()) QDesktopServices::openUrl(address);
    });
    row->addWidget(source_);
    row->addWidget(format_);
    row->addWidget(version_);
    row->addWidget(support_);
    setMinimumHeight(28 + 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
    connect(&model_, &StatusBarModel::stateChanged, this, &StatusBar::refresh);
    refresh();
}

void StatusBar::refresh() {
    message_ = statusMessage(model_);
    const bool warning = message_.kind == StatusMessage::Kind::warning;
    const bool status = message_.kind == StatusMessage::Kind::status;
    warningGlyph_->setVisible(warning);
    spinnerRoom_->setVisible(status);
    spinner_->setVisible(status && model_.isWorking());
    messageText_->setVisible(message_.kind != StatusMessage::Kind::empty);
    messageText_->setText(message_.text);
    setLook(messageText_, warning ? kitFont(11, QFont::Normal) : kitFont(Theme::Typography::supporting),
            warning ? Theme::Semantic::warningInk : Theme::textSecondary);
    kit::tipIfPresent(messageText_, message_.help);

    const bool loaded = model_.hasInput();
    source_->setVisible(loaded);
    if (loaded) {
        const bool reference = model_.playingReference();
        const bool mastered = model_.playingMastered();
        const QString label =
            playbackStatusLabel(reference, mastered, model_.masteredReady(), model_.hasRenderedMaster());
        source_->setText(label);
        source_->setAccessibleDescription(label);
        static constexpr kit::AdaptiveColor accent{Theme::accent, Theme::accent};
        setLook(source_, source_->textFont(), reference ? accent : mastered ? Theme::positive : Theme::textDim);
    }
    const std::optional<SongFormat> format = model_.format();
    format_->setVisible(format.has_value());
    if (format) format_->setText(formatSummary(*format));
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::sink(0.25).resolve());
    painter.fillRect(QRect(0, 0, width(), 1), Theme::stroke.resolve());
}

}  // namespace velmar::ui::main
