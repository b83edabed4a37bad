#include "worker/finished_render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "io/input_checks.h"
#include "io/log.h"
#include "io/os_error.h"
#include "io/output_target.h"
#include "io/temp_file.h"
#include "render/render_cache.h"
#include "render/render_checkpoints.h"
#include "text/json_fields.h"

namespace velmar::master {
namespace {

std::int64_t nanoseconds(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

// The change time is left out: a new name for the file changes it, its contents do not.
text::Json stamp_of(const struct stat& info) {
    return text::Json::array({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                              static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
                              static_cast<std::uint64_t>(info.st_mode & 0777)});
}

// The permission bits a render writing `target` gives its file: those of the regular file it
// replaces, else those of a new file under this process's umask.
mode_t written_mode(const std::string& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) return existing.st_mode & 0777;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
    }
    return static_cast<mode_t>(-1);
}

// Closes a descriptor when it goes.
struct FinishedRenderDescriptor {
    int fd = -1;
    ~FinishedRenderDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies all of `from` (at its start) to `to`, in the kernel where it can.
void copy_contents(int from, int to, const std::string& destination) {
    bool in_kernel = true;
    for (;;) {
        ssize_t moved = 0;
        if (in_kernel) {
            moved = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                in_kernel = false;
                continue;
            }
        } else {
            std::vector<char> buffer(std::size_t{1} << 20);
            moved = ::read(from, buffer.data(), buffer.size());
            for (ssize_t written = 0; moved > 0 && written < moved;) {
                const ssize_t n = ::write(to, buffer.data() + written, static_cast<std::size_t>(moved - written));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) throw io::os_error(errno, destination);
                written += n;
            }
        }
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) throw io::os_error(errno, destination);
        if (moved == 0) return;
    }
}

bool same_folder(const std::string& a, const std::string& b) {
    struct stat folder_a {};
    struct stat folder_b {};
    const auto folder_of = [](const std::string& path) {
        const std::string::size_type slash = path.rfind('/');
        if (slash == std::string::npos) return std::string(".");
        return slash == 0 ? std::string("/") : path.substr(0, slash);
    };
    return ::stat(folder_of(a).c_str(), &folder_a) == 0 && ::stat(folder_of(b).c_str(), &folder_b) == 0 &&
           folder_a.st_dev == folder_b.st_dev && folder_a.st_ino == folder_b.st_ino;
}

bool non_empty_text(const text::Json& options, const char* key) {
    const auto it = options.find(key);
    return it != options.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

bool flag_on(const text::Json& options, const char* key) {
    const auto it = options.find(key);
    return it != options.end() && !it->is_null() && text::flag_field(options, key, false);
}

std::optional<std::string> reusable_key(const text::Json& options) {
    // Stems are files of their own, processed stems are written beside the output, and a
    // verification writes nothing: those requests are rendered every time.
    if (non_empty_text(options, "stems_json") || non_empty_text(options, "processed_stems_dir") ||
        flag_on(options, "stereo_stem_eq") || flag_on(options, "smart_verify")) {
        return std::nullopt;
    }
    const auto input = options.find("input");
    if (input == options.end() || !input->is_string()) return std::nullopt;
    const text::Json input_stamp = file_stamp(input->get<std::string>());
    if (input_stamp.is_null()) return std::nullopt;
    // The output's name picks the file's container: only its extension is part of the render.
    const auto output = options.find("output");
    if (output == options.end() || !output->is_string()) return std::nullopt;
    const std::string extension = std::filesystem::path(output->get<std::string>()).extension().string();
    text::Json values = options;
    values.erase("output");
    return sorted_json_text(values) + FINGERPRINT_SEPARATOR + sorted_json_text(input_stamp) +
           FINGERPRINT_SEPARATOR + sorted_json_text(text::Json(extension));
}

}  // namespace

text::Json written_file_stamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    return stamp_of(info);
}

std::optional<std::string> FinishedRender::key_of(const text::Json& options) {
    try {
        return reusable_key(options);
    } catch (const std::exception&) {
        // A value the render itself refuses: it is rendered, and fails there.
        return std::nullopt;
    }
}

std::optional<text::Json> FinishedRender::answer(const std::string& key, const std::string& output) {
    if (!key_ || *key_ != key) return std::nullopt;
    io::check_path_text(output);
    FinishedRenderDescriptor source;
    source.fd = ::open(output_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (source.fd < 0 || ::fstat(source.fd, &info) != 0 || !S_ISREG(info.st_mode) || stamp_of(info) != output_stamp_) {
        // The file the render wrote is gone or changed: the request renders again.
        forget();
        return std::nullopt;
    }
    if (written_file_stamp(output) != output_stamp_) {
        // Renders never change a file in place, so a new name in the same folder (the
        // application's renders of one song) may be a second link to the same file, when it
        // gets the permissions a render would give it; a file elsewhere is a copy of its own.
        // Either is placed as a render places its file.
        // The kept file itself, not a link that leads to it, is what the new name links to.
        const std::string target = io::output_target(output);
        const std::string kept = io::output_target(output_);
        io::TempFile placed = io::TempFile::beside(output);
        bool linked = false;
        if (same_folder(target, kept) && written_mode(target) == (info.st_mode & 0777)) {
            placed.close_fd();
            linked = ::unlink(placed.path().c_str()) == 0 && ::link(kept.c_str(), placed.path().c_str()) == 0;
        }
        if (!linked) {
            placed = io::TempFile::beside(output);
            copy_contents(source.fd, placed.fd(), output);
        }
        placed.commit(output);
        // The new file is the one a later repeat starts from: the application removes the
        // old one once it has the new.
        output_ = output;
        output_stamp_ = written_file_stamp(output);
        if (output_stamp_.is_null()) forget();
    }
    ++answers_;
    io::log("Answered from the last render");
    text::Json report = report_;
    report["output"] = output;
    return report;
}

void FinishedRender::remember(std::string key, text::Json report, const std::string& output) {
    output_stamp_ = written_file_stamp(output);
    if (output_stamp_.is_null()) {
        forget();
        return;
    }
    key_ = std::move(key);
    report_ = std::move(report);
    output_ = output;
}

void FinishedRender::forget() {
    key_.reset();
    report_ = text::Json();
    output_.clear();
    output_stamp_ = text::Json();
}

}  // namespace velmar::master
