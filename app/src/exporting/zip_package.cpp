#include "exporting/zip_package.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>

#include "bridge/audio_decode.h"
#include "exporting/export_error.h"
#include "exporting/export_placement.h"

namespace velmar::exporting {

namespace {

// libzip asks during zip_close whether to go on; non-zero stops the write.
int zipPackageCancelled(zip_t*, void* state) {
    return static_cast<const std::stop_token*>(state)->stop_requested() ? 1 : 0;
}

std::string zipPackageText(const char* text) {
    return text != nullptr && *text != '\0' ? std::string(text) : std::string(ZIP_PACKAGE_FAILED);
}

// An open archive discarded (its partial output removed) unless it was closed.
struct ZipPackageArchive {
    zip_t* archive = nullptr;
    ~ZipPackageArchive() {
        if (archive != nullptr) zip_discard(archive);
    }
    [[noreturn]] void fail() const { throw ExportError(1, zipPackageText(zip_strerror(archive))); }
};

// The work file, removed on every way out unless it was handed on.
struct ZipPackageWorkFile {
    std::string path;
    ~ZipPackageWorkFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

void zipPackageThrowIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw bridge::OperationCancelled();
}

}  // namespace

StagedZipPackage::StagedZipPackage(const std::string& destination) : target_(destination) {}

StagedZipPackage::~StagedZipPackage() {
    if (!staging_.empty()) ::unlink(staging_.c_str());
}

void StagedZipPackage::place() {
    const std::string finished = staging_;
    staging_.clear();  // finalizeExportFile removes it on failure
    finalizeExportFile(finished, target_.path());
    target_.keep();
}

std::unique_ptr<StagedZipPackage> packZipBeside(const std::string& sourceFolder,
                                                const std::vector<std::string>& fileNames,
                                                const std::string& destination, std::stop_token stop) {
    zipPackageThrowIfCancelled(stop);
    const std::filesystem::path folder = std::filesystem::path(sourceFolder).lexically_normal();
    const std::string top = (folder.has_filename() ? folder : folder.parent_path()).filename().string();

    auto staged = std::make_unique<StagedZipPackage>(destination);
    const ExportDestination& target = staged->target_;
    ZipPackageWorkFile staging{target.workPath(STAGING_FILE_PREFIX, "zip")};
    ::unlink(staging.path.c_str());

    int openError = 0;
    ZipPackageArchive zip{zip_open(staging.path.c_str(), ZIP_CREATE | ZIP_EXCL, &openError)};
    if (zip.archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const std::string text = zipPackageText(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ExportError(1, text);
    }
    if (zip_dir_add(zip.archive, top.c_str(), ZIP_FL_ENC_UTF_8) < 0) zip.fail();
    for (const std::string& name : fileNames) {
        zipPackageThrowIfCancelled(stop);
        const std::string path = (folder / name).string();
        zip_source_t* source = zip_source_file(zip.archive, path.c_str(), 0, -1);
        if (source == nullptr) zip.fail();
        const std::string entry = top + "/" + name;
        const zip_int64_t index = zip_file_add(zip.archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            zip.fail();
        }
        if (zip_set_file_compression(zip.archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0) zip.fail();
    }
    zipPackageThrowIfCancelled(stop);
    zip_register_cancel_callback_with_state(zip.archive, zipPackageCancelled, nullptr, &stop);
    if (zip_close(zip.archive) < 0) {
        zipPackageThrowIfCancelled(stop);
        // libzip writes its own work file beside the archive and says "Write error: …".
        if (programRanOutOfSpace(target.folder(), zipPackageText(zip_strerror(zip.archive)), true)) {
            throw diskFullError(target.folder());
        }
        zip.fail();
    }
    zip.archive = nullptr;
    zipPackageThrowIfCancelled(stop);
    // The data reaches the disk now, so the placement's own sync finds little left to write.
    const int written = ::open(staging.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (written >= 0) {
        ::fsync(written);
        ::close(written);
    }
    staged->staging_ = staging.path;
    staging.path.clear();
    return staged;
}

void zipFolderAtomically(const std::string& sourceFolder, const std::vector<std::string>& fileNames,
                         const std::string& destination, std::stop_token stop) {
    packZipBeside(sourceFolder, fileNames, destination, stop)->place();
}

}  // namespace velmar::exporting
