#include "ui/main/sheet_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "scheduling/scheduler.h"
#include "ui/kit/custom_preset_name_sheet.h"
#include "ui/kit/motion.h"

namespace velmar::ui::main {

namespace {

// The flows that go from one sheet to another wait this long after the first has closed.
constexpr double SHEET_HOST_HANDOVER_SEC = 0.25;

QString sheetHostTitle(RootSheet sheet) {
    switch (sheet) {
    case RootSheet::quickFind: return QStringLiteral("Quick Find");
    case RootSheet::saveCustomPreset: return QStringLiteral("Save Preset");
    case RootSheet::renameCustomPreset: return QStringLiteral("Rename Preset");
    case RootSheet::helpGuide: return QStringLiteral("Help Guide");
    case RootSheet::exportMetadata: return QStringLiteral("Export Metadata");
    case RootSheet::album: return QStringLiteral("Album / Batch Master");
    case RootSheet::firstRun: return QStringLiteral("Welcome to Velmar");
    case RootSheet::exportOptions: return QStringLiteral("Export");
    case RootSheet::qualityPreview: return QStringLiteral("Export Quality Preview");
    case RootSheet::codecPreview: return QStringLiteral("Codec Preview");
    case RootSheet::deliveryReview: return QStringLiteral("Delivery Review");
    case RootSheet::smartComparison: return QStringLiteral("Smart Comparison");
    case RootSheet::fullSongReview: return QStringLiteral("Full-Song Review");
    case RootSheet::repairOperationEditor: return QStringLiteral("Edit Repair");
    }
    return {};
}

bool sheetHostIsReview(RootSheet sheet) {
    return sheet == RootSheet::qualityPreview || sheet == RootSheet::codecPreview ||
           sheet == RootSheet::deliveryReview || sheet == RootSheet::fullSongReview;
}

}  // namespace

StateMember rootSheetMember(RootSheet sheet) {
    switch (sheet) {
    case RootSheet::quickFind: return StateMember::showingQuickFind;
    case RootSheet::saveCustomPreset: return StateMember::showingSaveCustomPreset;
    case RootSheet::renameCustomPreset: return StateMember::customPresetBeingRenamed;
    case RootSheet::helpGuide: return StateMember::showingHelpGuide;
    case RootSheet::exportMetadata: return StateMember::showingExportMetadata;
    case RootSheet::album: return StateMember::showingAlbum;
    case RootSheet::firstRun: return StateMember::showingFirstRun;
    case RootSheet::exportOptions: return StateMember::showingExportOptions;
    case RootSheet::qualityPreview: return StateMember::showingQualityPreview;
    case RootSheet::codecPreview: return StateMember::showingCodecPreview;
    case RootSheet::deliveryReview: return StateMember::showingDeliveryReview;
    case RootSheet::smartComparison: return StateMember::showingSmartComparison;
    case RootSheet::fullSongReview: return StateMember::showingFullSongReview;
    case RootSheet::repairOperationEditor: return StateMember::editingRepairOperation;
    }
    return StateMember::showingQuickFind;
}

RootSheetSize rootSheetSize(RootSheet sheet) {
    switch (sheet) {
    case RootSheet::quickFind: return {540, std::nullopt};
    case RootSheet::saveCustomPreset:
    case RootSheet::renameCustomPreset: return {kit::CustomPresetNameSheet::WIDTH, std::nullopt};
    case RootSheet::helpGuide: return {1040, 740};
    case RootSheet::exportMetadata: return {440, std::nullopt};
    case RootSheet::album: return {1080, 720};
    case RootSheet::firstRun: return {520, 420};
    case RootSheet::exportOptions: return {620, std::nullopt};
    case RootSheet::qualityPreview:
    case RootSheet::codecPreview:
    case RootSheet::deliveryReview:
    case RootSheet::fullSongReview: return {800, std::nullopt};
    case RootSheet::smartComparison: return {760, std::nullopt};
    case RootSheet::repairOperationEditor: return {540, std::nullopt};
    }
    return {};
}

// ---- Stand-in sheet ----

PlaceholderSheet::PlaceholderSheet(RootSheet sheet, const QString& title, std::function<void()> onClose,
                                   QWidget* parent)
    : QDialog(parent), sheet_(sheet), onClose_(std::move(onClose)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("placeholderSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, [this] { closeSheet(); });
    column->addWidget(close, 0, Qt::AlignRight);
    // Escape and the window's close button end up in reject(): the same close.
    connect(this, &QDialog::rejected, this, [this] {
        if (onClose_) onClose_();
    });
}

void PlaceholderSheet::closeSheet() {
    if (onClose_) onClose_();
}

void PlaceholderSheet::addAction(const QString& name, std::function<void()> action) {
    actions_.emplace_back(name, std::move(action));
}

bool PlaceholderSheet::trigger(const QString& name) {
    for (const auto& [actionName, action] : actions_) {
        if (actionName != name) continue;
        if (action) action();
        return true;
    }
    return false;
}

// ---- Host ----

SheetHost::SheetHost(MainWindowState& state, QWidget* window, SheetActions actions, Factory factory, QObject* parent)
    : QObject(parent), state_(state), window_(window), actions_(std::move(actions)), factory_(std::move(factory)) {
    connect(&state_, &MainWindowState::changed, this, [this](StateMember member) { follow(member); });
    for (RootSheet sheet : allRootSheets) {
        if (requested(sheet)) queue_.push_back(sheet);
    }
    openNext();
}

SheetHost::~SheetHost() {
    if (dialog_) {
        dialog_->disconnect(this);
        dialog_->deleteLater();
    }
}

bool SheetHost::requested(RootSheet sheet) const {
    switch (sheet) {
    case RootSheet::quickFind: return state_.showingQuickFind();
    case RootSheet::saveCustomPreset: return state_.showingSaveCustomPreset();
    case RootSheet::renameCustomPreset: return state_.customPresetBeingRenamed().has_value();
    case RootSheet::helpGuide: return state_.showingHelpGuide();
    case RootSheet::exportMetadata: return state_.showingExportMetadata();
    case RootSheet::album: return state_.showingAlbum();
    case RootSheet::firstRun: return state_.showingFirstRun();
    case RootSheet::exportOptions: return state_.showingExportOptions();
    case RootSheet::qualityPreview: return state_.showingQualityPreview();
    case RootSheet::codecPreview: return state_.showingCodecPreview();
    case RootSheet::deliveryReview: return state_.showingDeliveryReview();
    case RootSheet::smartComparison: return state_.showingSmartComparison();
    case RootSheet::fullSongReview: return state_.showingFullSongReview();
    case RootSheet::repairOperationEditor: return state_.editingRepairOperation().has_value();
    }
    return false;
}

void SheetHost::close(RootSheet sheet) {
    switch (sheet) {
    case RootSheet::quickFind: state_.setShowingQuickFind(false); break;
    case RootSheet::saveCustomPreset: state_.setShowingSaveCustomPreset(false); break;
    case RootSheet::renameCustomPreset: state_.setCustomPresetBeingRenamed(std::nullopt); break;
    case RootSheet::helpGuide: state_.setShowingHelpGuide(false); break;
    case RootSheet::exportMetadata: state_.setShowingExportMetadata(false); break;
    case RootSheet::album: state_.setShowingAlbum(false); break;
    case RootSheet::firstRun: state_.setShowingFirstRun(false); break;
    case RootSheet::exportOptions: state_.setShowingExportOptions(false); break;
    case RootSheet::qualityPreview: state_.setShowingQualityPreview(false); break;
    case RootSheet::codecPreview: state_.setShowingCodecPreview(false); break;
    case RootSheet::deliveryReview: state_.setShowingDeliveryReview(false); break;
    case RootSheet::smartComparison: state_.setShowingSmartComparison(false); break;
    case RootSheet::fullSongReview: state_.setShowingFullSongReview(false); break;
    case RootSheet::repairOperationEditor: state_.setEditingRepairOperation(std::nullopt); break;
    }
}

void SheetHost::follow(StateMember member) {
    std::optional<RootSheet> sheet;
    for (RootSheet candidate : allRootSheets) {
        if (rootSheetMember(candidate) == member) sheet = candidate;
    }
    if (!sheet) return;
    const bool wanted = requested(*sheet);
    if (current_ == sheet) {
        if (!wanted) {
            dismissCurrent();
            openNext();
        } else if ((*sheet == RootSheet::renameCustomPreset && state_.customPresetBeingRenamed()->id != currentItem_) ||
                   (*sheet == RootSheet::repairOperationEditor && state_.editingRepairOperation() != currentItem_)) {
            // Another preset (or repair): the sheet is made afresh for it.
            dismissCurrent();
            queue_.push_front(*sheet);
            openNext();
        }
        return;
    }
    const auto waiting = std::find(queue_.begin(), queue_.end(), *sheet);
    if (wanted && waiting == queue_.end()) queue_.push_back(*sheet);
    if (!wanted && waiting != queue_.end()) queue_.erase(waiting);
    openNext();
}

void SheetHost::dismissCurrent() {
    current_.reset();
    currentItem_.reset();
    if (!dialog_) return;
    QDialog* dialog = dialog_;
    dialog_ = nullptr;
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}

void SheetHost::openNext() {
    if (current_) return;
    // One sheet at a time across the window: the others wait in the queue.
    if (otherSheet_ && otherSheet_()) return;
    while (!queue_.empty()) {
        const RootSheet next = queue_.front();
        queue_.pop_front();
        if (!requested(next)) continue;
        current_ = next;
        if (next == RootSheet::renameCustomPreset) currentItem_ = state_.customPresetBeingRenamed()->id;
        if (next == RootSheet::repairOperationEditor) currentItem_ = state_.editingRepairOperation();
        dialog_ = build(next);
        const RootSheetSize size = rootSheetSize(next);
        if (size.width) dialog_->setFixedWidth(*size.width);
        if (size.height) dialog_->setFixedHeight(*size.height);
        dialog_->setWindowModality(Qt::WindowModal);
        // A window-modal sheet is a window of its own, so the main window's Escape shortcut never
        // sees its keys: the sheet's Escape is routed to the same handler. A shortcut runs before
        // the focused field or the view gets the key.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), dialog_);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, &SheetHost::escapePressed);
        // The introduction covers the window: quitting from under it is the menu's Quit.
        if (next == RootSheet::firstRun && actions_.quit) {
            auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), dialog_);
            quit->setContext(Qt::WindowShortcut);
            connect(quit, &QShortcut::activated, this, [this] {
                if (actions_.quit) actions_.quit();
            });
        }
        // Dismissed some other way (the window manager's close button): the state follows.
        connect(dialog_, &QDialog::finished, this, [this, next] {
            if (current_ == next) close(next);
        });
        // Closed behind our back (the window went away): the state follows.
        connect(dialog_, &QObject::destroyed, this, [this, next] {
            if (current_ != next) return;
            current_.reset();
            close(next);
        });
        dialog_->open();
        return;
    }
    Q_EMIT idle();
}

void SheetHost::stepBackForAlert() {
    if (current_ != RootSheet::firstRun) return;
    dismissCurrent();
    queue_.push_front(RootSheet::firstRun);
}

void SheetHost::finishFirstRun() {
    state_.setDidCompleteFirstRun(true);
    state_.setShowingFirstRun(false);
}

void SheetHost::escapePressed() {
    const std::optional<RootSheet> shown = current_;
    if (!shown) return;
    // Escape skips the introduction, as its "Skip" does: a new user who wants out is never held.
    if (*shown == RootSheet::firstRun) {
        finishFirstRun();
        return;
    }
    // The window's Escape decides; a sheet it does not know (or nothing to do) closes itself.
    if (escape_ && escape_()) return;
    if (current_ != shown) return;
    close(*shown);
}

SheetCalls SheetHost::calls(RootSheet sheet) {
    QPointer<SheetHost> guard(this);
    SheetCalls made;
    made.close = [guard, sheet] {
        if (guard) guard->close(sheet);
    };
    // After the options sheet has closed, the chosen action runs a moment later.
    auto afterOptions = [guard](std::function<void()> action) {
        return [guard, action = std::move(action)] {
            if (!guard) return;
            guard->state_.setShowingExportOptions(false);
            kit::uiScheduler().schedule(SHEET_HOST_HANDOVER_SEC, [guard, action] {
                if (guard && action) action();
            });
        };
    };
    if (sheet == RootSheet::quickFind) {
        made.chooseQuickFind = [guard](QuickFindDestination destination) {
            if (guard && guard->actions_.chooseQuickFind) guard->actions_.chooseQuickFind(destination);
        };
    }
    if (sheet == RootSheet::firstRun) {
        made.finishFirstRun = [guard] {
            if (guard) guard->finishFirstRun();
        };
    }
    if (sheet == RootSheet::exportOptions) {
        made.exportMaster = [afterOptions, guard](model::ExportFormat format) {
            afterOptions([guard, format] {
                if (guard && guard->actions_.exportMaster) guard->actions_.exportMaster(format);
            })();
        };
        made.exportAllFormats = afterOptions([guard] {
            if (guard && guard->actions_.exportAllFormats) guard->actions_.exportAllFormats();
        });
        made.exportStemSum = afterOptions([guard] {
            if (guard && guard->actions_.exportStemSum) guard->actions_.exportStemSum();
        });
        made.exportProcessedStems = afterOptions([guard] {
            if (guard && guard->actions_.exportProcessedStems) guard->actions_.exportProcessedStems();
        });
        made.reviewOverview = afterOptions([guard] {
            if (guard && guard->actions_.presentReview) guard->actions_.presentReview(tools::ReviewPage::overview);
        });
    }
    if (sheet == RootSheet::repairOperationEditor) made.repairOperation = state_.editingRepairOperation();
    if (sheetHostIsReview(sheet)) {
        made.exportFromReview = [guard] {
            if (guard && guard->actions_.closeReviewsForExport) guard->actions_.closeReviewsForExport();
        };
        switch (sheet) {
        case RootSheet::qualityPreview: made.reviewPage = tools::ReviewPage::sound; break;
        case RootSheet::codecPreview: made.reviewPage = tools::ReviewPage::codec; break;
        case RootSheet::fullSongReview: made.reviewPage = tools::ReviewPage::song; break;
        default: made.reviewPage = state_.deliveryReviewInitialPage(); break;
        }
    }
    return made;
}

QDialog* SheetHost::build(RootSheet sheet) {
    QPointer<SheetHost> guard(this);
    const SheetCalls sheetCalls = calls(sheet);
    const auto closer = sheetCalls.close;
    QWidget* parent = window_ ? window_->window() : nullptr;
    if (factory_) {
        if (QDialog* made = factory_(sheet, sheetCalls, parent)) return made;
    }
    if (sheet == RootSheet::saveCustomPreset || sheet == RootSheet::renameCustomPreset) {
        const bool saving = sheet == RootSheet::saveCustomPreset;
        const std::optional<model::CustomPreset> preset = state_.customPresetBeingRenamed();
        auto* dialog = new kit::CustomPresetNameSheet(
            saving ? QStringLiteral("Save Preset") : QStringLiteral("Rename Preset"),
            saving ? QStringLiteral("Save the current mastering controls as a reusable preset.")
                   : QStringLiteral("Give this preset a clean, recognizable name."),
            saving ? state_.customPresetName() : state_.customPresetRenameName(),
            saving ? QStringLiteral("Save") : QStringLiteral("Rename"), parent);
        connect(dialog, &kit::CustomPresetNameSheet::nameEdited, this, [this, saving](const QString& name) {
            if (saving) {
                state_.setCustomPresetName(name);
            } else {
                state_.setCustomPresetRenameName(name);
            }
        });
        connect(dialog, &kit::CustomPresetNameSheet::cancelled, this, closer);
        connect(dialog, &kit::CustomPresetNameSheet::committed, this, [this, saving, preset, closer] {
            if (saving) {
                if (actions_.saveCustomPreset) actions_.saveCustomPreset(state_.customPresetName());
            } else if (preset && actions_.renameCustomPreset) {
                actions_.renameCustomPreset(*preset, state_.customPresetRenameName());
            }
            closer();
        });
        return dialog;
    }
    // Until the introduction's pages exist, closing its stand-in is finishing it.
    const std::function<void()> placeholderClose =
        sheet == RootSheet::firstRun ? std::function<void()>([guard] {
            if (guard) guard->finishFirstRun();
        })
                                     : closer;
    auto* placeholder = new PlaceholderSheet(sheet, sheetHostTitle(sheet), placeholderClose, parent);
    if (sheet == RootSheet::exportOptions) {
        for (model::ExportFormat format : {model::ExportFormat::wav24, model::ExportFormat::wav16,
                                           model::ExportFormat::mp3High, model::ExportFormat::aacHigh,
                                           model::ExportFormat::flacHigh}) {
            const std::string_view name = model::word(format);
            placeholder->addAction(QStringLiteral("export:") + QString::fromUtf8(name.data(), qsizetype(name.size())),
                                   [exportMaster = sheetCalls.exportMaster, format] { exportMaster(format); });
        }
        placeholder->addAction(QStringLiteral("exportAll"), sheetCalls.exportAllFormats);
        placeholder->addAction(QStringLiteral("stemSum"), sheetCalls.exportStemSum);
        placeholder->addAction(QStringLiteral("processedStems"), sheetCalls.exportProcessedStems);
        placeholder->addAction(QStringLiteral("review"), sheetCalls.reviewOverview);
    }
    if (sheetHostIsReview(sheet)) placeholder->addAction(QStringLiteral("export"), sheetCalls.exportFromReview);
    if (sheet == RootSheet::firstRun) {
        placeholder->addAction(QStringLiteral("finish"), [guard] {
            if (guard) guard->finishFirstRun();
        });
    }
    if (sheet == RootSheet::quickFind) {
        const auto& words = model::EnumWords<QuickFindDestination>::words;
        for (size_t i = 0; i < words.size(); ++i) {
            const auto destination = QuickFindDestination(i);
            placeholder->addAction(QStringLiteral("choose:") + QString::fromUtf8(words[i].data(), qsizetype(words[i].size())),
                                   [guard, destination] {
                                       if (guard && guard->actions_.chooseQuickFind)
                                           guard->actions_.chooseQuickFind(destination);
                                   });
        }
    }
    return placeholder;
}

}  // namespace velmar::ui::main
