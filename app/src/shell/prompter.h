#pragma once
// The questions and notices of the shell, and the file panels, behind small interfaces: the
// application shows them as modal message boxes and file dialogs; tests answer them by script.
#include <optional>
#include <string>
#include <vector>

#include "document/app_model.h"

namespace velmar::shell {

// One modal alert: buttons in order (the first is the default unless `returnButton` says
// otherwise); `ask` returns the index of the button pressed.
struct Alert {
    enum class Style { informational, warning, critical };
    Style style = Style::warning;
    std::string message;
    std::string informative;
    std::vector<std::string> buttons = {"OK"};
    // The button that Return presses.
    int returnButton = 0;
    // A pop-up list under the texts (420 × 28), one item a line; none when empty.
    std::vector<std::string> choices = {};
    // The button that Escape and the window's close button answer; -1: the last.
    int escapeButton = -1;
};

// The About panel's content.
struct AboutInfo {
    std::string name;
    std::string version;
    std::string build;
    std::string credits;      // first paragraph
    std::string siteText;     // the line that points to the web site
    std::string siteAddress;  // its link
};

class Prompter : public document::Prompter {
public:
    // Shows the alert modally and returns the index of the button pressed.
    virtual int ask(const Alert& alert) = 0;
    // As ask, for an alert with choices: `chosen` becomes the index of the item selected when
    // the alert closed (the first unless the user picked another).
    virtual int askChoosing(const Alert& alert, int& chosen) {
        chosen = alert.choices.empty() ? -1 : 0;
        return ask(alert);
    }
    // The system's alert sound.
    virtual void beep() = 0;
    virtual void showAbout(const AboutInfo& about) = 0;
    // The model's notices: one warning with an OK button.
    void alert(const std::string& title, const std::string& message) override {
        ask(Alert{Alert::Style::warning, title, message, {"OK"}, 0});
    }
};

struct OpenPanel {
    std::string message;  // the panel's title line
    std::string prompt;   // its accept button
    bool multiple = false;
    std::string suggestedName = {};  // preset in the name field
};

struct SavePanel {
    std::string title;
    std::string prompt;
    std::string suggestedName;
};

// The save panel of an export: the file-name patterns it offers ("*.wav"); the title, prompt and
// message may each be empty (the panel's own words then).
struct ExportSavePanel {
    std::string title;
    std::string prompt;
    std::string message;
    std::string suggestedName;
    std::vector<std::string> patterns;
};

// An open panel that chooses one folder (and may create one).
struct FolderPanel {
    std::string message;
    std::string prompt;
};

class FilePanels {
public:
    virtual ~FilePanels() = default;
    // Audio files chosen in an open panel; empty when it was cancelled.
    virtual std::vector<std::string> openAudio(const OpenPanel& panel) = 0;
    // The session package chosen in a save panel; none when it was cancelled.
    virtual std::optional<std::string> saveSession(const SavePanel& panel) = 0;
    // The session chosen in an open panel (a ".velmar" folder is chosen, not browsed into);
    // none when it was cancelled.
    virtual std::optional<std::string> openSession(const OpenPanel& panel) = 0;
    // Where an export goes; none when the panel was cancelled.
    virtual std::optional<std::string> saveExport(const ExportSavePanel& panel) = 0;
    // The folder chosen; none when the panel was cancelled.
    virtual std::optional<std::string> chooseFolder(const FolderPanel& panel) = 0;
    // One WAV file chosen for the headphone room import; none when the panel was cancelled.
    virtual std::optional<std::string> openRoomResponse(const OpenPanel& panel) = 0;
    // One plain-text file chosen for the headphone profile import; none when cancelled.
    virtual std::optional<std::string> openHeadphoneProfile(const OpenPanel& panel) = 0;
};

// The file-name patterns of the audio panels: the common audio types, WAV, AIFF, MP3 and MPEG-4
// audio.
const std::vector<std::string>& audioFilePatterns();

}  // namespace velmar::shell
