#pragma once
// One run of an outside encoder program (lame, ffmpeg), the same way for every encoder.
//
// The program is started from an argument vector, never through a shell, with the environment
// every child of the application gets (bridge::childEnvironment, TMPDIR the private temporary
// folder, which is also its working folder) plus the caller's extra variables. Standard input
// is /dev/null, so a program that would ask a question ends instead of waiting; standard output
// is discarded; standard error goes to an already unlinked file in the private temporary
// folder, so a program that writes more than a pipe holds never stalls and nothing is left on
// disk however the run ends. The call blocks until the program has ended: never on the GUI
// thread.
#include <string>
#include <vector>

#include "bridge/child_environment.h"
#include "bridge/render_process_handle.h"
#include "exporting/export_error.h"

namespace velmar::exporting {

struct ExportToolOutcome {
    int code = 0;               // the exit status, or 128 + the signal that ended the program
    std::string standardError;  // everything it wrote there, as bytes

    bool success() const { return code == 0; }
};

// Runs `program` (an absolute path) to its end. `registerProcess` receives the running child
// right after the start, so the export can terminate it. Throws std::system_error when the
// private temporary folder or the error file cannot be made or the program cannot be started.
ExportToolOutcome runExportTool(const std::string& program, const std::vector<std::string>& arguments,
                                const bridge::Environment& extraEnvironment = {},
                                const bridge::RegisterProcess& registerProcess = {});

// The error of a failed run: its code, and its standard-error text taken unchanged (empty
// when it wrote nothing) when that text is valid UTF-8, else `fallback`.
ExportError exportToolError(const ExportToolOutcome& outcome, const std::string& fallback);

}  // namespace velmar::exporting
