#include "ui/main/window_header.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/kit/glyph_view.h"
#include "ui/kit/glyphs.h"
#include "ui/kit/guided_selection_highlight.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"
#include "ui/kit/tooltips.h"
#include "ui/main/main_window_state.h"

namespace velmar::ui::main {

using kit::Glyphs;
using kit::Theme;
using kit::TextLabel;
using kit::VelmarChip;
using kit::VelmarChipKind;
using kit::kitFont;

const QString WindowHeader::QUICK_FIND_TIP = QStringLiteral("Find a control or listening tool (Ctrl+K).");
const QString WindowHeader::APPEARANCE_TIP = QStringLiteral("Appearance. Dark, Light, or follow System.");
const QString WindowHeader::OPEN_TIP = QStringLiteral("Open audio or a saved session (Ctrl+O).");
const QString WindowHeader::RENAME_TIP = QStringLiteral(
    "Double-click to rename this stem session. The name is used for the window title, the saved session and the "
    "exported files.");
const QString WindowHeader::RENAME_FIELD_TIP =
    QStringLiteral("Return or click away to keep the new name, Escape to abandon it.");

QString saveStateLine(bool hasSessionURL, bool dirty) {
    if (!hasSessionURL) return QStringLiteral("Not saved yet");
    if (dirty) return QStringLiteral("Unsaved changes");
    return QStringLiteral("Saved");
}

QString saveSessionTip(bool hasSessionURL, bool dirty) {
    if (!hasSessionURL)
        return QStringLiteral(
            "Save the song, processing, repairs, and captured versions in a .velmar session (Ctrl+S).");
    if (dirty) return QStringLiteral("Unsaved changes. Save this session (Ctrl+S).");
    return QStringLiteral("Session saved. Save again with Ctrl+S.");
}

QString saveSessionValue(bool hasSessionURL, bool dirty) {
    if (!hasSessionURL) return QStringLiteral("Not saved");
    if (dirty) return QStringLiteral("Unsaved changes");
    return QStringLiteral("Saved");
}

QString exportDisabledReason(bool isExporting) {
    return isExporting ? QStringLiteral("Export is already rendering.") : QStringLiteral("Load audio to export.");
}

QString appearanceTitle(AppearanceChoice choice) {
    switch (choice) {
    case AppearanceChoice::system: return QStringLiteral("System");
    case AppearanceChoice::dark: return QStringLiteral("Dark");
    case AppearanceChoice::light: return QStringLiteral("Light");
    }
    return {};
}

QString appearanceSymbol(AppearanceChoice choice) {
    switch (choice) {
    case AppearanceChoice::system: return QStringLiteral("circle.lefthalf.filled");
    case AppearanceChoice::dark: return QStringLiteral("moon.fill");
    case AppearanceChoice::light: return QStringLiteral("sun.max.fill");
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

HeaderButton::HeaderButton(const QString& title, const QString& systemImage, QWidget* parent)
    : KitButtonBase(parent), title_(title), symbol_(systemImage) {
    setButtonStyle(kit::VelmarUtilityButtonStyle{});
    setAccessibleName(title);
    setKeyboardFocusable(true);
}

void HeaderButton::setSymbol(const QString& systemImage) {
    if (symbol_ == systemImage) return;
    symbol_ = systemImage;
    update();
}

QSizeF HeaderButton::contentSize() const {
    const QFontMetricsF metrics(kitFont(Theme::Typography::control));
    return {10 + 12 + 6 + metrics.horizontalAdvance(title_) + 10, 30};
}

void HeaderButton::paintContent(QPainter& painter, const QRectF& rect) {
    const QColor ink = Theme::textSecondary.resolve();
    Glyphs::paint(painter, QRectF(rect.left() + 10, rect.center().y() - 6, 12, 12), symbol_, ink);
    painter.setFont(kitFont(Theme::Typography::control));
    painter.setPen(ink);
    painter.drawText(rect.adjusted(28, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

// ---------------------------------------------------------------------------------------------

AppearanceButton::AppearanceButton(QWidget* parent) : KitButtonBase(parent) {
    setButtonStyle(kit::PlainButtonStyle{});
    setAccessibleName(QStringLiteral("Appearance"));
    setKeyboardFocusable(true);
    menu_ = new QMenu(this);
    rebuildMenu();
    connect(this, &QAbstractButton::clicked, this,
            [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
}

void AppearanceButton::setChoice(AppearanceChoice choice) {
    if (choice_ == choice) return;
    choice_ = choice;
    rebuildMenu();
    update();
}

void AppearanceButton::rebuildMenu() {
    menu_->clear();
    for (AppearanceChoice choice : {AppearanceChoice::system, AppearanceChoice::dark, AppearanceChoice::light}) {
        QAction* action = menu_->addAction(appearanceTitle(choice));
        // Only the current preference carries the check mark.
        action->setCheckable(true);
        action->setChecked(choice == choice_);
        connect(action, &QAction::triggered, this, [this, choice] { Q_EMIT chosen(choice); });
    }
}

void AppearanceButton::paintContent(QPainter& painter, const QRectF& rect) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::chipFill.resolve());
    painter.drawEllipse(rect);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    Glyphs::paint(painter, QRectF(rect.center().x() - 6, rect.center().y() - 6, 12, 12), appearanceSymbol(choice_),
                  Theme::textSecondary.resolve());
}

// ---------------------------------------------------------------------------------------------

namespace {

// One segment of the workspace switch: symbol and label, 78 × 24, a capsule to click.
class WindowHeaderModeSegment final : public kit::KitButtonBase {
public:
    WindowHeaderModeSegment(const QString& title, const QString& symbol, QWidget* parent)
        : KitButtonBase(parent), title_(title), symbol_(symbol) {
        setButtonStyle(kit::PlainButtonStyle{});
        setRingRoom(0);
        setAccessibleName(title);
        setKeyboardFocusable(true);
    }
    void setOn(bool on) {
        if (on_ == on) return;
        on_ = on;
        update();
    }
    bool accessibleSelected() const override { return on_; }

protected:
    QSizeF contentSize() const override { return {WorkspaceModePicker::SEGMENT_WIDTH, WorkspaceModePicker::SEGMENT_HEIGHT}; }
    std::optional<double> rectRingRadius() const override { return WorkspaceModePicker::SEGMENT_HEIGHT / 2.0; }
    bool hitButton(const QPoint& pos) const override {
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        return capsule.contains(QPointF(pos));
    }
    void paintContent(QPainter& painter, const QRectF& rect) override {
        const QColor ink = (on_ ? Theme::textPrimary : Theme::textSecondary).resolve();
        const QFont font = kitFont(10, QFont::DemiBold);
        const double symbol = 8.5;
        const double width = symbol + 5 + QFontMetricsF(font).horizontalAdvance(title_);
        const double left = rect.center().x() - width / 2;
        Glyphs::paint(painter, QRectF(left, rect.center().y() - symbol / 2, symbol, symbol), symbol_, ink);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(left + symbol + 5, rect.top(), rect.right() - left - symbol - 5, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
    QString symbol_;
    bool on_ = false;
};

}  // namespace

const QString WorkspaceModePicker::TIP =
    QStringLiteral("Guided keeps mastering simple. Studio reveals every processor and control.");

WorkspaceModePicker::WorkspaceModePicker(QWidget* parent) : QWidget(parent) {
    kit::repaintOnThemeChange(this);
    highlight_ = new kit::GuidedSelectionHighlight(QStringLiteral("workspace-selection"), this,
                                                   [](QPainter& painter, const QRectF& rect) {
                                                       painter.setRenderHint(QPainter::Antialiasing);
                                                       QPainterPath capsule;
                                                       capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
                                                       painter.fillPath(capsule, Theme::accent.withAlpha(0.2).toQColor());
                                                   });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    const QString words[2] = {QStringLiteral("Guided"), QStringLiteral("Studio")};
    const QString symbols[2] = {QStringLiteral("wand.and.stars"), QStringLiteral("slider.horizontal.3")};
    for (int i = 0; i < 2; ++i) {
        auto* segment = new WindowHeaderModeSegment(words[i], symbols[i], this);
        segments_[i] = segment;
        row->addWidget(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, word = words[i]] {
            // Pressing the segment on show does nothing.
            if (word != word_) Q_EMIT chosen(word);
        });
    }
    setAccessibleName(QStringLiteral("Workspace mode"));
    kit::tip(this, TIP);
    setModeWord(QStringLiteral("Guided"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::optional<int> WorkspaceModePicker::selectedSegment() const {
    // Exactly the stored words: any other text selects neither segment.
    if (word_ == QLatin1String("Guided")) return 0;
    if (word_ == QLatin1String("Studio")) return 1;
    return std::nullopt;
}

void WorkspaceModePicker::setModeWord(const QString& word) {
    word_ = word;
    const std::optional<int> selected = selectedSegment();
    for (int i = 0; i < 2; ++i) static_cast<WindowHeaderModeSegment*>(segments_[i])->setOn(selected == i);
    highlight_->follow(selected ? segments_[*selected] : nullptr, kit::Motion::tabFade);
}

void WorkspaceModePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(capsule, Theme::chipFill.resolve());
    QPainterPath outline;
    const QRectF inner = shape.adjusted(0.5, 0.5, -0.5, -0.5);
    outline.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.drawPath(outline);
}

// ---------------------------------------------------------------------------------------------

FileBadge::FileBadge(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    label_ = new TextLabel(QString(), kitFont(11, QFont::Medium), Theme::textSecondary, this);
    row->addWidget(label_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::repaintOnThemeChange(this);
    setVisible(false);
}

void FileBadge::setFileName(const std::optional<QString>& name) {
    label_->setText(name.value_or(QString()));
    setVisible(name.has_value());
}

QString FileBadge::text() const { return isVisibleTo(parentWidget()) || !parentWidget() ? label_->text() : QString(); }

void FileBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    painter.setPen(QPen(Theme::stroke.resolve(), 1.0));
    painter.setBrush(kit::HudFill::color(kit::ThemeState::instance().scheme()));
    painter.drawRoundedRect(shape, radius, radius);
}

// ---------------------------------------------------------------------------------------------

DetachedToolNotice::DetachedToolNotice(const QString& toolTitle, std::function<void()> show,
                                       std::function<void()> returnHere, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new kit::GlyphView(QStringLiteral("macwindow"), 12, Theme::textSecondary, this));
    label_ = new TextLabel(toolTitle + QStringLiteral(" is open in a separate window"),
                           kitFont(Theme::Typography::supporting), Theme::textSecondary, this);
    row->addWidget(label_);
    row->addStretch(1);
    show_ = new VelmarChip(QStringLiteral("Show window"), std::nullopt, VelmarChipKind::quiet, false, true,
                           std::nullopt, false, this);
    return_ = new VelmarChip(QStringLiteral("Return here"), std::nullopt, VelmarChipKind::quiet, false, true,
                             std::nullopt, false, this);
    row->addWidget(show_);
    row->addWidget(return_);
    connect(show_, &QAbstractButton::clicked, this, [show] {
        if (show) show();
    });
    connect(return_, &QAbstractButton::clicked, this, [returnHere] {
        if (returnHere) returnHere();
    });
}

QString DetachedToolNotice::text() const { return label_->text(); }

// ---------------------------------------------------------------------------------------------

namespace {

// The brand mark: the accent disc with the waveform symbol.
class WindowHeaderBrandMark final : public QWidget {
public:
    explicit WindowHeaderBrandMark(QWidget* parent) : QWidget(parent) {
        setFixedSize(28 + 24, 28 + 24);  // room for the glow below and around the disc
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(12, 12 - 4, 28, 28);
        // A soft glow of the accent, 4 down, in place of a blurred shadow.
        QRadialGradient glow(disc.center() + QPointF(0, 4), 26);
        QColor accent = Theme::accent.toQColor();
        accent.setAlphaF(0.45f);
        glow.setColorAt(0.45, accent);
        accent.setAlphaF(0);
        glow.setColorAt(1, accent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(disc.adjusted(-12, -8, 12, 16));
        QLinearGradient fill(disc.topLeft(), disc.topRight());
        fill.setColorAt(0, Theme::accentStart.toQColor());
        fill.setColorAt(0.5, Theme::accentMid.toQColor());
        fill.setColorAt(1, Theme::accentEnd.toQColor());
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        Glyphs::paint(painter, QRectF(disc.center().x() - 6, disc.center().y() - 6, 12, 12),
                      QStringLiteral("waveform"), Qt::white);
    }
};

class WindowHeaderDivider final : public QWidget {
public:
    explicit WindowHeaderDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::stroke.resolve());
    }
};

// The rename field's backdrop: a rounded rectangle 5 beyond the text sideways and 3 above and below.
class WindowHeaderRenameField final : public QLineEdit {
public:
    explicit WindowHeaderRenameField(QWidget* parent) : QLineEdit(parent) {
        setFrame(false);
        setTextMargins(5, 3, 5, 3);
        setFont(kitFont(11, QFont::Medium));
        setMaximumWidth(300 + 10);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::lift(0.07).resolve());
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        QPalette look = palette();
        look.setColor(QPalette::Base, Qt::transparent);
        look.setColor(QPalette::Text, Theme::textPrimary.resolve());
        setPalette(look);
        QLineEdit::paintEvent(event);
    }
};

}  // namespace

WindowHeader::WindowHeader(WindowHeaderModel& model, MainWindowState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);

    // Identity: brand, then (with audio) the divider and the title with its save state.
    auto* identity = new QHBoxLayout();
    identity->setSpacing(12);
    auto* brand = new QHBoxLayout();
    brand->setSpacing(12 - 12);  // the mark's glow room already spaces it
    brand->addWidget(new WindowHeaderBrandMark(this));
    auto* brandText = new QVBoxLayout();
    brandText->setSpacing(1);
    brandTitle_ = new TextLabel(QStringLiteral("Velmar"), kitFont(17, QFont::Black), Theme::textPrimary, this);
    auto* byline = new TextLabel(QStringLiteral("MASTERING STUDIO"), kitFont(7.5, QFont::Bold), Theme::textDim, this);
    byline->setTracking(1.2);
    // The brand is never compressed; the session title gives way first.
    brandTitle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    byline->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    brandText->addStretch(1);
    brandText->addWidget(brandTitle_);
    brandText->addWidget(byline);
    brandText->addStretch(1);
    brand->addLayout(brandText);
    identity->addLayout(brand);
    divider_ = new WindowHeaderDivider(this);
    identity->addWidget(divider_);
    titleBlock_ = new QWidget(this);
    auto* titleStack = new QVBoxLayout(titleBlock_);
    titleStack->setContentsMargins(0, 0, 0, 0);
    titleStack->setSpacing(3);
    title_ = new TextLabel(QString(), kitFont(11, QFont::Medium), Theme::textSecondary, titleBlock_);
    title_->setMaximumWidth(300);
    // A long file name keeps its start and its extension.
    title_->setElideMode(Qt::ElideMiddle);
    title_->installEventFilter(this);
    rename_ = new WindowHeaderRenameField(titleBlock_);
    rename_->installEventFilter(this);
    rename_->setVisible(false);
    kit::tip(rename_, RENAME_FIELD_TIP);
    saveState_ = new TextLabel(QString(), kitFont(9, QFont::Medium), Theme::textDim, titleBlock_);
    titleStack->addWidget(title_, 0, Qt::AlignLeft);
    titleStack->addWidget(rename_, 0, Qt::AlignLeft);
    titleStack->addWidget(saveState_);
    identity->addWidget(titleBlock_, 1);
    row->addLayout(identity, 1);

    picker_ = new WorkspaceModePicker(this);
    row->addWidget(picker_);
    connect(picker_, &WorkspaceModePicker::chosen, this, [this](const QString& word) {
        // Choosing the mode already on stores nothing.
        if (word != state_.workspaceModeRaw()) state_.setWorkspaceModeRaw(word);
    });

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    quickFind_ = new kit::VelmarIconButton(QStringLiteral("Quick Find"), QStringLiteral("magnifyingglass"), this);
    kit::tip(quickFind_, QUICK_FIND_TIP);
    appearance_ = new AppearanceButton(this);
    kit::tip(appearance_, APPEARANCE_TIP);
    help_ = new HeaderButton(QStringLiteral("Help"), QStringLiteral("questionmark.circle"), this);
    open_ = new HeaderButton(QStringLiteral("Open"), QStringLiteral("folder"), this);
    kit::tip(open_, OPEN_TIP);
    save_ = new HeaderButton(QStringLiteral("Save Session"), QStringLiteral("square.and.arrow.down"), this);
    review_ = new VelmarChip(QStringLiteral("Review"), QStringLiteral("checkmark.seal"), VelmarChipKind::quiet, false,
                             true, std::nullopt, true, this);
    export_ = new VelmarChip(QStringLiteral("Export…"), QStringLiteral("square.and.arrow.up"),
                             VelmarChipKind::primary, false, false, exportDisabledReason(false), false, this);
    for (QWidget* control : std::initializer_list<QWidget*>{quickFind_, appearance_, help_, open_, save_, review_, export_})
        actions->addWidget(control);
    row->addLayout(actions);

    connect(quickFind_, &QAbstractButton::clicked, this, [this] { model_.showQuickFind(); });
    connect(appearance_, &AppearanceButton::chosen, this, [this](AppearanceChoice c) { model_.setAppearance(c); });
    connect(help_, &QAbstractButton::clicked, this, [this] { model_.presentHelp(); });
    connect(open_, &QAbstractButton::clicked, this, [this] { model_.openAudio(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.saveSession(); });
    connect(review_, &QAbstractButton::clicked, this, [this] { model_.presentReview(); });
    connect(export_, &QAbstractButton::clicked, this, [this] { model_.showExportOptions(); });

    connect(&model_, &WindowHeaderModel::stateChanged, this, &WindowHeader::refresh);
    connect(&state_, &MainWindowState::changed, this, [this](StateMember member) {
        switch (member) {
        case StateMember::workspaceModeRaw:
        // The workspace on show flips partway through the switch's cross-fade.
        case StateMember::displayedWorkspaceMode:
        case StateMember::renamingSession:
        case StateMember::sessionNameDraft: refresh(); break;
        case StateMember::sessionNameFocused:
            // Click-away keeps the name, unless Return or Escape already ended the edit.
            if (!state_.sessionNameFocused() && state_.renamingSession()) commitRename();
            break;
        default: break;
        }
    });
    connect(rename_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setSessionNameDraft(text); });
    connect(rename_, &QLineEdit::returnPressed, this, [this] {
        if (state_.renamingSession()) commitRename();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    refresh();
}

void WindowHeader::refresh() {
    const bool loaded = model_.hasInput();
    const bool stems = model_.isStemSession();
    const bool url = model_.hasSessionURL();
    const bool dirty = model_.isSessionDirty();
    const bool studio = model_.studioWorkspaceVisible();
    const bool renaming = loaded && stems && state_.renamingSession();

    divider_->setVisible(loaded);
    titleBlock_->setVisible(loaded);
    title_->setText(model_.fileName());
    title_->setVisible(!renaming);
    if (stems)
        kit::tip(title_, RENAME_TIP);
    else
        kit::tipIfPresent(title_, std::nullopt);
    if (renaming != rename_->isVisible()) {
        rename_->setVisible(renaming);
        if (renaming) showRenameField();
    }
    if (renaming && rename_->text() != state_.sessionNameDraft()) rename_->setText(state_.sessionNameDraft());
    saveState_->setText(saveStateLine(url, dirty));

    picker_->setModeWord(state_.workspaceModeRaw());
    quickFind_->setEnabled(loaded);
    appearance_->setChoice(model_.appearance());
    save_->setVisible(loaded);
    save_->setSymbol(dirty ? QStringLiteral("circle.fill") : QStringLiteral("square.and.arrow.down"));
    kit::tip(save_, saveSessionTip(url, dirty));
    save_->setAccessibleValueText(saveSessionValue(url, dirty));
    review_->setVisible(loaded && studio);
    export_->setVisible(studio);
    export_->setEnabled(loaded && !model_.isExporting());
    export_->setDisabledReason(exportDisabledReason(model_.isExporting()));
}

void WindowHeader::beginRename() {
    if (!model_.hasInput() || !model_.isStemSession()) return;
    state_.setSessionNameDraft(model_.documentBaseName());
    state_.setRenamingSession(true);
}

void WindowHeader::showRenameField() {
    rename_->setText(state_.sessionNameDraft());
    rename_->selectAll();
    rename_->setFocus(Qt::OtherFocusReason);
    state_.setSessionNameFocused(true);
}

void WindowHeader::commitRename() {
    state_.setRenamingSession(false);
    model_.renameStemSession(state_.sessionNameDraft());
}

void WindowHeader::abandonRename() { state_.setRenamingSession(false); }

bool WindowHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::MouseButtonDblClick) {
        beginRename();
        return true;
    }
    if (watched == rename_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            if (state_.renamingSession()) abandonRename();
            return true;
        }
        if (event->type() == QEvent::FocusOut) state_.setSessionNameFocused(false);
        if (event->type() == QEvent::FocusIn) state_.setSessionNameFocused(true);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmar::ui::main
