#include "ui/main/drop_route.h"

#include <algorithm>
#include <cctype>

namespace velmar::ui::main {

namespace {

std::string_view dropRouteFileName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool dropRouteDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool dropNameLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (dropRouteDigit(a[i]) && dropRouteDigit(b[j])) {
            // Compare the numbers' values: leading zeros aside, the longer run is larger.
            size_t endA = i;
            while (endA < a.size() && dropRouteDigit(a[endA])) ++endA;
            size_t endB = j;
            while (endB < b.size() && dropRouteDigit(b[endB])) ++endB;
            size_t startA = i;
            while (startA + 1 < endA && a[startA] == '0') ++startA;
            size_t startB = j;
            while (startB + 1 < endB && b[startB] == '0') ++startB;
            const std::string_view numberA = a.substr(startA, endA - startA);
            const std::string_view numberB = b.substr(startB, endB - startB);
            if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
            if (numberA != numberB) return numberA < numberB;
            i = endA;
            j = endB;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j);
}

std::vector<std::string> sortDroppedFiles(std::vector<std::string> paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return dropNameLess(dropRouteFileName(a), dropRouteFileName(b));
    });
    return paths;
}

bool isDroppedSession(std::string_view path) {
    const std::string_view name = dropRouteFileName(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    if (extension.size() != 6) return false;
    for (size_t k = 0; k < 6; ++k) {
        if (std::tolower(static_cast<unsigned char>(extension[k])) != "velmar"[k]) return false;
    }
    return true;
}

DropRoute routeDroppedFiles(std::vector<std::string> paths) {
    DropRoute route;
    paths = sortDroppedFiles(std::move(paths));
    if (paths.empty()) return route;
    if (paths.size() == 1) {
        route.kind = isDroppedSession(paths.front()) ? DropRoute::Kind::session : DropRoute::Kind::song;
        route.files = std::move(paths);
        return route;
    }
    route.asksToCloseFirst = true;
    for (std::string& path : paths) {
        if (!isDroppedSession(path)) route.files.push_back(std::move(path));
    }
    route.kind = route.files.empty() ? DropRoute::Kind::nothing : DropRoute::Kind::stems;
    return route;
}

}  // namespace velmar::ui::main
