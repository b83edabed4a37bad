#include "document/core/temp_purge.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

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

}  // namespace

void purgeTempArtifacts(const std::string& folder, const std::vector<std::string>& keeping,
                        bool anotherInstanceIsRunning) {
    if (anotherInstanceIsRunning) return;
    const std::string root = tempPurgeRealPath(folder);
    if (root.empty()) return;
    std::set<std::string> keep;
    for (const std::string& path : keeping) {
        const std::string resolved = tempPurgeRealPath(path);
        if (!resolved.empty()) keep.insert(resolved);
    }
    TempPurgeDir dir(::opendir(root.c_str()));
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (tempPurgeIsOurs(name)) names.emplace_back(name);
    }
    dir.reset();
    for (const std::string& name : names) {
        const std::string path = root + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (keep.count(path) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);  // never follows links inside
        } else {
            ::unlink(path.c_str());  // a link goes as a link
        }
    }
}

bool anotherVelmarInstanceIsRunning() {
    struct stat self {};
    if (::stat("/proc/self/exe", &self) != 0) return false;
    const pid_t ownPid = ::getpid();
    const uid_t ownUid = ::getuid();
    TempPurgeDir proc(::opendir("/proc"));
    if (!proc) return false;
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
        if (exe.st_dev == self.st_dev && exe.st_ino == self.st_ino) return true;
    }
    return false;
}

}  // namespace velmar::document
