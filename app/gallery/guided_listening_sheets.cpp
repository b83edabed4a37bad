#include "guided_listening_sheets.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "contact_sheet.h"
#include "sheet_models.h"
#include "document/app_model.h"
#include "ui/guided/guided_listening_view.h"
#include "ui/guided/guided_playback_bar.h"
#include "ui/kit/motion.h"
#include "ui/notes/listening_notes_view.h"

namespace velmar::gallery {

int guidedListeningSheetCount() { return 2; }

QStringList writeGuidedListeningSheets(const QString& folder) {
    QTemporaryDir scratch;
    QSettings preferences(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat);
    document::AppModelServices services = sheetModelServices(preferences, scratch);
    document::AppModel model(std::move(services));
    QStringList written;

    WidgetSheet bar;
    bar.fileName = QStringLiteral("guided-playback-bar.png");
    bar.title = QStringLiteral("Guided listening card and playback bar");
    bar.states = {QStringLiteral("card, no song"), QStringLiteral("card, song open"),
                  QStringLiteral("card, passage"), QStringLiteral("pinned"), QStringLiteral("narrow")};
    bar.cell = QSize(1040, 370);
    bar.build = [&model](const QString& state) -> std::unique_ptr<QWidget> {
        model.setInputURL(state == QStringLiteral("card, no song") ? std::nullopt
                                                                   : std::optional<std::string>("/music/Night Drive.wav"));
        // The passage editor open on a drawn passage.
        const bool editing = state == QStringLiteral("card, passage");
        model.settings().setAuditionDraft(editing ? std::optional<model::AuditionRegion>(model::AuditionRegion{
                                                        model::Uuid::random(), "Chorus", 62.0, 78.5})
                                                  : std::nullopt);
        model.settings().setAuditionEditorActive(editing);
        if (state.startsWith(QStringLiteral("card"))) {
            auto card = std::make_unique<ui::guided::GuidedListeningView>(model, nullptr, true);
            card->setFixedWidth(1000);
            return card;
        }
        ui::guided::GuidedPlaybackBar::Options options;
        options.compact = state == QStringLiteral("pinned");
        auto made = std::make_unique<ui::guided::GuidedPlaybackBar>(model, nullptr, options);
        made->setFixedWidth(state == QStringLiteral("narrow") ? 520 : 1000);
        return made;
    };
    if (saveSheetImage(renderWidgetSheet(bar), QDir(folder).filePath(bar.fileName))) written.append(bar.fileName);

    WidgetSheet notes;
    notes.fileName = QStringLiteral("guided-notes-window.png");
    notes.title = QStringLiteral("Listening Notes window");
    notes.states = {QStringLiteral("no notes"), QStringLiteral("three notes, one selected"), QStringLiteral("all resolved")};
    notes.cell = QSize(760, 640);
    notes.build = [&model](const QString& state) -> std::unique_ptr<QWidget> {
        model.setInputURL("/music/Night Drive.wav");
        std::vector<model::ListeningNote> list;
        if (state != QStringLiteral("no notes")) {
            const bool resolved = state == QStringLiteral("all resolved");
            list = {{model::Uuid::random(), 12.0, "Snare a touch loud in the intro", resolved},
                    {model::Uuid::random(), 100.0, "Listen here", resolved},
                    {model::Uuid::random(), 187.0, "Vocal harsh on the last chorus", true}};
        }
        model.settings().setListeningNotes(list);
        model.settings().setSelectedListeningNoteID(state == QStringLiteral("three notes, one selected")
                                                        ? std::optional<model::Uuid>(list[1].id)
                                                        : std::nullopt);
        return std::make_unique<ui::notes::ListeningNotesView>(model, nullptr);
    };
    if (saveSheetImage(renderWidgetSheet(notes), QDir(folder).filePath(notes.fileName))) written.append(notes.fileName);
    return written;
}

}  // namespace velmar::gallery
