#pragma once
// Naming a running process so that the name outlives a reused process id: its id and the time
// it started, in clock ticks after boot (field 22 of /proc/<pid>/stat). Files and folders
// that carry such a tag in their names belong to that process; once no process of that id and
// start time runs, they are left over (their owner ended without cleaning up, as after
// SIGKILL) and anyone may remove them. The engine's temporaries and the application's own
// temporary folder and export work files are named this way. Linux only (/proc).
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

struct ProcessOwner {
    pid_t pid = 0;
    // Start time in clock ticks after boot; 0 when the owner could not read it.
    std::uint64_t start_ticks = 0;
};

// When process `pid` started; nullopt when no such process runs (a zombie counts as ended) or
// /proc cannot tell.
std::optional<std::uint64_t> process_start_ticks(pid_t pid);

// "<pid>-<start ticks>" of this process (start 0 when /proc cannot tell it); the same text for
// the whole life of the process.
const std::string& own_owner_tag();

// The text "<pid>-<start ticks>" of `owner`.
std::string owner_tag(const ProcessOwner& owner);

// Reads a tag written by owner_tag: two whole decimal numbers joined by "-", the pid from 1 to
// 2^31 - 1. nullopt for any other text.
std::optional<ProcessOwner> parse_owner_tag(std::string_view text);

// Whether the owner has ended: no process with its id runs, or one does with another start
// time (the id was used again). An owner without a start time has ended only when its id is
// free. When /proc cannot tell, only a free id counts as ended, so a doubt keeps the files.
bool owner_has_ended(const ProcessOwner& owner);

}  // namespace velmar
