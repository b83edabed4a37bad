#pragma once
// Where the outside encoder programs are.
//
// Programs are found only in fixed places, never through the current folder, and lame never
// through PATH: a program planted in a folder of PATH must not receive the user's audio.
#include <optional>
#include <string>
#include <vector>

namespace velmar::exporting {

// The name of a lame program shipped beside the application's own program.
inline constexpr const char* BUNDLED_LAME_NAME = "VelmarLAME";
// The system's lame programs, in the order they are tried after the bundled one.
inline const std::vector<std::string> SYSTEM_LAME_PATHS = {"/usr/local/bin/lame", "/usr/bin/lame"};

// The lame program to run: the first that is an executable regular file of VelmarLAME in the
// folder of the running program (/proc/self/exe), /usr/local/bin/lame and /usr/bin/lame.
// None when there is none. Does not throw.
std::optional<std::string> lameExecutableURL();

// The same search with the program's folder and the system paths given (tests).
std::optional<std::string> lameExecutableURL(const std::string& programFolder,
                                             const std::vector<std::string>& systemPaths);

// The encoder programs one export uses; a missing one fails its encoder with code 127 before
// anything is started.
struct ExportTools {
    std::optional<std::string> lame;    // MP3
    std::optional<std::string> ffmpeg;  // AAC and its tags

    // lameExecutableURL(), and ffmpeg found as the decoder of the engine bridge finds it.
    static ExportTools installed();
};

}  // namespace velmar::exporting
