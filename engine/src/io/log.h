#pragma once
// The engine log: values joined by single blanks, a newline, written to standard error
// and flushed at once. Standard output carries only the result document.
#include <sstream>
#include <string>

namespace velmar::io {

void log_line(const std::string& line);

template <class... Values>
void log(const Values&... values) {
    std::ostringstream out;
    bool first = true;
    ((out << (first ? "" : " ") << values, first = false), ...);
    log_line(out.str());
}

}  // namespace velmar::io
