#include "ui/headphones/profile_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <exception>

#include "headphones/headphone_profile_store.h"
#include "playback/engine/realtime_engine.h"
#include "playback/monitoring/headphone_handoff.h"
#include "ui/headphones/profile_picker.h"
#include "ui/headphones/profile_section_rules.h"
#include "ui/kit/buttons.h"
#include "ui/kit/glyph_view.h"
#include "ui/kit/popover.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::ui::headphones {

using kit::Theme;
namespace hp = velmar::headphones;

// ---- Row ----

CurrentProfileRow::CurrentProfileRow(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("currentProfileRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 8, 11, 8);
    row->setSpacing(8);
    symbolHolder_ = new QWidget(this);
    symbolHolder_->setFixedSize(14, 14);
    symbolHolder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* holder = new QHBoxLayout(symbolHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    row->addWidget(symbolHolder_, 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(1);
    name_ = new kit::TextLabel(QString(), kit::kitFont(12, QFont::DemiBold), Theme::textPrimary, this);
    detail_ = new kit::TextLabel(QString(), kit::kitFont(9.5, QFont::Normal), Theme::textSecondary, this);
    for (QWidget* label : {static_cast<QWidget*>(name_), static_cast<QWidget*>(detail_)})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->addWidget(name_);
    words->addWidget(detail_);
    row->addLayout(words, 1);
    auto* chevron = new kit::GlyphView(QStringLiteral("chevron.up.chevron.down"), 9, Theme::textDim, this);
    chevron->setFixedSize(10, 12);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    kit::repaintOnThemeChange(this);
}

void CurrentProfileRow::setProfile(const QString& symbol, bool measured, const QString& name, const QString& detail) {
    if (symbol != symbol_) {
        delete glyph_;
        glyph_ = new kit::GlyphView(symbol, 11, measured ? Theme::positive : Theme::textDim, symbolHolder_);
        symbolHolder_->layout()->addWidget(glyph_);
        symbol_ = symbol;
    }
    name_->setText(name);
    detail_->setText(detail);
    setAccessibleName(name);
    setAccessibleDescription(detail);
}

void CurrentProfileRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(box, Theme::lift(0.045).resolve());
    painter.setPen(QPen(Theme::stroke.resolve(), 1));
    painter.drawPath(box);
}

// ---- Section ----

HeadphoneProfileSection::HeadphoneProfileSection(playback::RealtimeEngine& player, QSettings& preferences,
                                                 ChooseFile chooseFile, ReportError reportError, QWidget* parent)
    : QWidget(parent),
      player_(player),
      preferences_(preferences),
      chooseFile_(std::move(chooseFile)),
      reportError_(std::move(reportError)) {
    setObjectName(QStringLiteral("profileSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    auto* header = new QHBoxLayout;
    auto* caption =
        new kit::TextLabel(QStringLiteral("CALIBRATION"), kit::kitFont(8.5, QFont::Black), Theme::textDim, this);
    caption->setTracking(0.9);
    header->addWidget(caption);
    header->addStretch(1);
    const kit::VelmarActionButtonStyle quiet{kit::VelmarChipKind::quiet, true};
    clear_ = new kit::VelmarButton(QStringLiteral("Clear profile"), quiet, this);
    kit::tip(clear_, QStringLiteral("Remove this headphone correction. Your room and target preferences remain "
                                    "available."));
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearProfile(); });
    header->addWidget(clear_);
    import_ = new kit::VelmarButton(QString::fromUtf8("Import AutoEq\u2026"), quiet, this);
    kit::tip(import_, QStringLiteral("Load a ParametricEQ.txt not in the bundled catalogue, or a newer measurement of "
                                     "one that is."));
    connect(import_, &QAbstractButton::clicked, this, [this] { importProfile(); });
    header->addWidget(import_);
    column->addLayout(header);

    row_ = new CurrentProfileRow(this);
    connect(row_, &QAbstractButton::clicked, this, [this] { Q_EMIT pickerRequested(); });
    connect(this, &HeadphoneProfileSection::pickerRequested, this, [this] { openPicker(); });
    column->addWidget(row_);

    connect(&player_.headphones(), &playback::HeadphoneHandoff::setupChanged, this, [this] { refresh(); });
    refresh();
}

QAbstractButton* HeadphoneProfileSection::clearButton() const { return clear_; }
QAbstractButton* HeadphoneProfileSection::importButton() const { return import_; }

void HeadphoneProfileSection::openPicker() {
    // Each showing starts afresh: empty query, "All", the default read anew.
    if (popover_) {
        popover_->dismiss();
        popover_->deleteLater();
    }
    picker_ = new HeadphoneProfilePicker(preferences_, [this](const hp::HeadphoneProfile& profile) {
        player_.headphones().setProfile(profile);
        if (popover_) popover_->dismiss();
    });
    popover_ = new kit::Popover(row_, picker_);
    popover_->open();
}

void HeadphoneProfileSection::clearProfile() { player_.headphones().setProfile(hp::HeadphoneProfile::none()); }

void HeadphoneProfileSection::importProfile() {
    if (reportError_) reportError_(std::nullopt);
    if (!chooseFile_) return;
    const std::optional<std::string> path = chooseFile_(QString::fromLatin1(hp::AUTOEQ_PANEL_MESSAGE));
    if (!path || path->empty()) return;
    hp::AutoEqParse parsed;
    try {
        parsed = hp::importAutoEqFile(*path);
    } catch (const std::exception& error) {
        // The safe read's refusal and the parser's failures carry the words the user sees.
        if (reportError_) reportError_(QString::fromUtf8(error.what()));
        return;
    }
    const std::optional<std::string> unsaved = hp::HeadphoneProfileStore(preferences_).saveImported(parsed.profile);
    // Used now all the same: only its place among the imports after the next start is lost.
    player_.headphones().setProfile(parsed.profile);
    if (unsaved && reportError_) {
        reportError_(QString::fromStdString("The headphone profile could not be saved: " + *unsaved + "."));
    } else if (parsed.notice && reportError_) {
        reportError_(QString::fromUtf8(parsed.notice->what()));
    }
}

void HeadphoneProfileSection::refresh() {
    const hp::HeadphoneProfile& profile = player_.headphones().profile();
    clear_->setVisible(showsClearProfile(profile));
    row_->setProfile(profileSymbol(profile), profile.source == hp::ProfileSource::autoEq,
                     QString::fromStdString(profile.name), profileDetailText(profile));
}

}  // namespace velmar::ui::headphones
