#pragma once
// Packing a folder of finished exports into one ZIP archive, put in place atomically.
//
// The archive holds a directory entry "<folder name>/" and then one entry per file, in the order
// given, under that folder. Entries are stored, not deflated: encoded audio barely shrinks and
// storing keeps the package step as fast as a copy. The archive is written by libzip in this
// process as a hidden work file "._velmar_export_<owner>_<UUID>.zip" beside the destination and reaches
// the destination only through finalizeExportFile, so an existing file there stays byte for
// byte until the new archive is complete. On every failure and on cancellation the work file
// (and libzip's own temporary file) is removed: nothing is left beside the destination.
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "exporting/export_placement.h"

namespace velmar::exporting {

inline constexpr const char* ZIP_PACKAGE_FAILED = "ZIP package creation failed.";

// Packs `fileNames` (plain names of regular files in `sourceFolder`) into a ZIP at
// `destination`. Cancellation is tested before each entry and, through libzip's cancel
// callback, while the archive is written.
// Failures:
//   bridge::OperationCancelled when `stop` was requested; nothing placed;
//   the full-disk error (diskFullError) when libzip ran out of space (programRanOutOfSpace);
//   ExportError 1 with libzip's text (else ZIP_PACKAGE_FAILED) when libzip fails otherwise;
//   the placement failures of finalizeExportFile (export_placement.h).
void zipFolderAtomically(const std::string& sourceFolder, const std::vector<std::string>& fileNames,
                         const std::string& destination, std::stop_token stop = {});

// The same archive in two steps, so that the packing can run before the moment the archive may
// appear: the complete archive as the work file beside `destination`, then its placement.
// Dropped unplaced, the work file goes, and so do the folders made for it.
class StagedZipPackage {
public:
    explicit StagedZipPackage(const std::string& destination);
    ~StagedZipPackage();
    StagedZipPackage(const StagedZipPackage&) = delete;
    StagedZipPackage& operator=(const StagedZipPackage&) = delete;

    // Puts the archive at the destination (finalizeExportFile's failures); at most once.
    void place();

private:
    friend std::unique_ptr<StagedZipPackage> packZipBeside(const std::string&, const std::vector<std::string>&,
                                                           const std::string&, std::stop_token);
    ExportDestination target_;
    std::string staging_;
};

// The first step: zipFolderAtomically's failures but the placement's.
std::unique_ptr<StagedZipPackage> packZipBeside(const std::string& sourceFolder,
                                                const std::vector<std::string>& fileNames,
                                                const std::string& destination, std::stop_token stop = {});

}  // namespace velmar::exporting
