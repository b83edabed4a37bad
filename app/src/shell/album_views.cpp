#include "shell/album_views.h"

#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include "document/app_model.h"
#include "shell/prompter.h"
#include "shell/tool_window.h"

namespace velmar::shell {

ui::album::AlbumPanels albumPanels(FilePanels* panels) {
    ui::album::AlbumPanels made;
    if (panels == nullptr) return made;
    made.chooseTracks = [panels] { return panels->openAudio(OpenPanel{"Add tracks to the album", "Add", true}); };
    made.chooseFolder = [panels] {
        return panels->chooseFolder(FolderPanel{"Choose a folder for the mastered album", "Master Album"});
    };
    return made;
}

ui::main::SheetHost::Factory albumSheetFactory(document::AppModel& model, FilePanels* panels) {
    return [&model, panels](ui::main::RootSheet sheet, const ui::main::SheetCalls& calls, QWidget* parent) -> QDialog* {
        if (sheet != ui::main::RootSheet::album) return nullptr;
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("albumSheet"));
        dialog->setWindowTitle(QStringLiteral("Album / Batch Master"));
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ui::album::AlbumView(model, std::nullopt, calls.close, albumPanels(panels), dialog));
        return dialog;
    };
}

QWidget* makeAlbumToolPage(document::AppModel& model, ui::tools::ToolWindowStore& store, FilePanels* panels,
                           QWidget* parent) {
    QPointer<ui::tools::ToolWindowStore> guard(&store);
    return new ui::album::AlbumView(model, ToolWindow::album, [guard] {
        if (guard) guard->close(ToolWindow::album);
    }, albumPanels(panels), parent);
}

}  // namespace velmar::shell
