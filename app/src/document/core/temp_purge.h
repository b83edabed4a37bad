#pragma once
// Removal of the application's leftover temporary files, and the check for another running copy
// of the application.
//
// Each running copy keeps its temporary files in a folder of its own inside the user's private
// temporary folder (bridge::PrivateTempFolder::forThisInstance(), "instance-<pid>-<start>"), so a
// purge can tell whose files it sees: another copy's folder goes only once that copy has ended,
// whatever build or program file either of them runs, and this copy's own folder is emptied of
// the files of the document it closes.
#include <optional>
#include <string>
#include <vector>

namespace velmar::document {

// The two folders a purge cleans.
struct TempPurgeFolders {
    // The user's private temporary folder: the folders of copies that have ended, and what
    // older builds and engines left directly in it. Empty: none.
    std::string user;
    // This copy's own folder: its files of the closed document. Empty: none.
    std::string own;
};

// The folders for a model whose renders go to `renderFolder`: when that is this copy's own
// folder, {its parent, it}; else (a test's folder) {none, it}. With `purgeFolder` (a stand-in
// for the user's folder, tests): {purgeFolder, purgeFolder/<this copy's folder name>}.
TempPurgeFolders tempPurgeFolders(const std::optional<std::string>& purgeFolder, const std::string& renderFolder);

// Removes, without following links (a link goes as a link, its target stays; a folder goes
// without following the links inside it):
// - in `folders.own`: the entries whose names begin with "velmar_" or "._velmar_";
// - in `folders.user`: this user's "instance-<pid>-<start>" folders whose copy has ended (no
//   process of that id and start time runs; the own one never); the engine's temporaries of
//   the form "velmar_<pid>-<start>_<random>…" whose engine has ended; and, unless
//   `anotherInstanceIsRunning`, the other "velmar_" and "._velmar_" entries, which older builds
//   left there without saying whose they are.
// Entries named by `keeping` stay; a kept path is compared with its links resolved, so a file
// named through a linked folder is still recognised. An unlistable folder or an entry that
// cannot be removed is skipped silently. Main thread.
void purgeTempArtifacts(const TempPurgeFolders& folders, const std::vector<std::string>& keeping,
                        bool anotherInstanceIsRunning);

// The processes of this user that run the same program file as this process (same device and
// inode as /proc/self/exe) under a different process id, in no particular order. Read afresh on
// every call.
std::vector<int> otherVelmarInstances();

// Whether otherVelmarInstances() names any process (stops at the first one found).
bool anotherVelmarInstanceIsRunning();

}  // namespace velmar::document
