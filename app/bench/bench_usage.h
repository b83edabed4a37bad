// What every bench of the application does with its arguments before it starts work: --help (or
// -h) prints its usage on standard output and ends it; a numeric argument is taken only when the
// whole text is a finite number, so a misspelt flag is refused with the usage instead of being
// read as 0 and run.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmar::bench {

inline bool printUsageIfAsked(int argc, char** argv, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

// The number `text` spells, or nothing: prints the usage to standard error then.
inline bool numberArgument(const char* text, const char* usage, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    if (end != text && *end == '\0' && std::isfinite(value)) return true;
    std::fprintf(stderr, "'%s' is not a number\n", text);
    std::fputs(usage, stderr);
    return false;
}

}  // namespace velmar::bench
