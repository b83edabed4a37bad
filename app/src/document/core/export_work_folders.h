#pragma once
// The folders that exports put hidden work files in, listed among the user's data.
//
// An export builds each deliverable as a hidden "._velmar_<kind>_<pid>-<start>_<UUID>…" work file
// beside its destination (exporting/export_placement.h). A copy killed mid-export (SIGKILL, a
// crash, a power cut) leaves those, full size, in the user's own folder, where the temporary-folder
// purge never looks; the next export into that folder would remove them, but that may never come.
// So an export first adds its folder to this list, and the next start of any copy cleans every
// listed folder: the work files whose owner has ended go, and a folder that then holds none
// leaves the list. A running owner's files (another copy exporting) are never touched.
//
// The list is a file of absolute paths, each ended by a NUL byte (a path may hold any byte but
// that one), replaced whole through a new file and one rename, and read and written only under
// an advisory lock on "<list>.lock", so copies that record and purge at once lose no folder.
#include <cstddef>
#include <string>
#include <vector>

namespace velmar::document {

// The folders kept at most; a longer list loses its oldest entries.
inline constexpr std::size_t EXPORT_WORK_FOLDERS_LIMIT = 256;
// A list file larger than this is not read (it is none of ours).
inline constexpr long long EXPORT_WORK_FOLDERS_FILE_LIMIT_BYTES = 1LL << 20;

// The user's list: "<generic data location>/Velmar/ExportWorkFolders".
std::string exportWorkFoldersFile();

// The folders in `listFile`, oldest first; none when it is missing, unreadable or too large.
// Entries that are not absolute paths are skipped.
std::vector<std::string> exportWorkFolders(const std::string& listFile);

// Adds `folder` (made absolute) to `listFile` unless it is listed, creating the list's folders
// (0700) when missing; call before the first work file is made there. Returns false when the
// list could not be written: the export goes on, and the next export into the folder still
// cleans it.
bool recordExportWorkFolder(const std::string& listFile, const std::string& folder);

// Removes, in every folder of `listFile`, this user's work files whose owner has ended
// (exporting::removeLeftWorkFiles) and drops the folders that hold no work file any more (or are
// gone). Holds the list's lock throughout. Failures are ignored. Main thread, at start.
void purgeExportWorkFolders(const std::string& listFile);

}  // namespace velmar::document
