#pragma once
// Shared pieces of the fuzz targets: a scratch file per process and the rule that an input may
// fail only with the engine's own failure type (anything else escapes and is reported).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/engine_error.h"

namespace velmar::fuzz {

// A folder of this process's own under TMPDIR (or /tmp), made on first use.
inline const std::string& scratch_folder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmar-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
        return pattern;
    }();
    return folder;
}

// Writes `bytes` to `name` in the scratch folder (replacing it) and returns its path.
inline std::string scratch_file(const std::string& name, std::string_view bytes) {
    const std::string path = scratch_folder() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
    return path;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Runs `step`; an EngineError is a proper refusal of the input and ends the step quietly.
template <typename Step>
void refusal_allowed(Step&& step) {
    try {
        step();
    } catch (const EngineError&) {
    }
}

// A property the target checks; a failure aborts so libFuzzer keeps the input.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

}  // namespace velmar::fuzz
