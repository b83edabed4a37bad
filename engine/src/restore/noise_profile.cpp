#include "restore/noise_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/engine_error.h"
#include "io/input_checks.h"
#include "io/os_error.h"
#include "io/temp_file.h"

namespace velmar::restore {
namespace {

EngineError decode_error(const std::string& codec, std::size_t position, unsigned char byte, const std::string& reason) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", byte);
    return EngineError("UnicodeDecodeError", "'" + codec + "' codec can't decode byte " + hex + " in position " +
                                                 std::to_string(position) + ": " + reason);
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

// Checks that `text` (from `offset`) is well-formed UTF-8 (RFC 3629).
void check_utf8(const std::string& text, std::size_t offset) {
    const std::size_t n = text.size();
    for (std::size_t i = offset; i < n;) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char lo = 0x80, hi = 0xbf;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            if (lead == 0xe0) lo = 0xa0;
            if (lead == 0xed) hi = 0x9f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            if (lead == 0xf0) lo = 0x90;
            if (lead == 0xf4) hi = 0x8f;
        } else {
            throw decode_error("utf-8", i - offset, lead, "invalid start byte");
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= n) throw decode_error("utf-8", i - offset, lead, "unexpected end of data");
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char low = k == 1 ? lo : 0x80;
            const unsigned char high = k == 1 ? hi : 0xbf;
            if (next < low || next > high) throw decode_error("utf-8", i - offset, lead, "invalid continuation byte");
        }
        i += length;
    }
}

std::string decode_utf16(const std::string& bytes, std::size_t offset, bool big_endian, const std::string& codec) {
    std::string out;
    const std::size_t n = bytes.size();
    auto unit_at = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
    };
    for (std::size_t i = offset; i < n;) {
        if (i + 1 >= n) throw decode_error(codec, i - offset, static_cast<unsigned char>(bytes[i]), "truncated data");
        char32_t unit = unit_at(i);
        i += 2;
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < n) {
            const char32_t low = unit_at(i);
            if (low >= 0xdc00 && low <= 0xdfff) {
                unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
        }
        // A lone surrogate passes through (it can only matter inside a string).
        append_utf8(out, unit);
    }
    return out;
}

std::string decode_utf32(const std::string& bytes, std::size_t offset, bool big_endian, const std::string& codec) {
    std::string out;
    const std::size_t n = bytes.size();
    for (std::size_t i = offset; i < n; i += 4) {
        if (i + 3 >= n) throw decode_error(codec, i - offset, static_cast<unsigned char>(bytes[i]), "truncated data");
        char32_t cp = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[i + (big_endian ? k : 3 - k)]);
            cp = (cp << 8) | byte;
        }
        if (cp > 0x10ffff) {
            throw decode_error(codec, i - offset, static_cast<unsigned char>(bytes[i]), "code point not in range(0x110000)");
        }
        append_utf8(out, cp);
    }
    return out;
}

// The file a write lands in: the target of a symbolic link, so that the link itself stays.
std::string write_target(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

text::Json noise_profile_document(const NoiseProfile& profile) {
    text::Json floors = text::Json::array();
    for (const auto& channel : profile.floors) {
        text::Json values = text::Json::array();
        for (const double v : channel) values.push_back(v);
        floors.push_back(std::move(values));
    }
    text::Json document = text::Json::object();
    document["sample_rate"] = profile.sample_rate;
    document["n_fft"] = static_cast<std::int64_t>(profile.n_fft);
    document["floors"] = std::move(floors);
    document["start_sec"] = profile.start_sec;
    document["end_sec"] = profile.end_sec;
    return document;
}

void write_noise_profile(const std::string& path, const NoiseProfile& profile) {
    io::check_path_text(path);
    const std::string text = text::dump_json(noise_profile_document(profile), text::NonFinitePolicy::Write);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw io::os_error(EISDIR, path);
        if (!S_ISREG(info.st_mode)) {
            throw value_error("Cannot write the noise profile to " + io::quoted(path) + ": it is not a regular file.");
        }
    }
    const std::string target = write_target(path);
    io::TempFile temporary = io::TempFile::beside(target);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(temporary.fd(), text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            throw io::os_error(errno, path);
        }
        done += static_cast<std::size_t>(wrote);
    }
    temporary.commit(target);
}

std::string decode_json_bytes(const std::string& bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const std::size_t n = bytes.size();
    auto starts_with = [&](std::initializer_list<unsigned char> prefix) {
        if (n < prefix.size()) return false;
        std::size_t i = 0;
        for (const unsigned char b : prefix) {
            if (byte(i++) != b) return false;
        }
        return true;
    };
    if (starts_with({0x00, 0x00, 0xfe, 0xff})) return decode_utf32(bytes, 4, true, "utf-32");
    if (starts_with({0xff, 0xfe, 0x00, 0x00})) return decode_utf32(bytes, 4, false, "utf-32");
    if (starts_with({0xfe, 0xff})) return decode_utf16(bytes, 2, true, "utf-16");
    if (starts_with({0xff, 0xfe})) return decode_utf16(bytes, 2, false, "utf-16");
    if (starts_with({0xef, 0xbb, 0xbf})) {
        check_utf8(bytes, 3);
        return bytes.substr(3);
    }
    // Without a byte-order mark the zero bytes around the first (ASCII) character tell.
    if (n >= 4) {
        if (byte(0) == 0) return byte(1) != 0 ? decode_utf16(bytes, 0, true, "utf-16-be") : decode_utf32(bytes, 0, true, "utf-32-be");
        if (byte(1) == 0) {
            return byte(2) != 0 || byte(3) != 0 ? decode_utf16(bytes, 0, false, "utf-16-le")
                                                : decode_utf32(bytes, 0, false, "utf-32-le");
        }
    } else if (n == 2) {
        if (byte(0) == 0) return decode_utf16(bytes, 0, true, "utf-16-be");
        if (byte(1) == 0) return decode_utf16(bytes, 0, false, "utf-16-le");
    }
    check_utf8(bytes, 0);
    return bytes;
}

NoiseFloors noise_floors_from_document(const text::Json& document) {
    if (!document.is_object()) throw value_error(NOISE_PROFILE_CHANNELS_MESSAGE);
    const auto floors = document.find("floors");
    if (floors == document.end() || !floors->is_array() || floors->empty() || floors->size() > 2) {
        throw value_error(NOISE_PROFILE_CHANNELS_MESSAGE);
    }
    NoiseFloors result;
    for (const text::Json& channel : *floors) {
        if (!channel.is_array() || channel.empty() || channel.size() > NOISE_PROFILE_MAX_BINS) {
            throw value_error(NOISE_PROFILE_GRID_MESSAGE);
        }
        std::vector<double> values;
        values.reserve(channel.size());
        for (const text::Json& value : channel) {
            // is_number excludes true and false, which the JSON type keeps apart.
            if (!value.is_number()) throw value_error(NOISE_PROFILE_LEVELS_MESSAGE);
            const double v = value.get<double>();
            if (!std::isfinite(v) || v < 0.0) throw value_error(NOISE_PROFILE_LEVELS_MESSAGE);
            values.push_back(v);
        }
        result.push_back(std::move(values));
    }
    return result;
}

std::optional<NoiseFloors> load_noise_profile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    io::check_path_text(path);
    // No symbolic link as the last component, no blocking on a FIFO or device, not inherited
    // by child programs.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw io::os_error(errno, path);
    // Judge what was opened, not what the path names now.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw io::os_error(errno, path);
    if (S_ISDIR(info.st_mode)) throw io::os_error(EISDIR, path);
    if (!S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(NOISE_PROFILE_MAX_BYTES)) {
        throw value_error(NOISE_PROFILE_NOT_REGULAR_MESSAGE);
    }
    std::string bytes(NOISE_PROFILE_MAX_BYTES + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io::os_error(errno, path);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > NOISE_PROFILE_MAX_BYTES) throw value_error(NOISE_PROFILE_TOO_LARGE_MESSAGE);
    bytes.resize(got);
    return noise_floors_from_document(text::parse_json(decode_json_bytes(bytes)));
}

}  // namespace velmar::restore
