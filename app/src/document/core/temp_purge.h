#pragma once
// Removal of the application's leftover temporary files, and the check for another running copy
// of the application whose files those might be.
#include <string>
#include <vector>

namespace velmar::document {

// Removes the entries of `folder` whose names begin with "velmar_" or "._velmar_" (files, links,
// whole folders), except those named by `keeping`; returns at once when `anotherInstanceIsRunning`.
// Entries are examined without following links: a link is removed as a link and its target stays;
// a folder is removed without following the links inside it. A kept path is compared with its
// links resolved, so a file named through a linked folder is still recognised. An unlistable
// folder or an entry that cannot be removed is skipped silently. Main thread.
void purgeTempArtifacts(const std::string& folder, const std::vector<std::string>& keeping,
                        bool anotherInstanceIsRunning);

// Whether another process of this user runs the same program file as this process (same device
// and inode as /proc/self/exe) under a different process id. Read afresh on every call.
bool anotherVelmarInstanceIsRunning();

}  // namespace velmar::document
