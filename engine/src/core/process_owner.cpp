#include "core/process_owner.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>

namespace velmar {
namespace {

std::optional<std::uint64_t> owner_whole_number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

bool owner_id_is_free(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::optional<std::uint64_t> process_start_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    // The command name (field 2) is in parentheses and may hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(line).substr(close + 1);
    // Fields 3 (the state) to 22.
    for (int field = 3; field <= 22; ++field) {
        const std::size_t first = rest.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(first);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view value = rest.substr(0, end);
        if (field == 3 && (value == "Z" || value == "X")) return std::nullopt;
        if (field == 22) return owner_whole_number(value);
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

const std::string& own_owner_tag() {
    static const std::string tag = [] {
        const pid_t pid = ::getpid();
        return owner_tag(ProcessOwner{pid, process_start_ticks(pid).value_or(0)});
    }();
    return tag;
}

std::string owner_tag(const ProcessOwner& owner) {
    return std::to_string(owner.pid) + "-" + std::to_string(owner.start_ticks);
}

std::optional<ProcessOwner> parse_owner_tag(std::string_view text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> pid = owner_whole_number(text.substr(0, dash));
    const std::optional<std::uint64_t> start = owner_whole_number(text.substr(dash + 1));
    if (!pid || !start || *pid == 0 || *pid > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    return ProcessOwner{static_cast<pid_t>(*pid), *start};
}

bool owner_has_ended(const ProcessOwner& owner) {
    if (owner.start_ticks == 0) return owner_id_is_free(owner.pid);
    const std::optional<std::uint64_t> running = process_start_ticks(owner.pid);
    if (running) return *running != owner.start_ticks;
    // No such process, or /proc does not tell: gone only when the id is free.
    return owner_id_is_free(owner.pid);
}

}  // namespace velmar
