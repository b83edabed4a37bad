// velmar-demo-song OUTPUT [--seconds N] [--rate HZ] [--seed N]
// Writes the demo song as a 24-bit stereo WAV. The file is written under a temporary name
// in OUTPUT's folder and renamed into place, so a failed run never leaves a partial file.
// Exit status: 0 written, 2 argument error, 1 any other failure.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/engine_error.h"
#include "demo_song.h"
#include "text/float_text.h"

namespace {

constexpr const char* PROGRAM = "velmar-demo-song";
constexpr const char* USAGE =
    "usage: velmar-demo-song OUTPUT [--seconds N] [--rate HZ] [--seed N]";

struct ArgumentError {
    std::string reason;
};

struct Arguments {
    std::string output;
    velmar::demo::DemoSongSettings settings;
};

bool has_hex_prefix(const std::string& text) {
    const auto pos = text.find_first_not_of(" \t\n\r\f\v+-");
    if (pos == std::string::npos) return false;
    return text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0;
}

// A finite decimal number filling the whole text (surrounding blanks allowed).
std::optional<double> parse_decimal(const std::string& text) {
    const std::optional<double> value = velmar::text::parse_float_text(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// A whole decimal number filling the whole text (surrounding blanks allowed).
std::optional<long long> parse_integer(const std::string& text) {
    if (text.empty() || has_hex_prefix(text)) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) return std::nullopt;
    while (*end != '\0' && std::strchr(" \t\n\r\f\v", *end) != nullptr) ++end;
    if (*end != '\0') return std::nullopt;
    return value;
}

void apply_option(Arguments& args, const std::string& name, const std::string& value) {
    if (name == "--seconds") {
        const auto v = parse_decimal(value);
        if (!v) throw ArgumentError{"argument --seconds: invalid float value: '" + value + "'"};
        const double max_sec = velmar::demo::MAX_DEMO_DURATION_SEC;
        if (*v <= 0.0 || *v > max_sec) {
            throw ArgumentError{"argument --seconds: must be > 0 and at most " +
                                std::to_string(static_cast<int>(max_sec))};
        }
        args.settings.duration_sec = *v;
    } else if (name == "--rate") {
        const auto v = parse_integer(value);
        if (!v) throw ArgumentError{"argument --rate: invalid int value: '" + value + "'"};
        if (*v < velmar::demo::MIN_DEMO_RATE_HZ || *v > velmar::demo::MAX_DEMO_RATE_HZ) {
            throw ArgumentError{"argument --rate: must be between " +
                                std::to_string(velmar::demo::MIN_DEMO_RATE_HZ) + " and " +
                                std::to_string(velmar::demo::MAX_DEMO_RATE_HZ)};
        }
        args.settings.sample_rate_hz = static_cast<int>(*v);
    } else {
        const auto v = parse_integer(value);
        if (!v) throw ArgumentError{"argument --seed: invalid int value: '" + value + "'"};
        if (*v < 0 || *v > 0xFFFFFFFFLL) {
            throw ArgumentError{"argument --seed: must be between 0 and 4294967295"};
        }
        args.settings.seed = static_cast<std::uint32_t>(*v);
    }
}

// Options may stand before or after OUTPUT, as `--opt value` or `--opt=value`; the last
// occurrence wins. Defaults: 30 s, 44100 Hz, seed 1.
Arguments parse_arguments(int argc, char** argv) {
    Arguments args;
    std::vector<std::string> positionals;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            if (arg == "--") throw ArgumentError{"unrecognized arguments: --"};
            positionals.push_back(arg);
            continue;
        }
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (name != "--seconds" && name != "--rate" && name != "--seed") {
            throw ArgumentError{"unrecognized arguments: " + arg};
        }
        std::string value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            throw ArgumentError{"argument " + name + ": expected one argument"};
        }
        apply_option(args, name, value);
    }
    if (positionals.empty()) throw ArgumentError{"the following arguments are required: OUTPUT"};
    if (positionals.size() > 1) throw ArgumentError{"unrecognized arguments: " + positionals[1]};
    args.output = positionals[0];
    return args;
}

// The failure kind for an errno, named as the engine's failure lines name them.
std::string os_error_kind(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "FileNotFoundError";
        case EACCES:
        case EPERM:
        case EROFS:
            return "PermissionError";
        case EISDIR:
            return "IsADirectoryError";
        default:
            return "OSError";
    }
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Writes `song` as 24-bit PCM WAV to `output` through a temporary file in the same folder.
// Throws EngineError on failure; the temporary file is removed on every failing path.
void write_wav(const velmar::AudioBuffer& song, int rate_hz, const std::string& output) {
    constexpr std::size_t BLOCK_FRAMES = 65536;
    std::vector<double> interleaved(2 * BLOCK_FRAMES);  // allocated before the file exists
    std::string temp = folder_of(output) + "/.velmar-demo-song-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        throw velmar::EngineError(os_error_kind(error), "cannot create a temporary file beside '" +
                                                            output + "': " + std::strerror(error));
    }
    // mkstemp creates mode 0600; give the result the usual mode for new files.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    // libsndfile leaves the descriptor open; it is closed here on every path.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr) {
        const std::string reason = sf_strerror(nullptr);
        close(fd);
        unlink(temp.c_str());
        throw velmar::EngineError("LibsndfileError", "cannot write '" + output + "': " + reason);
    }
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const std::size_t frames = song.frames();
    bool ok = true;
    for (std::size_t start = 0; start < frames && ok; start += BLOCK_FRAMES) {
        const std::size_t count = std::min(BLOCK_FRAMES, frames - start);
        for (std::size_t i = 0; i < count; ++i) {
            interleaved[2 * i] = song[0][start + i];
            interleaved[2 * i + 1] = song[1][start + i];
        }
        ok = sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(count)) ==
             static_cast<sf_count_t>(count);
    }
    const std::string reason = sf_strerror(file);
    if (sf_close(file) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        throw velmar::EngineError("LibsndfileError", "cannot write '" + output + "': " + reason);
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        throw velmar::EngineError(os_error_kind(error),
                                  "cannot write '" + output + "': " + std::strerror(error));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    try {
        args = parse_arguments(argc, argv);
    } catch (const ArgumentError& e) {
        std::fprintf(stderr, "%s\n%s: error: %s\n", USAGE, PROGRAM, e.reason.c_str());
        return 2;
    }
    try {
        const auto song = velmar::demo::make_demo_song(args.settings);
        write_wav(song, args.settings.sample_rate_hz, args.output);
    } catch (const velmar::EngineError& e) {
        std::fprintf(stderr, "%s: %s\n", e.kind().c_str(), e.message().c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "MemoryError: not enough memory for the demo song\n");
        return 1;
    }
    return 0;
}
