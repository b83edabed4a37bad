#pragma once
// The models behind gallery cells: an AppModel with no engine on the null audio backend, its
// preferences and purge folder in a scratch folder, so no sheet touches the user's files.
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "document/app_model.h"
#include "shell/qt_prompter.h"

namespace velmar::gallery {

// The services of a gallery model: `preferences` and a purge folder inside `scratch`, the interface
// scheduler, no engine, always "another copy is running" (no purge of real temporaries) and eight
// processor cores.
document::AppModelServices sheetModelServices(QSettings& preferences, const QTemporaryDir& scratch,
                                              document::Prompter* prompter = nullptr);

// Models kept until the sheets are written; declare it before the views that read them, so the
// views go first.
class SheetModels {
public:
    SheetModels();
    SheetModels(const SheetModels&) = delete;
    SheetModels& operator=(const SheetModels&) = delete;

    // A new model (with the song "Night Drive (mix 7).wav" open when `withSong`).
    document::AppModel& newModel(bool withSong = false);
    QSettings& preferences() { return preferences_; }

private:
    QTemporaryDir scratch_;
    QSettings preferences_;
    shell::QtPrompter prompter_;
    std::vector<std::unique_ptr<document::AppModel>> models_;
};

// A stem of the gallery's stem sessions: "<name>.wav" in the "Night Drive" folder, its default EQ.
model::Stem sheetStem(const std::string& name, double gainDB = 0.0);

// The song path every gallery model that has a song opens.
inline constexpr const char* SHEET_SONG_PATH = "/home/user/Music/Night Drive (mix 7).wav";

}  // namespace velmar::gallery
