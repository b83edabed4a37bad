#include "kit_sheets.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "contact_sheet.h"
#include "panel_sheets.h"
#include "ui/kit/buttons.h"
#include "ui/kit/env_scope.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/panel_headers.h"
#include "ui/kit/pills.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"

namespace velmar::gallery {

namespace {

using namespace ui::kit;

const QStringList KIT_STATES{QStringLiteral("enabled"), QStringLiteral("disabled"), QStringLiteral("focused"),
                             QStringLiteral("compact")};

QWidget* caption(const QString& text, QWidget* parent) {
    return new TextLabel(text, kitFont(Theme::Typography::control), Theme::textSecondary, parent);
}

std::unique_ptr<QWidget> surfacesCell(const QString& state) {
    const bool compact = state == QStringLiteral("compact");
    const double radius = compact ? 10 : 16;
    auto root = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(compact ? 6 : 12);
    const auto fill = [&](QWidget* surface, const QString& text, bool button) {
        auto* column = new QVBoxLayout(surface);
        column->addWidget(caption(text, surface));
        if (button) column->addWidget(new QPushButton(QStringLiteral("Action"), surface));
        column->addStretch(1);
        row->addWidget(surface);
    };
    fill(new CardSurface(radius, false), QStringLiteral("Card"), true);
    fill(new CardSurface(radius, true), QStringLiteral("Emphasized"), false);
    auto* studio = new QWidget;
    EnvScope::set(studio, EnvKey::velmarStudioSurface, true);
    auto* studioRow = new QHBoxLayout(studio);
    studioRow->setContentsMargins(0, 0, 0, 0);
    auto* studioCard = new CardSurface(radius, true, studio);
    new QVBoxLayout(studioCard);
    studioCard->layout()->addWidget(caption(QStringLiteral("Studio card"), studioCard));
    studioRow->addWidget(studioCard);
    auto* studioModule = new ModuleSurface(compact ? 10 : 14, Theme::moduleFill, studio);
    new QVBoxLayout(studioModule);
    studioModule->layout()->addWidget(caption(QStringLiteral("Studio module"), studioModule));
    studioRow->addWidget(studioModule);
    row->addWidget(studio, 2);
    fill(new ModuleSurface(compact ? 10 : 14), QStringLiteral("Module"), false);
    fill(new StemPanelSurface(compact ? 10 : 14), QStringLiteral("Stem panel"), false);
    if (state == QStringLiteral("disabled")) root->setEnabled(false);
    return root;
}

std::unique_ptr<QWidget> headersCell(const QString& state) {
    const bool compact = state == QStringLiteral("compact");
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* actions = new QPushButton(QStringLiteral("Return to workspace"));
    auto* header = new ToolPanelHeader(QStringLiteral("Repair Workbench"), QStringLiteral("bandage"),
                                       QStringLiteral("Find and repair clicks, crackle, hum and clipping with previews "
                                                      "and a history of every pass."),
                                       actions);
    if (compact) {
        // A narrow panel: the subtitle wraps onto more lines and the header grows.
        // (Placed by hand: a box layout would ask its height for the full cell width.)
        auto* narrow = new QWidget;
        header->setParent(narrow);
        const int height = header->heightForWidth(420);
        header->setGeometry(0, 0, 420, height);
        narrow->setFixedSize(420, height);
        column->addWidget(narrow, 0, Qt::AlignLeft);
    } else {
        column->addWidget(header);
    }
    column->addWidget(new ToolPanelHeader(QStringLiteral("Meters"), QStringLiteral("waveform"), std::nullopt));
    auto* rowContent = new QWidget;
    auto* rowLayout = new QHBoxLayout(rowContent);
    rowLayout->setContentsMargins(12, 0, 12, 0);
    rowLayout->addWidget(new TextLabel(QStringLiteral("Dynamic EQ"), kitFont(Theme::Typography::action), Theme::textPrimary));
    rowLayout->addStretch(1);
    rowLayout->addWidget(new QPushButton(QStringLiteral("Options")));
    column->addWidget(new VelmarProcessingHeaderChrome(rowContent));
    column->addStretch(1);
    if (state == QStringLiteral("disabled")) root->setEnabled(false);
    return root;
}

std::unique_ptr<QWidget> disclosureCell(const QString& state) {
    const bool compact = state == QStringLiteral("compact");
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    column->addWidget(new VelmarDisclosureLabel(QStringLiteral("Stereo"), QStringLiteral("circle.fill"), true,
                                                QStringLiteral("Wide · 112 %"), compact));
    column->addWidget(new VelmarDisclosureLabel(QStringLiteral("Loudness"), QStringLiteral("waveform"), false,
                                                QStringLiteral("-14 LUFS"), compact));
    auto* digits = new TextLabel(QStringLiteral("0:07  1:11  12:48"), kitFont(Theme::Typography::value), Theme::textPrimary);
    digits->setTabularDigits(true);
    column->addWidget(digits);
    auto* focusable = new QPushButton(QStringLiteral("Reset"));
    column->addWidget(focusable, 0, Qt::AlignLeft);
    column->addStretch(1);
    if (state == QStringLiteral("disabled")) root->setEnabled(false);
    return root;
}

// Every chip and button: the four chip kinds, the button styles, the toggle chips on and off, the
// icon button, and the head-up and scheme-card backgrounds.
std::unique_ptr<QWidget> chipsCell(const QString& state) {
    const bool compact = state == QStringLiteral("compact");
    const bool disabled = state == QStringLiteral("disabled");
    const std::optional<QString> reason = disabled ? std::optional<QString>(QStringLiteral("Load audio to export.")) : std::nullopt;
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(new VelmarChip(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"), VelmarChipKind::primary,
                                    compact, !disabled, reason, true));
    kinds->addWidget(new VelmarChip(QStringLiteral("Compare"), std::nullopt, VelmarChipKind::quiet, compact, !disabled, reason, true));
    kinds->addWidget(new VelmarChip(QStringLiteral("Clipping"), QStringLiteral("exclamationmark.triangle"), VelmarChipKind::signal,
                                    compact, !disabled, reason, false));
    kinds->addWidget(new VelmarChip(QStringLiteral("Ready"), QStringLiteral("checkmark"), VelmarChipKind::positive, compact,
                                    !disabled, reason, false));
    kinds->addStretch(1);
    column->addLayout(kinds);
    // The buttons and bypass chips take no enabled flag when built; the row disables them itself.
    const auto disable = [disabled](QWidget* control) {
        if (disabled) control->setEnabled(false);
        return control;
    };
    auto* styles = new QHBoxLayout;
    styles->addWidget(disable(new VelmarButton(QStringLiteral("Apply"), VelmarActionButtonStyle{VelmarChipKind::primary, compact})));
    styles->addWidget(disable(new VelmarButton(QStringLiteral("Cancel"), VelmarActionButtonStyle{VelmarChipKind::quiet, compact})));
    styles->addWidget(disable(new VelmarButton(QStringLiteral("Reset"), VelmarUtilityButtonStyle{})));
    styles->addWidget(disable(new VelmarIconButton(QStringLiteral("Close"), QStringLiteral("xmark"))));
    styles->addStretch(1);
    column->addLayout(styles);
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(disable(new VelmarBypassChip(true, QStringLiteral("Mid band"), compact, QStringLiteral("Mid"))));
    toggles->addWidget(disable(new VelmarBypassChip(false, QStringLiteral("EQ"), compact, std::nullopt)));
    toggles->addWidget(new VelmarOptionChip(QStringLiteral("Link"), QStringLiteral("circle.lefthalf.filled"), true, !disabled));
    toggles->addWidget(new VelmarOptionChip(QStringLiteral("Auto"), QStringLiteral("sparkles"), false, !disabled));
    toggles->addWidget(new ListenChip(true, !disabled, compact, false, reason));
    toggles->addWidget(new ListenChip(false, !disabled, compact, true, reason));
    toggles->addStretch(1);
    column->addLayout(toggles);
    auto* fills = new QHBoxLayout;
    auto* capsule = new HudCapsuleFill;
    capsule->setFixedSize(96, 22);
    new QHBoxLayout(capsule);
    capsule->layout()->setContentsMargins(10, 0, 10, 0);
    capsule->layout()->addWidget(caption(QStringLiteral("-14.2 LUFS"), capsule));
    fills->addWidget(capsule);
    auto* rectFill = new HudRectFill(6);
    rectFill->setFixedSize(96, 22);
    new QHBoxLayout(rectFill);
    rectFill->layout()->setContentsMargins(10, 0, 10, 0);
    rectFill->layout()->addWidget(caption(QStringLiteral("2.4 kHz"), rectFill));
    fills->addWidget(rectFill);
    for (const bool emphasized : {false, true}) {
        auto* card = new SchemeCardChrome(12, emphasized);
        card->setFixedSize(150, 70);
        new QVBoxLayout(card);
        card->layout()->addWidget(caption(emphasized ? QStringLiteral("Emphasized card") : QStringLiteral("Card"), card));
        fills->addWidget(card);
    }
    fills->addStretch(1);
    column->addLayout(fills);
    column->addStretch(1);
    return root;
}

// The pill selector (one selected, none selected, a long label) and the info dot.
std::unique_ptr<QWidget> pillsCell(const QString& state) {
    auto root = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    const std::vector<PillSelector::Option> options{{QStringLiteral("clean"), QStringLiteral("Clean")},
                                                    {QStringLiteral("punch"), QStringLiteral("Punch")},
                                                    {QStringLiteral("transparent"), QStringLiteral("Transparent release")}};
    column->addWidget(new PillSelector(options, QStringLiteral("punch"), 4));
    column->addWidget(new PillSelector(options, QStringLiteral("none"), 4));
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(caption(QStringLiteral("Limiter"), root.get()));
    titleRow->addWidget(new InfoDot(QStringLiteral("Limiter"), {QStringLiteral("Catches peaks before they clip.")}));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addStretch(1);
    if (state == QStringLiteral("disabled")) root->setEnabled(false);
    if (state == QStringLiteral("compact")) root->setFixedWidth(240);
    return root;
}

// Tip bubbles placed as the layer places them: below a control, above one near the bottom, and
// held inside the right edge.
class TooltipSheetCell final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF container(size());
        const auto draw = [&](const QRectF& anchor, const QString& text) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::chipFill.resolve());
            painter.drawRoundedRect(anchor, 8, 8);
            TipBubble::paint(painter, TooltipBubble::resolvedRect(TipBubble::size(text), anchor, container), text);
        };
        draw(QRectF(60, 20, 90, 26), QStringLiteral("Bypasses processing while preserving its settings."));
        draw(QRectF(width() - 70, 90, 60, 26), QStringLiteral("Load audio to export."));
        draw(QRectF(200, height() - 40, 90, 26),
             QStringLiteral("A longer explanation wraps onto as many lines as it needs inside the fixed text column."));
    }
};

std::unique_ptr<QWidget> tooltipsCell(const QString&) { return std::make_unique<TooltipSheetCell>(); }

// Every symbol with its name, and the placeholder of an unknown name, in each scheme.
QImage glyphSheet() {
    QStringList names = Glyphs::names();
    names.append(QStringLiteral("no.such.symbol"));
    const int columns = 8;
    const QSize cell(150, 72);
    const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
    const int blockHeight = rows * cell.height() + 40;
    const std::vector<Appearance> schemes{appearances()[0], appearances()[1]};
    QImage sheet(columns * cell.width() + 40, static_cast<int>(schemes.size()) * blockHeight + 20,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(128, 128, 132));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t s = 0; s < schemes.size(); ++s) {
        applyAppearance(schemes[s]);
        const QRect block(20, 10 + static_cast<int>(s) * blockHeight, columns * cell.width(), blockHeight - 10);
        painter.fillRect(block, Theme::bg.resolve());
        painter.setPen(Theme::textDim.resolve());
        painter.setFont(kitFont(12, QFont::DemiBold));
        painter.drawText(block.adjusted(10, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, "Glyphs · " + schemes[s].label);
        for (int i = 0; i < names.size(); ++i) {
            const QPoint origin = block.topLeft() + QPoint((i % columns) * cell.width(), 30 + (i / columns) * cell.height());
            Glyphs::paint(painter, QRectF(origin.x() + cell.width() / 2.0 - 14, origin.y() + 4, 28, 28), names[i],
                          Theme::textPrimary.resolve());
            painter.setPen(Theme::textSecondary.resolve());
            painter.setFont(kitFont(9, QFont::Normal));
            painter.drawText(QRect(origin.x() + 2, origin.y() + 38, cell.width() - 4, 28), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                             names[i]);
        }
    }
    return sheet;
}

std::vector<WidgetSheet> kit_sheets_list() {
    std::vector<WidgetSheet> sheets{
        {QStringLiteral("kit-surfaces.png"), QStringLiteral("Surfaces"), KIT_STATES, QSize(760, 150), surfacesCell},
        {QStringLiteral("kit-panel-headers.png"), QStringLiteral("Panel headers"), KIT_STATES, QSize(640, 300), headersCell},
        {QStringLiteral("kit-disclosure.png"), QStringLiteral("Disclosure rows and tabular digits"), KIT_STATES,
         QSize(360, 170), disclosureCell},
        {QStringLiteral("kit-chips.png"), QStringLiteral("Chips and buttons"), KIT_STATES, QSize(720, 230), chipsCell},
        {QStringLiteral("kit-pills.png"), QStringLiteral("Pill selector and info dot"), KIT_STATES, QSize(420, 160), pillsCell},
        {QStringLiteral("kit-tooltips.png"), QStringLiteral("Tooltip bubbles"), QStringList{QStringLiteral("placement")},
         QSize(720, 260), tooltipsCell},
    };
    for (WidgetSheet& sheet : panelSheets()) sheets.push_back(std::move(sheet));
    return sheets;
}

}  // namespace

int kitSheetCount() { return static_cast<int>(kit_sheets_list().size()) + 1; }  // and the glyph sheet

QStringList writeKitSheets(const QString& folder) {
    const std::vector<WidgetSheet> sheets = kit_sheets_list();
    QStringList written;
    for (const WidgetSheet& sheet : sheets) {
        if (saveSheetImage(renderWidgetSheet(sheet), QDir(folder).filePath(sheet.fileName))) written.append(sheet.fileName);
    }
    if (saveSheetImage(glyphSheet(), QDir(folder).filePath(QStringLiteral("kit-glyphs.png"))))
        written.append(QStringLiteral("kit-glyphs.png"));
    return written;
}

}  // namespace velmar::gallery
