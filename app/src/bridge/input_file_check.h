#pragma once
// The one check every reader of a user's audio path makes before a library or a child program
// opens it: the name must lead to a non-empty regular file. A FIFO would block the opening
// thread until some writer appeared (for ever, in practice), a device such as /dev/zero never
// ends, a socket or a folder cannot be read as audio at all; each is refused here with a text
// the user can act on. The check opens nothing that could wait: it reads the file's status
// (following links, so a link to a song is a song and a dangling link is a missing file).
#include <sndfile.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace velmar::bridge {

enum class InputFileProblem {
    missing,     // nothing there, or a link that leads nowhere
    folder,      // a directory
    notRegular,  // a FIFO, socket or device
    empty,       // a regular file of 0 bytes
    unreadable,  // there, but its status cannot be read (permissions on a folder on the way)
};

// What is wrong with `path` as an audio file to read, or nothing when it is a regular file with
// at least one byte. Never blocks and never opens the file.
std::optional<InputFileProblem> inputFileProblem(const std::string& path);

// The user's sentence for a problem, naming the file by its last path component:
//   missing     "“<name>” could not be found. It may have been moved, renamed, or deleted."
//   folder      "“<name>” is a folder, not an audio file."
//   notRegular  "“<name>” is not a regular file (a pipe, socket or device), so it cannot be read as audio."
//   empty       "“<name>” is empty: it holds no audio."
//   unreadable  "“<name>” could not be read. Check its permissions, or copy it somewhere else and try again."
std::string inputFileProblemText(InputFileProblem problem, const std::string& path);

// A refused input, with the sentence above as what().
class InputFileError : public std::runtime_error {
public:
    InputFileError(InputFileProblem problem, const std::string& path)
        : std::runtime_error(inputFileProblemText(problem, path)), problem_(problem) {}
    InputFileProblem problem() const noexcept { return problem_; }

private:
    InputFileProblem problem_;
};

// Throws InputFileError when `path` is not a non-empty regular file.
void checkInputFile(const std::string& path);

// Throws InputFileError only for a node that is there but is no regular file (a folder, FIFO,
// socket or device): the check of roads whose reader already reports a missing or empty file
// in its own words, such as the engine's.
void refuseSpecialFile(const std::string& path);

// The sentence for `path`'s problem, or nothing when it may be read.
std::optional<std::string> inputFileProblemText(const std::string& path);

// Opens a user's file for reading without ever waiting in the open. The status check above
// comes first (a FIFO or device is never opened at all); the file is then opened O_NONBLOCK and
// what was opened is checked again on its descriptor, so a file swapped for a FIFO or a folder
// between the check and the open is refused as well. Returns the descriptor (close-on-exec,
// blocking reads again) or -1 with the problem in *problem.
int openInputFile(const std::string& path, InputFileProblem* problem = nullptr);

// libsndfile's reader of a user's file, opened through openInputFile. Null with the refusal's
// sentence in *problem when the path is no non-empty regular file; null with *problem empty when
// libsndfile cannot read what it was given (sf_error(nullptr) and sf_strerror(nullptr) then say
// why, as after a failed sf_open). Close the result with sf_close.
SNDFILE* openInputSoundFile(const std::string& path, SF_INFO& info, std::string* problem = nullptr);

}  // namespace velmar::bridge
