#include "bridge/decoded_input_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "bridge/audio_decode.h"

namespace velmar::bridge {
namespace {

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace

std::string lowerCaseExtension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string DecodedInputCache::resolvedPath(const std::string& input, const std::set<std::string>& nativeExtensions,
                                            std::stop_token stop) {
    if (nativeExtensions.count(lowerCaseExtension(input)) != 0) return input;
    {
        std::lock_guard guard(lock_);
        const auto entry = map_.find(input);
        if (entry != map_.end() && fileExists(entry->second)) {
            touchLocked(input);
            return entry->second;
        }
    }

    std::string decoded = AudioDecode::decodeToWAV(input, folder_, stop);

    std::vector<std::string> evicted;
    std::string result = decoded;
    {
        std::lock_guard guard(lock_);
        const auto entry = map_.find(input);
        if (entry != map_.end() && fileExists(entry->second)) {
            // Another caller decoded the same input meanwhile: keep theirs, drop this copy.
            touchLocked(input);
            result = entry->second;
            evicted.push_back(decoded);
        } else {
            map_[input] = decoded;
            touchLocked(input);
            evicted = evictIfNeededLocked();
        }
    }
    for (const std::string& path : evicted) removeQuietly(path);
    return result;
}

void DecodedInputCache::clear() {
    std::vector<std::string> files;
    {
        std::lock_guard guard(lock_);
        for (const auto& [input, path] : map_) files.push_back(path);
        map_.clear();
        order_.clear();
    }
    for (const std::string& path : files) removeQuietly(path);
}

std::vector<std::string> DecodedInputCache::inputs() const {
    std::lock_guard guard(lock_);
    return order_;
}

void DecodedInputCache::touchLocked(const std::string& input) {
    order_.erase(std::remove(order_.begin(), order_.end(), input), order_.end());
    order_.push_back(input);
}

std::vector<std::string> DecodedInputCache::evictIfNeededLocked() {
    std::vector<std::string> files;
    while (order_.size() > CAPACITY) {
        const std::string oldest = order_.front();
        order_.erase(order_.begin());
        const auto entry = map_.find(oldest);
        if (entry != map_.end()) {
            files.push_back(entry->second);
            map_.erase(entry);
        }
    }
    return files;
}

}  // namespace velmar::bridge
