#include "io/log.h"

#include <cstdio>

namespace velmar::io {

void log_line(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace velmar::io
