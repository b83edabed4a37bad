#pragma once
// Where files dropped on the main window go: sorted by file name the way a file manager lists
// them, then one session package opens as a session, one other file as a song, and several files
// as a stem session of the ones that are not session packages (after the user agreed to close the
// current session). Pure: the shell carries the route out.
#include <string>
#include <string_view>
#include <vector>

namespace velmar::ui::main {

struct DropRoute {
    enum class Kind { nothing, session, song, stems };
    Kind kind = Kind::nothing;
    // The files to open, in order: the session or song alone, or the stems.
    std::vector<std::string> files;
    // Several files were dropped: the current session must be confirmed closed first, even when
    // nothing is left to open.
    bool asksToCloseFirst = false;
};

// True when `a`'s name goes before `b`'s: runs of digits compare by value, letters without case.
bool dropNameLess(std::string_view a, std::string_view b);
// `paths` sorted stably by their last path component (dropNameLess).
std::vector<std::string> sortDroppedFiles(std::vector<std::string> paths);
// Whether `path` names a session package (extension "velmar" in any case).
bool isDroppedSession(std::string_view path);
DropRoute routeDroppedFiles(std::vector<std::string> paths);

}  // namespace velmar::ui::main
