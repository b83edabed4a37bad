#pragma once
// Inputs in formats the engine cannot read, decoded once to temporary float WAV files and
// reused by every later engine call for the same input (analysis, renders, scans, repairs).
//
// The four most recently used decoded files stay on disk; the cache owns them and deletes
// each one when it drops its entry (eviction, clear(), destruction). Keys are the input's
// path text as given: two spellings of one file are two entries.
//
// Any thread may call resolvedPath() and clear(). The lock guards only the entries: decoding
// and deleting happen outside it, so slow decodes of different inputs run in parallel and a
// hit is never held up by a decode. Two simultaneous first requests for one input may both
// decode; the later one discards its copy.
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "bridge/private_temp_folder.h"

namespace velmar::bridge {

class DecodedInputCache {
public:
    // At most this many decoded inputs are kept.
    static constexpr std::size_t CAPACITY = 4;

    // Decoded files are made in `folder`.
    explicit DecodedInputCache(PrivateTempFolder folder) : folder_(std::move(folder)) {}
    DecodedInputCache(const DecodedInputCache&) = delete;
    DecodedInputCache& operator=(const DecodedInputCache&) = delete;
    ~DecodedInputCache() { clear(); }

    // The file to give the engine for `input`: the input itself when the lower-cased extension
    // of its file name is in `nativeExtensions` (no existence test: the engine names a missing
    // file itself; but a folder, FIFO, socket or device is refused with InputFileError, as the
    // engine would wait on it for ever); a native input whose path is not UTF-8 is given as a link to it
    // in the folder, "velmar_input_<UUID>.<ext>", cached like a decoded file; else its cached decoded
    // file when that still exists; else a new decode (AudioDecode::decodeToWAV), which then
    // becomes the most recently used entry. Decode failures are passed on (AudioDecodeError,
    // OperationCancelled) and leave the cache unchanged.
    std::string resolvedPath(const std::string& input, const std::set<std::string>& nativeExtensions,
                             std::stop_token stop = {});

    // Forgets every entry and deletes every decoded file. Never fails.
    void clear();

    // The inputs held, least recently used first.
    std::vector<std::string> inputs() const;

private:
    void touchLocked(const std::string& input);
    // Removes the least recently used entries beyond CAPACITY; returns their files to delete.
    std::vector<std::string> evictIfNeededLocked();

    PrivateTempFolder folder_;
    mutable std::mutex lock_;
    std::map<std::string, std::string> map_;  // input -> decoded file
    std::vector<std::string> order_;          // least recently used first; each input once
};

// The lower-cased (ASCII) extension of the last component of `path`, without the dot; empty
// when the name has none (a leading dot alone does not start an extension).
std::string lowerCaseExtension(const std::string& path);

}  // namespace velmar::bridge
