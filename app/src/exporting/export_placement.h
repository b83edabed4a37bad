#pragma once
// Putting a finished export file in place.
//
// Every deliverable is made as a hidden work file in the destination's own folder and reaches
// its name only by one rename(2), so a file already standing under that name stays whole
// until the new one is complete and synced; a reader never sees a half-written file. On
// every failure the work files of the attempt are removed and the destination is left as it
// was: nothing partial stays behind, and folders created for the export go again when they
// are still empty.
//
// Only a regular file (or a symbolic link, which is replaced as a name; whatever it led to is
// untouched) may stand at the destination. A folder, FIFO, device or socket there is refused
// before anything is created, and never opened.
//
// Work files are created new (O_CREAT|O_EXCL|O_NOFOLLOW) with mode 0666 less the umask, so a
// delivered file has the permissions of any file the user saves, not the private 0600 of the
// render it was made from.
//
// Work names carry their owner, "._velmar_<kind>_<pid>-<start>_<UUID>…" (this process's id and
// start time, see core/process_owner.h). A copy of the program killed mid-export (SIGKILL, a
// crash, a power cut before the rename) cannot remove its work files; the next export into the
// same folder, by any copy, removes those whose owner has ended, as the engine does with its own,
// and so does the application's next start in the folders its exports listed.
//
// Failures (all synchronous, from the calling thread):
//   ExportError code 1 "<name> is not a regular file. Nothing was written."
//   ExportError code 1 "Not enough disk space in <folder>. Nothing was written." (ENOSPC, EDQUOT)
//   ExportError code 1 "<folder> cannot be written to. Nothing was written." (EROFS, EACCES, EPERM)
//   std::system_error with the operating system's error for anything else.
// <name> is the destination's file name, <folder> the absolute path of its folder.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "exporting/export_error.h"

namespace velmar::exporting {

// Hidden work-file names: prefix + this process's owner tag + "_" + a fresh upper-case UUID +
// "." + extension.
inline constexpr std::string_view STAGING_FILE_PREFIX = "._velmar_export_";
inline constexpr std::string_view AAC_RAW_FILE_PREFIX = "._velmar_aac_";

// The destination of one export, made ready to receive work files: the path made absolute,
// its folder created with any missing parents, the destination checked (see above), and the
// work files of ended owners removed from the folder (removeLeftWorkFiles).
// Unless keep() is called, the folders this object created are removed again when it goes,
// as far as they are empty.
class ExportDestination {
public:
    explicit ExportDestination(const std::string& destination);
    ~ExportDestination();
    ExportDestination(const ExportDestination&) = delete;
    ExportDestination& operator=(const ExportDestination&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    const std::string& name() const { return name_; }

    // A fresh work-file path in the folder: prefix + owner tag + "_" + UUID + "." + extension.
    std::string workPath(std::string_view prefix, std::string_view extension) const;

    // Throws the refusal when something other than a regular file or a link stands at the path.
    void checkReplaceable() const;
    // Throws the ExportError for a failed file operation in the folder (disk full, read-only)
    // or a std::system_error naming `path` for any other error.
    [[noreturn]] void throwFileError(int error, const std::string& path) const;

    // The export succeeded: the created folders stay.
    void keep() noexcept { createdFolders_.clear(); }

private:
    void removeCreatedFolders() noexcept;

    std::string path_;
    std::string folder_;
    std::string name_;
    std::vector<std::string> createdFolders_;  // outermost first
};

// A hidden work file beside the destination, created new and empty, open for reading and
// writing (libsndfile reads back what it wrote to finish a header). It is
// removed when the object goes unless placed() was called after it reached its destination.
class ExportWorkFile {
public:
    // Removes a leftover of the same name (ignoring failure), then creates the file.
    ExportWorkFile(const ExportDestination& destination, std::string_view prefix, std::string_view extension);
    ~ExportWorkFile();
    ExportWorkFile(const ExportWorkFile&) = delete;
    ExportWorkFile& operator=(const ExportWorkFile&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Closes the descriptor; a close that reports a lost write throws as a failed write.
    void close();
    // Writes all bytes through the export file calls; throws as a failed write.
    void write(const char* data, std::size_t size);
    void placed() noexcept { path_.clear(); }

private:
    const ExportDestination& destination_;
    std::string path_;
    int fd_ = -1;
};

// The error of a full disk in `folder` (absolute): ExportError code 1 "Not enough disk space in
// <folder>. Nothing was written."
ExportError diskFullError(const std::string& folder);

// Whether a program that wrote into `folder` (an encoder, the engine) ran out of disk space:
// its words name a full disk or quota ("No space left on device", "Disk quota exceeded", in
// any case), or it failed while the folder's file system has less than FULL_DISK_MARGIN_BYTES
// left for this user (lame says no more than "Error writing mp3 output"; ffmpeg may even end
// with status 0 after its last write failed). An unreadable file system counts as not full.
inline constexpr unsigned long long FULL_DISK_MARGIN_BYTES = 1ull << 20;
bool programRanOutOfSpace(const std::string& folder, std::string_view programText, bool programFailed);

// Removes the entries of `folder` named "._velmar_<kind>_<pid>-<start>_…" (<kind> lower-case
// letters) whose owner has ended and that belong to this user: files as names, work folders
// with what is in them (never following a link). Names without an owner (older builds) and
// those of running owners stay. Best effort: nothing here fails an export. Returns whether
// entries of that form are still there (a running owner's, another user's, one that could not be
// removed); false too when the folder cannot be read.
bool removeLeftWorkFiles(const std::string& folder);

// A folder of parts of something still being made (the all-formats export's package folder,
// private to this process and removed when its export ends): while an object of this class
// lives, placeExportFile syncs neither the files it puts in place in the folder, or in any
// folder below it, nor their folders. A part that a crash loses goes with its package, which
// never reached the user; what leaves the folder (the ZIP) is synced where it lands. Any
// number may live at once, on any thread; `folder` is made absolute and normalised (a "."
// step or a trailing slash names the same folder), and a sibling whose name merely starts
// with it is not inside it.
class UnsyncedWorkFolder {
public:
    explicit UnsyncedWorkFolder(const std::string& folder);
    ~UnsyncedWorkFolder();
    UnsyncedWorkFolder(const UnsyncedWorkFolder&) = delete;
    UnsyncedWorkFolder& operator=(const UnsyncedWorkFolder&) = delete;

private:
    std::string folder_;
};

// Syncs the work file at `workPath` (not inside an UnsyncedWorkFolder), checks the destination
// again, renames the work file onto it and syncs the folder (likewise). Throws as described
// above; the work file stays on failure (its owner removes it).
void placeExportFile(const std::string& workPath, const ExportDestination& destination);

// Puts a finished staging file (made in the destination's folder) in place: the folder is
// created when missing, an existing regular file is replaced in one step. On failure the
// staging file is removed and the destination is unchanged.
void finalizeExportFile(const std::string& staging, const std::string& destination);

// Copies `source` byte for byte to a new staging file with `fileExtension` beside
// `destination`, then puts it in place. The source's own permissions are not copied.
void copyExportAtomically(const std::string& source, const std::string& destination, std::string_view fileExtension);

}  // namespace velmar::exporting
