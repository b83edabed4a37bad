#pragma once
// Preparing the stem EQ of a stereo song: the song is copied into a fresh folder, an outside
// separation runtime (its own interpreter, model and helper script, none of them part of the
// application) estimates the four targets there, and what it leaves is checked before it is
// trusted: the report's order and sum error, every file's real location, length, rate and
// channels. Nothing the runtime writes reaches a shell.
#include <optional>
#include <string>

#include "bridge/child_process.h"
#include "bridge/render_process_handle.h"
#include "model/source/stem.h"

namespace velmar::bridge {

// Where the separation runtime lives; found at the moment of use. Tests pass their own.
struct StemEqRuntimeLocator {
    // The interpreter, when it is an executable file and the model checkpoint exists.
    std::optional<std::string> runtime;
    // The helper script the interpreter runs, when it is installed.
    std::optional<std::string> helper;
    // The home folder whose ".cache/torch" the runtime keeps its model in.
    std::string home;

    // The interpreter "Velmar/separation-prototype-venv/bin/python" in `cacheFolder`, counted
    // only beside the checkpoint ".cache/torch/hub/checkpoints/955717e8-8726e21a.th" of `home`;
    // the helper "StemEQ/stem_eq_prepare.py" in the first of `resourceFolders` that has it.
    static StemEqRuntimeLocator find(const std::string& home, const std::string& cacheFolder,
                                     const std::vector<std::string>& resourceFolders);
    // The installed places: $HOME, the user cache folder, then "share/velmar" beside the
    // program and "/usr/share/velmar".
    static StemEqRuntimeLocator installed();
};

// The user cache folder ($XDG_CACHE_HOME when absolute, else $HOME/.cache).
std::string userCacheFolder();
// A new preparation folder's path: "Velmar/StemEQ/<UUID>" in the user cache folder.
std::string newStereoStemEQPreparationFolder();
// The folder that holds every preparation.
std::string stereoStemEQPreparationsFolder();
// Removes every entry of `folder` named by a UUID: preparations left by an earlier run (a session
// keeps its own copies of the targets). A link is removed itself, never followed; other
// entries stay. Only while no other copy of the program runs: its preparations may be live.
void removeLeftoverStereoStemEQPreparations(const std::string& folder);

namespace StereoStemEQPreparation {

// The child the runtime runs as (output and error to `logFd`).
ChildProcessSpec command(const StemEqRuntimeLocator& locator, const std::string& directory, int logFd,
                         const Environment& environment);

// Copies `source` into `directory`, runs the runtime on it and returns the validated state.
// Blocks until the runtime ends; cancellable through `handle`. Throws model::StereoStemEQError
// or the system's error; the caller removes `directory` on failure.
model::StereoStemEQState prepare(const std::string& source, const std::string& directory, RenderProcessHandle& handle,
                                 const StemEqRuntimeLocator& locator);

}  // namespace StereoStemEQPreparation

// Thrown when the handle was cancelled before the runtime started.
struct StereoStemEQCancelled : std::runtime_error {
    StereoStemEQCancelled() : std::runtime_error("cancelled") {}
};

}  // namespace velmar::bridge
