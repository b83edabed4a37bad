#include "document/recovery/session_recovery_store.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include "model/documents/secure_file_read.h"
#include "model/documents/session_files.h"
#include "model/documents/session_package.h"

namespace velmar::document {
namespace {

std::string recoveryErrorText(SessionRecoveryError::Kind kind) {
    switch (kind) {
    case SessionRecoveryError::Kind::readNoPermission:
        return "The recovery checkpoint couldn\u2019t be opened because you don\u2019t have permission to view it.";
    case SessionRecoveryError::Kind::readCorruptFile:
        return "The recovery checkpoint couldn\u2019t be opened because it isn\u2019t in the correct format.";
    case SessionRecoveryError::Kind::writeNoPermission:
        return "The recovery checkpoint couldn\u2019t be saved because you don\u2019t have permission.";
    }
    return {};
}

std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// The folder as a comparable path: "." and ".." resolved in the text, no trailing slash.
std::string standardized(const std::string& path) {
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Creates `path` and any missing folder above it, each owner-only; an existing folder is kept.
void makeFolders(const std::string& path) {
    if (path.empty() || path == "/") return;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return;
        throw std::system_error(ENOTDIR, std::generic_category(), "The recovery folder " + path + " is not a folder");
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), "The recovery folder " + path + " could not be made");
    }
}

// A folder that is really there: a directory and not a symbolic link.
bool isPlainFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

SessionRecoveryError::SessionRecoveryError(Kind kind) : SessionRecoveryError(kind, recoveryErrorText(kind)) {}

SessionRecoveryStore SessionRecoveryStore::applicationStore() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return SessionRecoveryStore((base + QStringLiteral("/Velmar/SessionRecovery")).toStdString());
}

int SessionRecoveryStore::characterCount(const std::string& text) {
    int count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string SessionRecoveryStore::firstCharacters(const std::string& text, int count) {
    int seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    return text;
}

bool SessionRecoveryStore::describes(const model::SessionRecoveryRecord& record, const model::Uuid& id) {
    const int length = characterCount(model::recoveryNameBytes(record.name));
    return record.id == id && length >= 1 && length <= NAME_LIMIT;
}

std::shared_ptr<const model::SessionRecoveryLease> SessionRecoveryStore::acquire(const model::Uuid& id,
                                                                                 bool create) const {
    if (create) makeFolders(root_);
    // Only the root itself is checked for a link: a home reached through a link is common.
    if (!isPlainFolder(root_)) throw SessionRecoveryError(SessionRecoveryError::Kind::readNoPermission);
    const std::string folder = folderOf(id);
    if (create && ::mkdir(folder.c_str(), 0700) != 0) {
        throw std::system_error(errno, std::generic_category(), "The recovery copy " + folder + " could not be made");
    }
    if (!isPlainFolder(folder)) return nullptr;
    const std::string lock = folder + "/" + LOCK_NAME;
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) throw SessionRecoveryError(SessionRecoveryError::Kind::readNoPermission);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<const model::SessionRecoveryLease>(folder, fd);
}

std::optional<model::SessionRecoveryCandidate> SessionRecoveryStore::claim(const model::Uuid& id) const {
    auto lease = acquire(id, false);
    if (!lease) return std::nullopt;
    // Every early exit below drops `lease`, so a failed claim leaves the copy unlocked.
    const std::string package = lease->directory() + "/" + PACKAGE_NAME;
    const QByteArray bytes = model::SecureFileRead::read(model::SessionPackage::RECOVERY_NAME, package, RECORD_LIMIT);
    const auto record = model::decode<model::SessionRecoveryRecord>(bytes.toStdString());
    if (!describes(record, id)) throw SessionRecoveryError(SessionRecoveryError::Kind::readCorruptFile);
    try {
        model::SecureFileRead::read(model::SessionPackage::DOCUMENT_NAME, package, model::SessionPackage::DOCUMENT_LIMIT);
    } catch (const model::SecureFileRead::Error& error) {
        throw model::SessionLoadError(error.failure() == model::SecureFileRead::Failure::tooLarge
                                          ? model::SessionLoadError::Kind::documentTooLarge
                                          : model::SessionLoadError::Kind::unsafeDocument);
    }
    return model::SessionRecoveryCandidate{record, package, std::move(lease)};
}

std::vector<model::Uuid> SessionRecoveryStore::entries() const {
    std::vector<model::Uuid> ids;
    DIR* dir = ::opendir(root_.c_str());
    if (!dir) return ids;
    while (const dirent* entry = ::readdir(dir)) {
        // Only the exact 36-character form names a copy.
        if (const auto id = model::Uuid::parse(entry->d_name)) ids.push_back(*id);
    }
    ::closedir(dir);
    return ids;
}

std::vector<model::SessionRecoveryRecord> SessionRecoveryStore::available() const {
    std::vector<model::SessionRecoveryRecord> kept;
    for (const model::Uuid& id : entries()) {
        std::optional<model::SessionRecoveryCandidate> candidate;
        try {
            candidate = claim(id);
        } catch (...) {
            continue;
        }
        if (!candidate) continue;
        const model::SessionRecoveryRecord record = candidate->record;
        candidate.reset();  // the lease goes before the next copy is looked at
        bool placed = false;
        for (model::SessionRecoveryRecord& other : kept) {
            if (other.documentID != record.documentID) continue;
            if (other.savedAt.secondsSinceReferenceDate < record.savedAt.secondsSinceReferenceDate) other = record;
            placed = true;
            break;
        }
        if (!placed) kept.push_back(record);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.savedAt.secondsSinceReferenceDate > b.savedAt.secondsSinceReferenceDate;
    });
    return kept;
}

void SessionRecoveryStore::remove(const model::SessionRecoveryLease& lease) const {
    const std::string folder = standardized(lease.directory());
    const std::string parent = standardized(std::filesystem::path(folder).parent_path().string());
    if (parent != standardized(root_) || !model::Uuid::parse(lastComponent(folder))) {
        throw SessionRecoveryError(SessionRecoveryError::Kind::writeNoPermission);
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return;
    std::error_code error;
    // Links inside are removed as links, never followed.
    std::filesystem::remove_all(folder, error);
    if (error) throw std::system_error(error, "The recovery copy " + folder + " could not be deleted");
}

void SessionRecoveryStore::removeUnusedCopies(const model::Uuid& documentID,
                                              const std::optional<model::Uuid>& preserving) const {
    for (const model::Uuid& id : entries()) {
        if (preserving && id == *preserving) continue;
        try {
            const auto candidate = claim(id);
            if (candidate && candidate->record.documentID == documentID) remove(*candidate->lease);
        } catch (...) {
            // An unreadable or vanished copy is left as it is.
        }
    }
}

}  // namespace velmar::document
