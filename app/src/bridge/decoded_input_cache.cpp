#include "bridge/decoded_input_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <QByteArray>
#include <QString>

#include "bridge/audio_decode.h"
#include "bridge/input_file_check.h"
#include "model/records/value_types.h"

namespace velmar::bridge {
namespace {

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

bool isValidUtf8(const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A link in the private folder, named in plain ASCII, to `input`: the engine reads the song
// through it and its documents (which are JSON, so UTF-8) can name the file they read.
std::string linkTo(const std::string& input, const std::string& folder, const std::string& extension) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string link = folder + "/velmar_input_" + model::Uuid::random().text() + "." + extension;
        if (::symlink(input.c_str(), link.c_str()) == 0) return link;
        if (errno != EEXIST) break;
    }
    throw std::system_error(errno, std::generic_category(), "Could not prepare the song for the engine");
}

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
    // Every engine job reads its input through here: the engine and the decoder are never
    // handed a FIFO, a device or a folder, which would hold them (and the job) for ever.
    refuseSpecialFile(input);
    const bool native = nativeExtensions.count(lowerCaseExtension(input)) != 0;
    // A name that is not UTF-8 cannot travel in the engine's JSON: it is read through a link.
    if (native && isValidUtf8(input)) return input;
    {
        std::lock_guard guard(lock_);
        const auto entry = map_.find(input);
        if (entry != map_.end() && fileExists(entry->second)) {
            touchLocked(input);
            return entry->second;
        }
    }

    std::string decoded = native ? linkTo(input, folder_.path(), lowerCaseExtension(input))
                                 : AudioDecode::decodeToWAV(input, folder_, stop);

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
