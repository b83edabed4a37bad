#include "ui/kit/custom_preset_name_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/kit/buttons.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/kit/theme_state.h"

namespace velmar::ui::kit {

namespace {

// The name field's well: a rounded rectangle with a lift fill and a border inside its edge.
class PresetNameFieldFrame final : public QWidget {
public:
    explicit PresetNameFieldFrame(QWidget* parent) : QWidget(parent) { repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool contrast = ThemeState::instance().increasedContrast();
        const double border = surfaceBorderWidth(contrast);
        const QRectF shape = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        painter.setBrush(Theme::lift(0.055).resolve());
        painter.setPen(QPen(Theme::stroke.resolve(), border));
        painter.drawRoundedRect(shape, 12 - border / 2, 12 - border / 2);
    }
};

bool preset_name_is_blank(QChar c) {
    // White space and line breaks, as the name's trimming sees them.
    return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

}  // namespace

CustomPresetNameSheet::CustomPresetNameSheet(const QString& title, const QString& message, const QString& name,
                                             const QString& primaryTitle, QWidget* parent)
    : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(WIDTH);
    repaintOnThemeChange(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(7);
    heading->addWidget(new TextLabel(title, kitFont(20, QFont::ExtraBold), Theme::textPrimary, this));
    auto* messageLabel = new TextLabel(message, kitFont(12, QFont::Normal), Theme::textSecondary, this);
    messageLabel->setWrapping(true);
    heading->addWidget(messageLabel);
    column->addLayout(heading);

    auto* frame = new PresetNameFieldFrame(this);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(12, 10, 12, 10);
    field_ = new QLineEdit(name, frame);
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Preset name"));
    field_->setFont(kitFont(15, QFont::DemiBold));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(palette);
    frameLayout->addWidget(field_);
    column->addWidget(frame);
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        refresh();
        emit nameEdited(text);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new VelmarButton(QStringLiteral("Cancel"), VelmarActionButtonStyle{VelmarChipKind::quiet, false}, this);
    primary_ = new VelmarButton(primaryTitle, VelmarActionButtonStyle{VelmarChipKind::primary, false}, this);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(primary_, &QAbstractButton::clicked, this, [this] { commit(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(primary_);
    column->addLayout(buttons);

    refresh();
    field_->setFocus();
}

QString CustomPresetNameSheet::name() const { return field_->text(); }

void CustomPresetNameSheet::setName(const QString& name) {
    if (field_->text() == name) return;
    field_->setText(name);
    refresh();
}

bool CustomPresetNameSheet::canCommit(const QString& name) {
    for (const QChar c : name) {
        if (!preset_name_is_blank(c)) return true;
    }
    return false;
}

bool CustomPresetNameSheet::canCommit() const { return canCommit(field_->text()); }

void CustomPresetNameSheet::refresh() { primary_->setEnabled(canCommit()); }

void CustomPresetNameSheet::commit() {
    if (canCommit()) emit committed();
}

void CustomPresetNameSheet::reject() { emit cancelled(); }

void CustomPresetNameSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit();
        event->accept();
        return;
    case Qt::Key_Escape:
        reject();
        event->accept();
        return;
    default: QDialog::keyPressEvent(event);
    }
}

void CustomPresetNameSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRadialGradient gradient(QPointF(0, 0), 900);
    gradient.setColorAt(0, Theme::bgTop.resolve());
    gradient.setColorAt(1, Theme::bg.resolve());
    painter.fillRect(rect(), gradient);
}

}  // namespace velmar::ui::kit
