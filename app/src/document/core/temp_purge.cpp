#include "document/core/temp_purge.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "bridge/private_temp_folder.h"
#include "core/process_owner.h"

namespace velmar::document {
namespace {

std::string tempPurgeRealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

struct TempPurgeDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using TempPurgeDir = std::unique_ptr<DIR, TempPurgeDirCloser>;

bool tempPurgeIsOurs(std::string_view name) {
    return name.starts_with("velmar_") || name.starts_with("._velmar_");
}

// The names in `folder`, read before anything is removed.
std::vector<std::string> tempPurgeNames(const std::string& folder) {
    std::vector<std::string> names;
    TempPurgeDir dir(::opendir(folder.c_str()));
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

// The engine's own temporaries carry their owner: "velmar_<pid>-<start>_<random>.wav". The app's
// names never have a number pair there ("velmar_<generation>_", "velmar_repair_", ...).
std::optional<ProcessOwner> tempPurgeEngineOwner(std::string_view name) {
    constexpr std::string_view prefix = "velmar_";
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t underscore = rest.find('_');
    if (underscore == std::string_view::npos || underscore + 1 == rest.size()) return std::nullopt;
    return parse_owner_tag(rest.substr(0, underscore));
}

// Removes `path` (a folder with what is in it, never following links; anything else as a
// name) unless it is kept.
void tempPurgeRemove(const std::string& path, const std::set<std::string>& keep) {
    if (keep.count(path) != 0) return;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);  // never follows links inside
    } else {
        ::unlink(path.c_str());  // a link goes as a link
    }
}

}  // namespace

TempPurgeFolders tempPurgeFolders(const std::optional<std::string>& purgeFolder, const std::string& renderFolder) {
    const std::string ownName = bridge::PrivateTempFolder::instanceFolderName();
    if (purgeFolder) return {*purgeFolder, *purgeFolder + "/" + ownName};
    if (renderFolder.empty()) return {};
    const std::filesystem::path render(renderFolder);
    if (render.filename() == ownName) return {render.parent_path().string(), renderFolder};
    return {std::string(), renderFolder};
}

void purgeTempArtifacts(const TempPurgeFolders& folders, const std::vector<std::string>& keeping,
                        bool anotherInstanceIsRunning) {
    std::set<std::string> keep;
    for (const std::string& path : keeping) {
        const std::string resolved = tempPurgeRealPath(path);
        if (!resolved.empty()) keep.insert(resolved);
    }
    const std::string own = folders.own.empty() ? std::string() : tempPurgeRealPath(folders.own);
    if (!own.empty()) {
        for (const std::string& name : tempPurgeNames(own)) {
            if (tempPurgeIsOurs(name)) tempPurgeRemove(own + "/" + name, keep);
        }
    }
    const std::string user = folders.user.empty() ? std::string() : tempPurgeRealPath(folders.user);
    if (user.empty() || user == own) return;
    const std::string ownName = bridge::PrivateTempFolder::instanceFolderName();
    const uid_t me = ::geteuid();
    for (const std::string& name : tempPurgeNames(user)) {
        const std::string path = user + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || info.st_uid != me) continue;
        if (const auto owner = bridge::PrivateTempFolder::instanceFolderOwner(name)) {
            if (S_ISDIR(info.st_mode) && name != ownName && owner_has_ended(*owner)) tempPurgeRemove(path, keep);
            continue;
        }
        if (!tempPurgeIsOurs(name)) continue;
        if (const auto owner = tempPurgeEngineOwner(name)) {
            if (S_ISREG(info.st_mode) && owner_has_ended(*owner)) tempPurgeRemove(path, keep);
            continue;
        }
        if (!anotherInstanceIsRunning) tempPurgeRemove(path, keep);
    }
}

namespace {

// Calls `found` with each other process of this user running this program file until it
// returns false.
template <typename Found>
void forEachOtherVelmarInstance(Found found) {
    struct stat self {};
    if (::stat("/proc/self/exe", &self) != 0) return;
    const pid_t ownPid = ::getpid();
    const uid_t ownUid = ::getuid();
    TempPurgeDir proc(::opendir("/proc"));
    if (!proc) return;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string_view name = entry->d_name;
        long pid = 0;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (ec != std::errc() || end != name.data() + name.size() || pid <= 0 || pid == ownPid) continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        struct stat owner {};
        if (::stat(base.c_str(), &owner) != 0 || owner.st_uid != ownUid) continue;
        struct stat exe {};
        if (::stat((base + "/exe").c_str(), &exe) != 0) continue;
        if (exe.st_dev == self.st_dev && exe.st_ino == self.st_ino && !found(static_cast<int>(pid))) return;
    }
}

}  // namespace

std::vector<int> otherVelmarInstances() {
    std::vector<int> pids;
    forEachOtherVelmarInstance([&pids](int pid) {
        pids.push_back(pid);
        return true;
    });
    return pids;
}

bool anotherVelmarInstanceIsRunning() {
    bool any = false;
    forEachOtherVelmarInstance([&any](int) {
        any = true;
        return false;
    });
    return any;
}

}  // namespace velmar::document
