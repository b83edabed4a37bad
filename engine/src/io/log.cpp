#include "io/log.h"

#include <cstdio>

namespace velmar::io {

void log_line(const std::string& line) {
    // Render passages log from several threads at once: the line and its newline go out under
    // one stream lock so that lines never run into each other.
    ::flockfile(stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    ::funlockfile(stderr);
}

}  // namespace velmar::io
