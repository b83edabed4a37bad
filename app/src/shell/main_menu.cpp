// The main menu: built once at launch, every item validated by the rules below whenever the model
// changes and before a menu opens, the Export submenu rebuilt each time it opens.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <mutex>

#include "document/app_model.h"
#include "model/records/enum_words.h"
#include "shell/app_delegate.h"
#include "shell/main_window.h"
#include "shell/tool_window.h"
#include "smart/personalization_store.h"

namespace velmar::shell {

namespace {

constexpr const char* MAIN_MENU_COMMAND = "velmarCommand";

struct MainMenuChoice {
    const char* word;
    const char* label;
};

constexpr MainMenuChoice MAIN_MENU_SAMPLE_RATES[] = {
    {"source", "Source Rate"}, {"hz44100", "44.1 kHz"}, {"hz48000", "48 kHz"}, {"hz88200", "88.2 kHz"}, {"hz96000", "96 kHz"},
};
constexpr MainMenuChoice MAIN_MENU_DITHERS[] = {{"off", "Off"}, {"gentle", "Gentle"}, {"shaped", "Noise Shaped"}};

QString mainMenuLabel(const MainMenuChoice* begin, const MainMenuChoice* end, std::string_view word) {
    for (const MainMenuChoice* choice = begin; choice != end; ++choice) {
        if (word == choice->word) return QString::fromLatin1(choice->label);
    }
    return {};
}

std::optional<Command> mainMenuCommandOf(const QAction* action) {
    const QVariant value = action->property(MAIN_MENU_COMMAND);
    if (!value.isValid()) return std::nullopt;
    return static_cast<Command>(value.toInt());
}

void mainMenuForEachAction(QMenu* menu, const std::function<void(QAction*)>& visit) {
    for (QAction* action : menu->actions()) {
        visit(action);
        if (action->menu() != nullptr) mainMenuForEachAction(action->menu(), visit);
    }
}

}  // namespace

QAction* AppDelegate::addCommand(QMenu* menu, const QString& title, Command command, const QString& value,
                                 const QKeySequence& key) {
    QAction* action = menu->addAction(title);
    action->setProperty(MAIN_MENU_COMMAND, static_cast<int>(command));
    action->setData(value);
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, [this, command, action] { perform(command, action->data().toString()); });
    return action;
}

void AppDelegate::buildMenu() {
    menuBar_ = new QMenuBar;

    QMenu* app = menuBar_->addMenu(QStringLiteral("Velmar"));
    app->setToolTipsVisible(true);
    addCommand(app, QStringLiteral("About Velmar"), Command::showAbout);
    addCommand(app, QStringLiteral("Check for Updates…"), Command::checkForUpdates);
    addCommand(app, QStringLiteral("Automatically Check for Updates"), Command::toggleAutomaticUpdateChecks)
        ->setCheckable(true);
    app->addSeparator();
    QAction* personalize =
        addCommand(app, QStringLiteral("Personalize Smart Analysis"), Command::toggleSmartPersonalization);
    personalize->setCheckable(true);
    personalize->setToolTip(QStringLiteral("Learns locally from adjustments in masters you export. No audio or "
                                           "personal information leaves this computer."));
    addCommand(app, QStringLiteral("Smart Analysis Settings…"), Command::showSmartAnalysisBoundaries)
        ->setToolTip(QStringLiteral("Choose which processing sections Smart Analysis may change."));
    addCommand(app, QStringLiteral("Reset Learned Smart Preferences…"), Command::resetSmartPersonalization);
    app->addSeparator();
    QMenu* appearance = app->addMenu(QStringLiteral("Appearance"));
    for (const auto& [word, title] : {std::pair{"system", "System"}, {"dark", "Dark"}, {"light", "Light"}}) {
        addCommand(appearance, QString::fromLatin1(title), Command::setAppearance, QString::fromLatin1(word))
            ->setCheckable(true);
    }
    app->addSeparator();
    addCommand(app, QStringLiteral("Hide Velmar"), Command::hide, {}, QKeySequence(QStringLiteral("Ctrl+H")));
    addCommand(app, QStringLiteral("Quit Velmar"), Command::terminate, {}, QKeySequence(QStringLiteral("Ctrl+Q")));
    // The learned examples are counted when the menu opens, not on every change of the model.
    connect(app, &QMenu::aboutToShow, this, [this] {
        refreshLearnedExamples();
        validateMenus();
    });

    QMenu* file = menuBar_->addMenu(QStringLiteral("File"));
    addCommand(file, QStringLiteral("Open…"), Command::openAudio, {}, QKeySequence(QStringLiteral("Ctrl+O")));
    addCommand(file, QStringLiteral("Open Stems…"), Command::openStems, {}, QKeySequence(QStringLiteral("Ctrl+Alt+O")));
    addCommand(file, QStringLiteral("Album / Batch Master…"), Command::showAlbum, {},
               QKeySequence(QStringLiteral("Ctrl+Shift+B")));
    addCommand(file, QStringLiteral("Open Session…"), Command::openSession, {},
               QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    addCommand(file, QStringLiteral("Recover Interrupted Session…"), Command::recoverInterruptedSession);
    recentMenu_ = file->addMenu(QStringLiteral("Open Recent"));
    recentMenu_->setToolTipsVisible(true);
    recentMenu_->menuAction()->setProperty(MAIN_MENU_COMMAND, static_cast<int>(Command::openRecent));
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] { rebuildRecentMenu(); });
    rebuildRecentMenu();
    file->addSeparator();
    addCommand(file, QStringLiteral("Save Session"), Command::saveSession, {}, QKeySequence(QStringLiteral("Ctrl+S")));
    addCommand(file, QStringLiteral("Save Session As…"), Command::saveSessionAs, {},
               QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    addCommand(file, QStringLiteral("Use Latest Processing"), Command::upgradeProcessing);
    file->addSeparator();
    exportMenu_ = file->addMenu(QStringLiteral("Export"));
    connect(exportMenu_, &QMenu::aboutToShow, this, [this] { rebuildExportMenu(); });
    rebuildExportMenu();
    file->addSeparator();
    addCommand(file, QStringLiteral("Close Window"), Command::performClose, {}, QKeySequence(QStringLiteral("Ctrl+W")));
    addCommand(file, QStringLiteral("Close Session"), Command::closeSession);
    connect(file, &QMenu::aboutToShow, this, [this] { validateMenus(); });

    QMenu* edit = menuBar_->addMenu(QStringLiteral("Edit"));
    addCommand(edit, QStringLiteral("Undo"), Command::undoEdit, {}, QKeySequence(QStringLiteral("Ctrl+Z")));
    addCommand(edit, QStringLiteral("Redo"), Command::redoEdit, {}, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    edit->addSeparator();
    addCommand(edit, QStringLiteral("Cut"), Command::cut, {}, QKeySequence(QStringLiteral("Ctrl+X")));
    addCommand(edit, QStringLiteral("Copy"), Command::copy, {}, QKeySequence(QStringLiteral("Ctrl+C")));
    addCommand(edit, QStringLiteral("Paste"), Command::paste, {}, QKeySequence(QStringLiteral("Ctrl+V")));
    addCommand(edit, QStringLiteral("Select All"), Command::selectAll, {}, QKeySequence(QStringLiteral("Ctrl+A")));
    connect(edit, &QMenu::aboutToShow, this, [this] { validateMenus(); });

    QMenu* playback = menuBar_->addMenu(QStringLiteral("Playback"));
    addCommand(playback, QStringLiteral("Play/Pause"), Command::togglePlayback, {}, QKeySequence(Qt::Key_Space));
    addCommand(playback, QStringLiteral("Cycle Original/Mastered/Reference"), Command::cyclePlaybackSource, {},
               QKeySequence(Qt::Key_C));
    addCommand(playback, QStringLiteral("Add Listening Note"), Command::addListeningNote, {},
               QKeySequence(QStringLiteral("Ctrl+Shift+M")));
    connect(playback, &QMenu::aboutToShow, this, [this] { validateMenus(); });

    QMenu* windowMenu = menuBar_->addMenu(QStringLiteral("Window"));
    addCommand(windowMenu, QStringLiteral("Quick Find…"), Command::showQuickFind, {},
               QKeySequence(QStringLiteral("Ctrl+K")));
    windowMenu->addSeparator();
    for (const ToolWindowInfo& tool : ui::tools::toolWindows()) {
        // "&" marks a mnemonic in a menu's text: "&&" shows the ampersand of "Meters & Analyzers".
        addCommand(windowMenu,
                   QString::fromUtf8(tool.title.data(), qsizetype(tool.title.size())).replace(QLatin1Char('&'), QStringLiteral("&&")),
                   Command::showToolWindow,
                   QString::fromUtf8(tool.identifier.data(), qsizetype(tool.identifier.size())));
    }
    windowMenu->addSeparator();
    addCommand(windowMenu, QStringLiteral("Minimize"), Command::performMiniaturize, {},
               QKeySequence(QStringLiteral("Ctrl+M")));
    addCommand(windowMenu, QStringLiteral("Bring All to Front"), Command::arrangeInFront);
    connect(windowMenu, &QMenu::aboutToShow, this, [this] { validateMenus(); });

    QMenu* help = menuBar_->addMenu(QStringLiteral("Help"));
    // F1 is this desktop's usual help key; the menu shows its own key first.
    addCommand(help, QStringLiteral("Velmar Help"), Command::showHelpGuide, {}, QKeySequence(QStringLiteral("Ctrl+?")))
        ->setShortcuts({QKeySequence(QStringLiteral("Ctrl+?")), QKeySequence(Qt::Key_F1)});

    refreshLearnedExamples();
}

void AppDelegate::rebuildExportMenu() {
    if (!exportMenu_) return;
    exportMenu_->clear();
    QMenu* menu = exportMenu_;
    addCommand(menu, QStringLiteral("24-bit WAV…"), Command::requestExport, QStringLiteral("wav24"),
               QKeySequence(QStringLiteral("Ctrl+E")));
    addCommand(menu, QStringLiteral("16-bit WAV…"), Command::requestExport, QStringLiteral("wav16"));
    addCommand(menu, QStringLiteral("FLAC (Lossless)…"), Command::requestExport, QStringLiteral("flacHigh"));
    addCommand(menu, QStringLiteral("High Quality MP3…"), Command::requestExport, QStringLiteral("mp3High"));
    addCommand(menu, QStringLiteral("High Quality AAC…"), Command::requestExport, QStringLiteral("aacHigh"));
    menu->addSeparator();

    const document::AppModel* model = model_.get();
    const std::string_view rate =
        model ? model::word(model->settings().exportSampleRate()) : std::string_view("source");
    const std::string_view dither = model ? model::word(model->settings().ditherMode()) : std::string_view("gentle");
    QMenu* rates = menu->addMenu(QStringLiteral("Sample Rate: ") +
                                 mainMenuLabel(std::begin(MAIN_MENU_SAMPLE_RATES), std::end(MAIN_MENU_SAMPLE_RATES), rate));
    for (const MainMenuChoice& choice : MAIN_MENU_SAMPLE_RATES) {
        addCommand(rates, QString::fromUtf8(choice.label), Command::setExportSampleRate, QString::fromLatin1(choice.word))
            ->setCheckable(true);
    }
    QMenu* dithers = menu->addMenu(QStringLiteral("16-bit Dither: ") +
                                   mainMenuLabel(std::begin(MAIN_MENU_DITHERS), std::end(MAIN_MENU_DITHERS), dither));
    for (const MainMenuChoice& choice : MAIN_MENU_DITHERS) {
        addCommand(dithers, QString::fromUtf8(choice.label), Command::setExportDither, QString::fromLatin1(choice.word))
            ->setCheckable(true);
    }
    const bool noMetadata = model == nullptr || model->exportMetadata().isEmpty();
    addCommand(menu, noMetadata ? QStringLiteral("Metadata…") : QStringLiteral("Metadata ✓…"), Command::requestExport,
               QStringLiteral("metadata"));
    menu->addSeparator();
    addCommand(menu, QStringLiteral("Export Quality Preview…"), Command::requestExport, QStringLiteral("qualityPreview"));
    addCommand(menu, QStringLiteral("Codec Preview…"), Command::requestExport, QStringLiteral("codecPreview"));
    addCommand(menu, QStringLiteral("Export All Formats…"), Command::requestExport, QStringLiteral("allFormats"));
    if (model != nullptr && !model->stems().empty()) {
        menu->addSeparator();
        addCommand(menu, QStringLiteral("Summed Stems (unmastered)…"), Command::requestExport, QStringLiteral("stemSum"));
        addCommand(menu, QStringLiteral("Processed Stems + Master…"), Command::requestExport,
                   QStringLiteral("processedStems"));
    }
    validateMenus();
}

void AppDelegate::refreshLearnedExamples() {
    const QString file = services_.personalizationFile.value_or(smart::SmartPersonalizationStore::storageURL());
    const smart::SmartPersonalizationStore store(*services_.preferences, file);
    std::lock_guard<std::mutex> guard(smart::SmartPersonalizationStore::lock());
    learnedExamples_ = store.loadUnlocked().size();
}

bool AppDelegate::modelIsBusy() const {
    const document::AppModel* m = model_.get();
    if (m == nullptr) return false;
    return m->isAnalyzing() || m->isInitialProcessing() || m->isExporting() || m->repairPreviewActive() ||
           m->isSummingStems();
}

bool AppDelegate::isEnabled(Command command, const QString& value) const {
    const document::AppModel* m = model_.get();
    const bool song = m != nullptr && m->inputURL().has_value();
    const bool busy = modelIsBusy();
    switch (command) {
    case Command::showToolWindow: {
        const auto tool = toolWindowFromIdentifier(value.toStdString());
        if (!tool) return true;
        if (toolWindows_) return toolWindows_->canShow(*tool);
        if (toolWindowInfo(*tool).needsSource && !song) return false;
        if (*tool == ToolWindow::stemEQ) return m != nullptr && m->stems().empty();
        return true;
    }
    case Command::showQuickFind:
        return song && !(window_ && window_->hasAttachedSheet());
    case Command::undoEdit:
        return m != nullptr && m->canUndo() && !busy;
    case Command::redoEdit:
        return m != nullptr && m->canRedo() && !busy;
    case Command::saveSession:
    case Command::saveSessionAs:
        return song;
    case Command::requestExport:
        if (!song || busy) return false;
        if (value == QLatin1String("stemSum") || value == QLatin1String("processedStems")) return !m->stems().empty();
        return true;
    case Command::setExportSampleRate:
    case Command::setExportDither:
    case Command::togglePlayback:
    case Command::cyclePlaybackSource:
        return song && !busy;
    case Command::resetSmartPersonalization:
        return learnedExamples_ > 0;
    case Command::upgradeProcessing:
        return m != nullptr && m->canUpgradeProcessing() && !busy;
    case Command::addListeningNote:
        return m != nullptr && m->canAddListeningNote();
    default:
        return true;
    }
}

std::optional<bool> AppDelegate::isChecked(Command command, const QString& value) const {
    const document::AppModel* m = model_.get();
    switch (command) {
    case Command::toggleAutomaticUpdateChecks:
        return m != nullptr && m->automaticallyChecksForUpdates();
    case Command::toggleSmartPersonalization:
        return m != nullptr && m->smartPersonalizationEnabled();
    case Command::setAppearance: {
        const auto wanted = AppAppearance::fromWord(value.toStdString());
        if (!wanted) return std::nullopt;
        return appearance_ && appearance_->preference() == *wanted;
    }
    case Command::setExportSampleRate:
        return m != nullptr && value.toStdString() == model::word(m->settings().exportSampleRate());
    case Command::setExportDither:
        return m != nullptr && value.toStdString() == model::word(m->settings().ditherMode());
    default:
        return std::nullopt;
    }
}

void AppDelegate::validateMenus() {
    if (!menuBar_) return;
    for (QAction* top : menuBar_->actions()) {
        if (top->menu() == nullptr) continue;
        mainMenuForEachAction(top->menu(), [this](QAction* action) {
            const auto command = mainMenuCommandOf(action);
            if (!command) return;
            const QString value = action->data().toString();
            action->setEnabled(isEnabled(*command, value));
            if (action->isCheckable()) {
                if (const auto checked = isChecked(*command, value)) action->setChecked(*checked);
            }
        });
    }
    if (exportMenu_) {
        const bool song = model_ && model_->inputURL().has_value();
        exportMenu_->menuAction()->setEnabled(song && !modelIsBusy());
    }
}

QAction* AppDelegate::findAction(const QString& menu, const QString& title) const {
    if (!menuBar_) return nullptr;
    QAction* found = nullptr;
    for (QAction* top : menuBar_->actions()) {
        if (top->menu() == nullptr || top->menu()->title() != menu) continue;
        mainMenuForEachAction(top->menu(), [&](QAction* action) {
            // Matched as shown: "&&" is a plain ampersand.
            if (found == nullptr && QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == title) {
                found = action;
            }
        });
    }
    return found;
}

void AppDelegate::perform(Command command, const QString& value) {
    switch (command) {
    case Command::showAbout:
        showAbout();
        break;
    case Command::toggleSmartPersonalization:
        ensureModel().toggleSmartPersonalization();
        validateMenus();
        break;
    case Command::showSmartAnalysisBoundaries:
        if (window_) window_->raise(), window_->activateWindow();
        Q_EMIT events_.showSmartBoundaries();
        break;
    case Command::resetSmartPersonalization:
        resetSmartPersonalization();
        break;
    case Command::setAppearance:
        if (const auto preference = AppAppearance::fromWord(value.toStdString()); preference && appearance_) {
            appearance_->setPreference(*preference);
            validateMenus();
        }
        break;
    case Command::hide:
        // No application-wide hiding on these desktops: every window goes to the task bar.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isWindow() && widget->isVisible() && !widget->inherits("QMenu")) widget->showMinimized();
        }
        break;
    case Command::terminate:
        terminate();
        break;
    case Command::openAudio:
        openAudio();
        break;
    case Command::openStems:
        openStems();
        break;
    case Command::showAlbum:
        Q_EMIT events_.showAlbum();
        break;
    case Command::saveSession:
        saveSession(!ensureModel().currentSessionURL().has_value());
        break;
    case Command::saveSessionAs:
        saveSession(true);
        break;
    case Command::performClose:
        if (QWidget* active = QApplication::activeWindow()) {
            active->close();
        } else if (window_) {
            window_->close();
        }
        break;
    case Command::closeSession:
        closeSession();
        break;
    case Command::undoEdit:
        if (!modelIsBusy()) ensureModel().undo();
        break;
    case Command::redoEdit:
        if (!modelIsBusy()) ensureModel().redo();
        break;
    case Command::cut:
    case Command::copy:
    case Command::paste:
    case Command::selectAll:
        if (QWidget* focus = QApplication::focusWidget()) {
            const char* slot = command == Command::cut    ? "cut"
                               : command == Command::copy ? "copy"
                               : command == Command::paste ? "paste"
                                                           : "selectAll";
            // Only a widget that edits text has these slots; any other (a kit button) ignores them.
            if (focus->metaObject()->indexOfMethod((QByteArray(slot) + "()").constData()) >= 0) {
                QMetaObject::invokeMethod(focus, slot);
            }
        }
        break;
    case Command::togglePlayback:
        togglePlayback();
        break;
    case Command::cyclePlaybackSource:
        cyclePlaybackSource();
        break;
    case Command::showQuickFind:
        showQuickFind();
        break;
    case Command::showToolWindow:
        if (toolWindowFromIdentifier(value.toStdString())) Q_EMIT events_.showToolWindow(value);
        break;
    case Command::performMiniaturize:
        if (QWidget* active = QApplication::activeWindow()) active->showMinimized();
        break;
    case Command::arrangeInFront:
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isWindow() && widget->isVisible() && !widget->inherits("QMenu")) {
                if (widget->isMinimized()) widget->showNormal();
                widget->raise();
            }
        }
        if (window_) window_->activateWindow();
        break;
    case Command::showHelpGuide:
        Q_EMIT events_.showHelp();
        break;
    case Command::requestExport:
        requestExport(value);
        break;
    case Command::setExportSampleRate:
        setExportSampleRate(value);
        break;
    case Command::setExportDither:
        setExportDither(value);
        break;
    case Command::checkForUpdates:
        checkForUpdates();
        break;
    case Command::toggleAutomaticUpdateChecks:
        toggleAutomaticUpdateChecks();
        break;
    case Command::openSession:
        openSession();
        break;
    case Command::openRecentDocument:
        if (!value.isEmpty()) resumeRecentSession(value.toStdString());
        break;
    case Command::clearRecentDocuments:
        clearRecentDocuments();
        break;
    case Command::upgradeProcessing:
        if (!modelIsBusy()) ensureModel().upgradeProcessing();
        break;
    case Command::addListeningNote:
        // The shortcut reaches here without the menu's validation: the rule is asked again.
        if (model_ && model_->canAddListeningNote()) {
            model_->addListeningNote();
            if (toolWindows_) toolWindows_->show(ToolWindow::notes);
        }
        break;
    case Command::recoverInterruptedSession:
        offerInterruptedSessionRecovery(true);
        break;
    case Command::openRecent:
        break;
    }
}

}  // namespace velmar::shell
