// Bad inputs and destinations end to end: each is refused with its own failure line, leaves every
// destination as it was and leaves no temporary file behind, in TMPDIR or beside the output.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/engine_child.h"
#include "cli/engine_runner.h"
#include "cli/serve_worker.h"
#include "text/json_text.h"
#include "support/flac_header.h"

namespace velmar::test {
namespace bad_input_cli_test {

// "{w}" stands for the case's work folder, "{port}" for the listening port.
std::string expand(std::string text, const std::string& work, int port) {
    for (std::size_t at; (at = text.find("{w}")) != std::string::npos;) text.replace(at, 3, work);
    for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, std::to_string(port));
    return text;
}

// What stands at a path: its type, and its bytes or link text.
struct NodeSnapshot {
    bool exists = false;
    mode_t type = 0;
    dev_t device = 0;
    std::string content;
    bool operator==(const NodeSnapshot&) const = default;
};

NodeSnapshot snapshot(const std::string& path) {
    NodeSnapshot node;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return node;
    node.exists = true;
    node.type = info.st_mode & S_IFMT;
    node.device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? info.st_rdev : 0;
    if (S_ISREG(info.st_mode)) node.content = file_bytes(path);
    if (S_ISLNK(info.st_mode)) node.content = std::filesystem::read_symlink(path).string();
    return node;
}

std::string float_bytes(const std::vector<float>& samples) {
    std::string out(samples.size() * sizeof(float), '\0');
    std::memcpy(out.data(), samples.data(), out.size());  // little-endian host
    return out;
}

const float NAN_SAMPLE = std::numeric_limits<float>::quiet_NaN();
const float INF_SAMPLE = std::numeric_limits<float>::infinity();

// The fixtures a case may use, all in its own work folder.
void make_song(const std::string& path, double seconds) {
    const auto frames = static_cast<std::size_t>(std::lround(seconds * 44100));
    write_bytes(path, wav_bytes(44100, 2, 16, 1, sine_pcm16(44100, 2, frames, 997.0)));
}

// One second of a 997 Hz stereo tone peaking at `peak_dbfs`, as 32-bit float samples (16-bit
// samples cannot hold a tone this far down).
void make_quiet_tone(const std::string& path, double peak_dbfs) {
    const double amplitude = std::pow(10.0, peak_dbfs / 20.0);
    std::vector<float> samples(2 * 44100);
    for (std::size_t i = 0; i < 44100; ++i) {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(i) / 44100.0));
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
    }
    write_bytes(path, wav_bytes(44100, 2, 32, 3, float_bytes(samples)));
}

void make_mp3(const std::string& path) {
    const RunResult made = run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                  "sine=frequency=440:duration=1:sample_rate=44100", path});
    ASSERT_EQ(made.exit_status, 0) << made.err;
}

// One second of a 997 Hz tone as FLAC, written by libsndfile.
std::string flac_song_bytes(const std::string& work) {
    const std::string path = work + "/tone_source.flac";
    const RunResult made = run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                  "sine=frequency=997:duration=1:sample_rate=44100", "-ac", "2", path});
    if (made.exit_status != 0) throw std::runtime_error(made.err);
    std::string bytes = file_bytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// A WAV header whose RIFF and data sizes state almost 4 GB, with `data` after it.
std::string wav_stating_4gb(const std::string& data) {
    std::string bytes = wav_bytes(44100, 2, 16, 1, data);
    for (const std::size_t at : {std::size_t{4}, bytes.size() - data.size() - 4}) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(i == 0 ? 0xF0 : 0xFF);
    }
    return bytes;
}

bool make_node(const std::string& path, mode_t type, dev_t device = 0) {
    return ::mknod(path.c_str(), type | 0666, device) == 0;
}

void make_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);  // the socket file stays
}

// A TCP socket listening on a free loopback port; nothing ever accepts.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
            throw std::runtime_error("cannot listen on the loopback interface");
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    // True when some connection is waiting (or was made and dropped) on the socket.
    bool was_contacted() const {
        const int peer = ::accept(fd_, nullptr, nullptr);
        if (peer < 0) return false;
        ::close(peer);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct Case {
    std::string name;
    std::function<void(const std::string& work)> setup;
    std::vector<std::string> args;
    int exit_status;
    std::string last_line;
    std::vector<std::string> destinations;  // must look the same afterwards
};

const std::string EXISTING = "{w}/delivered.flac";  // an earlier good delivery
const std::string NUL_PATH_LINE =
    "ValueError: The path '{w}/song.wav\\x00.flac' contains a NUL character, which no file name can hold.";
const std::string NO_SIGNAL_LINE =
    "ValueError: The selected audio contains no audible signal. Check that the source file was exported with audio, "
    "then try again.";

std::vector<Case> cases() {
    const auto with_song = [](const std::string& work) {
        make_song(work + "/song.wav", 1.0);
        write_bytes(work + "/delivered.flac", "an earlier delivery that must survive");
    };
    const auto also = [with_song](std::function<void(const std::string&)> more) {
        return [with_song, more](const std::string& work) {
            with_song(work);
            more(work);
        };
    };
    const auto song_bytes = [] { return wav_bytes(44100, 2, 16, 1, sine_pcm16(44100, 2, 44100, 997.0)); };
    const std::string too_short =
        "ValueError: The selected audio is 0.000 s long; at least 0.4 s is needed to measure its loudness. "
        "Check the trims and the source file.";
    const std::vector<float> finite_then_nan = {0.25f, -0.25f, 0.5f, NAN_SAMPLE, 0.125f, 0.125f};
    std::vector<float> all_nan(2 * 4410, NAN_SAMPLE);
    std::vector<float> one_infinity(2 * 4410, 0.1f);
    one_infinity[777] = -INF_SAMPLE;

    return {
        // Destinations that are not regular files are refused and left as they are.
        {"character device", also([](const std::string& w) { make_node(w + "/device.flac", S_IFCHR, makedev(1, 3)); }),
         {"encode", "{w}/song.wav", "{w}/device.flac", "--format", "flac"}, 1,
         "ValueError: Cannot write to '{w}/device.flac': it is a character device, not a regular file.",
         {"{w}/device.flac"}},
        {"fifo", also([](const std::string& w) { make_node(w + "/fifo.flac", S_IFIFO); }),
         {"encode", "{w}/song.wav", "{w}/fifo.flac", "--format", "flac"}, 1,
         "ValueError: Cannot write to '{w}/fifo.flac': it is a FIFO, not a regular file.", {"{w}/fifo.flac"}},
        {"socket", also([](const std::string& w) { make_socket(w + "/sock.flac"); }),
         {"encode", "{w}/song.wav", "{w}/sock.flac", "--format", "flac"}, 1,
         "ValueError: Cannot write to '{w}/sock.flac': it is a socket, not a regular file.", {"{w}/sock.flac"}},
        // The engine's standard output is a pipe here.
        {"link to standard output",
         also([](const std::string& w) { std::filesystem::create_symlink("/proc/self/fd/1", w + "/out.flac"); }),
         {"encode", "{w}/song.wav", "{w}/out.flac", "--format", "flac"}, 1,
         "ValueError: Cannot write to '{w}/out.flac': it leads to a FIFO, not a regular file.", {"{w}/out.flac"}},
        // A device of the test's own (the same numbers as /dev/null): were the refusal ever lost,
        // a run as root would replace only this node, not the system's.
        {"link to a device",
         also([](const std::string& w) {
             make_node(w + "/null_device", S_IFCHR, makedev(1, 3));
             std::filesystem::create_symlink("null_device", w + "/null.flac");
         }),
         {"encode", "{w}/song.wav", "{w}/null.flac", "--format", "flac"}, 1,
         "ValueError: Cannot write to '{w}/null.flac': it leads to a character device, not a regular file.",
         {"{w}/null.flac", "{w}/null_device"}},

        // Inputs without frames never replace a good file.
        {"header only", also([](const std::string& w) { write_bytes(w + "/empty.wav", wav_bytes(44100, 2, 16, 1, "")); }),
         {"encode", "{w}/empty.wav", EXISTING, "--format", "flac"}, 1,
         "ValueError: The audio file '{w}/empty.wav' contains no audio frames.", {EXISTING}},
        {"one byte of data",
         also([](const std::string& w) { write_bytes(w + "/byte.wav", wav_bytes(44100, 2, 16, 1, std::string(1, '\x7f'))); }),
         {"encode", "{w}/byte.wav", EXISTING, "--format", "flac"}, 1,
         "ValueError: The audio file '{w}/byte.wav' contains no audio frames.", {EXISTING}},
        {"header only through the decoder",
         also([](const std::string& w) { write_bytes(w + "/empty.data", wav_bytes(44100, 2, 16, 1, "")); }),
         {"encode", "{w}/empty.data", EXISTING, "--format", "flac"}, 1,
         "ValueError: The audio file '{w}/empty.data' contains no audio frames.", {EXISTING}},

        // Truncated files: cut inside the header, or with nothing after it.
        {"empty WAV", also([](const std::string& w) { write_bytes(w + "/zero.wav", ""); }), {"analyze", "{w}/zero.wav"}, 1,
         "LibsndfileError: Error opening '{w}/zero.wav': Format not recognised.", {}},
        {"WAV cut inside its header",
         also([song_bytes](const std::string& w) { write_bytes(w + "/cut.wav", song_bytes().substr(0, 30)); }),
         {"encode", "{w}/cut.wav", EXISTING, "--format", "flac"}, 1,
         "LibsndfileError: Error opening '{w}/cut.wav': Error in WAV file. No 'data' chunk marker.", {EXISTING}},
        {"FLAC cut inside its header",
         also([](const std::string& w) { write_bytes(w + "/cut.flac", flac_song_bytes(w).substr(0, 20)); }),
         {"analyze", "{w}/cut.flac"}, 1,
         "LibsndfileError: Error opening '{w}/cut.flac': File contains data in an unimplemented format.", {}},
        {"FLAC cut before its first frame",
         also([](const std::string& w) { write_bytes(w + "/head.flac", test_support::flac_metadata_only(flac_song_bytes(w))); }),
         {"verify-export", "{w}/head.flac"}, 1, "ValueError: Export contains no decodable audio frames.", {}},
        {"empty through the decoder", also([](const std::string& w) { write_bytes(w + "/zero.mp3", ""); }),
         {"analyze", "{w}/zero.mp3"}, 1, "CalledProcessError: Command '*", {}},

        // Headers that state far more audio than the file holds.
        {"WAV stating 4 GB without data",
         also([](const std::string& w) { write_bytes(w + "/huge.wav", wav_stating_4gb("")); }),
         {"encode", "{w}/huge.wav", EXISTING, "--format", "flac"}, 1,
         "ValueError: The audio file '{w}/huge.wav' contains no audio frames.", {EXISTING}},
        {"FLAC stating 2^36 frames without frames",
         also([](const std::string& w) {
             write_bytes(w + "/huge.flac", test_support::flac_metadata_only(test_support::flac_stating_frames(
                                               flac_song_bytes(w), (std::uint64_t{1} << 36) - 1)));
         }),
         {"encode", "{w}/huge.flac", EXISTING, "--format", "flac"}, 1,
         "ValueError: The audio file '{w}/huge.flac' contains no audio frames.", {EXISTING}},
        {"FLAC stating 2^36 frames analysed",
         also([](const std::string& w) {
             write_bytes(w + "/huge.flac", test_support::flac_metadata_only(test_support::flac_stating_frames(
                                               flac_song_bytes(w), (std::uint64_t{1} << 36) - 1)));
         }),
         {"artifact-scan", "{w}/huge.flac"}, 1, "ValueError: The audio file '{w}/huge.flac' contains no audio frames.", {}},

        // Contents that do not match the name.
        {"text named .wav", also([](const std::string& w) { write_bytes(w + "/notes.wav", "these are not audio samples\n"); }),
         {"analyze", "{w}/notes.wav"}, 1,
         "LibsndfileError: Error opening '{w}/notes.wav': Format not recognised.", {}},
        {"text named .flac", also([](const std::string& w) { write_bytes(w + "/notes.flac", "these are not audio samples\n"); }),
         {"encode", "{w}/notes.flac", EXISTING, "--format", "flac"}, 1,
         "LibsndfileError: Error opening '{w}/notes.flac': Format not recognised.", {EXISTING}},
        {"text named .mp3", also([](const std::string& w) { write_bytes(w + "/notes.mp3", "these are not audio samples\n"); }),
         {"analyze", "{w}/notes.mp3"}, 1, "CalledProcessError: Command '*", {}},

        // Awkward names: blanks, quotes, a leading dash and non-ASCII letters reach the failure
        // line as they are (quoted as in the engine's other messages), never as options.
        {"blanks and quotes", also([](const std::string& w) { write_bytes(w + "/my \"best\" mix.wav", "text\n"); }),
         {"analyze", "{w}/my \"best\" mix.wav"}, 1,
         "LibsndfileError: Error opening '{w}/my \"best\" mix.wav': Format not recognised.", {}},
        {"apostrophe", also([](const std::string& w) { write_bytes(w + "/don't.flac", "text\n"); }),
         {"analyze", "{w}/don't.flac"}, 1, "LibsndfileError: Error opening \"{w}/don't.flac\": Format not recognised.", {}},
        {"non-ASCII name", also([](const std::string& w) { write_bytes(w + "/s\u00e5ng \u266a.aiff", "text\n"); }),
         {"analyze", "{w}/s\u00e5ng \u266a.aiff"}, 1,
         "LibsndfileError: Error opening '{w}/s\u00e5ng \u266a.aiff': Format not recognised.", {}},
        {"missing non-ASCII name through the decoder", with_song, {"analyze", "{w}/\u00e9t\u00e9 \"live\".mp3"}, 1,
         "FileNotFoundError: [Errno 2] No such file or directory: '{w}/\u00e9t\u00e9 \"live\".mp3'", {}},
        {"leading dash is an option", with_song, {"analyze", "-song.wav"}, 2,
         "velmar-engine analyze: error: the following arguments are required: input", {}},
        {"leading dash after --", with_song, {"analyze", "--", "-missing.wav"}, 1,
         "LibsndfileError: Error opening '-missing.wav': System error : No such file or directory.", {}},

        // Names reach the decoder only as local files.
        {"network address", with_song, {"analyze", "http://127.0.0.1:{port}/x.mp3"}, 1,
         "FileNotFoundError: [Errno 2] No such file or directory: 'http://127.0.0.1:{port}/x.mp3'", {}},
        {"concat protocol", also([](const std::string& w) { make_mp3(w + "/a.mp3"); }),
         {"analyze", "concat:{w}/a.mp3|{w}/a.mp3"}, 1,
         "FileNotFoundError: [Errno 2] No such file or directory: 'concat:{w}/a.mp3|{w}/a.mp3'", {}},
        {"missing compressed input", with_song, {"encode", "{w}/missing.mp3", EXISTING, "--format", "flac"}, 1,
         "FileNotFoundError: [Errno 2] No such file or directory: '{w}/missing.mp3'", {EXISTING}},
        {"fifo as compressed input", also([](const std::string& w) { make_node(w + "/pipe.mp3", S_IFIFO); }),
         {"analyze", "{w}/pipe.mp3"}, 1,
         "ValueError: Cannot read audio from '{w}/pipe.mp3': it is a FIFO, not a regular file.", {"{w}/pipe.mp3"}},

        // Selections too short to measure loudness.
        {"trim start past the end", also([](const std::string& w) { make_song(w + "/ten.wav", 10.0); }),
         {"analyze", "{w}/ten.wav", "--trim-start", "20"}, 1, too_short, {}},
        {"trim end past the end", also([](const std::string& w) { make_song(w + "/ten.wav", 10.0); }),
         {"analyze", "{w}/ten.wav", "--trim-end", "20"}, 1, too_short, {}},
        {"trims that meet", also([](const std::string& w) { make_song(w + "/ten.wav", 10.0); }),
         {"analyze", "{w}/ten.wav", "--trim-start", "5", "--trim-end", "5"}, 1, too_short, {}},
        {"300 ms left", also([](const std::string& w) { make_song(w + "/ten.wav", 10.0); }),
         {"analyze", "{w}/ten.wav", "--trim-start", "9.7"}, 1,
         "ValueError: The selected audio is 0.300 s long; at least 0.4 s is needed to measure its loudness. "
         "Check the trims and the source file.",
         {}},
        {"one sample",
         also([](const std::string& w) { write_bytes(w + "/one.wav", wav_bytes(44100, 1, 16, 1, sine_pcm16(44100, 1, 1, 997.0))); }),
         {"analyze", "{w}/one.wav"}, 1, too_short, {}},
        {"ten samples",
         also([](const std::string& w) { write_bytes(w + "/ten_samples.wav", wav_bytes(44100, 2, 16, 1, sine_pcm16(44100, 2, 10, 997.0))); }),
         {"analyze", "{w}/ten_samples.wav"}, 1, too_short, {}},

        // Implausible sample rates, refused before anything is sized from them.
        {"1 Hz analyze",
         also([](const std::string& w) { write_bytes(w + "/slow.wav", wav_bytes(1, 2, 16, 1, sine_pcm16(1, 2, 20, 0.1))); }),
         {"analyze", "{w}/slow.wav"}, 1,
         "ValueError: The audio file '{w}/slow.wav' has a sample rate of 1 Hz; rates from 8000 to 768000 Hz are supported.",
         {}},
        {"1 kHz analyze",
         also([](const std::string& w) { write_bytes(w + "/low.wav", wav_bytes(1000, 2, 16, 1, sine_pcm16(1000, 2, 5000, 50.0))); }),
         {"analyze", "{w}/low.wav"}, 1,
         "ValueError: The audio file '{w}/low.wav' has a sample rate of 1000 Hz; rates from 8000 to 768000 Hz are supported.",
         {}},
        {"1 Hz verify-export",
         also([](const std::string& w) { write_bytes(w + "/slow.wav", wav_bytes(1, 2, 16, 1, sine_pcm16(1, 2, 20, 0.1))); }),
         {"verify-export", "{w}/slow.wav"}, 1,
         "ValueError: The audio file '{w}/slow.wav' has a sample rate of 1 Hz; rates from 8000 to 768000 Hz are supported.",
         {}},
        {"2^31-1 Hz verify-export",
         also([](const std::string& w) { write_bytes(w + "/fast.wav", wav_bytes(2147483647u, 2, 16, 1, sine_pcm16(48000, 2, 64, 997.0))); }),
         {"verify-export", "{w}/fast.wav"}, 1,
         "ValueError: The audio file '{w}/fast.wav' has a sample rate of 2147483647 Hz; rates from 8000 to 768000 Hz are "
         "supported.",
         {}},
        {"2^31-1 Hz encode",
         also([](const std::string& w) { write_bytes(w + "/fast.wav", wav_bytes(2147483647u, 2, 16, 1, sine_pcm16(48000, 2, 64, 997.0))); }),
         {"encode", "{w}/fast.wav", EXISTING, "--format", "flac"}, 1,
         "ValueError: The audio file '{w}/fast.wav' has a sample rate of 2147483647 Hz; rates from 8000 to 768000 Hz are "
         "supported.",
         {EXISTING}},
        {"1 kHz review source",
         also([](const std::string& w) { write_bytes(w + "/low.wav", wav_bytes(1000, 2, 16, 1, sine_pcm16(1000, 2, 5000, 50.0))); }),
         {"review-master", "{w}/low.wav", "{w}/song.wav"}, 1,
         "ValueError: The audio file '{w}/low.wav' has a sample rate of 1000 Hz; rates from 8000 to 768000 Hz are supported.",
         {}},

        // Non-finite samples: refused by encode with the words verify-export uses.
        {"NaN sample",
         also([finite_then_nan](const std::string& w) { write_bytes(w + "/nan.wav", wav_bytes(44100, 2, 32, 3, float_bytes(finite_then_nan))); }),
         {"encode", "{w}/nan.wav", EXISTING, "--format", "flac"}, 1,
         "ValueError: Export contains invalid audio samples.", {EXISTING}},
        {"all NaN",
         also([all_nan](const std::string& w) { write_bytes(w + "/all_nan.wav", wav_bytes(44100, 2, 32, 3, float_bytes(all_nan))); }),
         {"encode", "{w}/all_nan.wav", EXISTING, "--format", "flac"}, 1,
         "ValueError: Export contains invalid audio samples.", {EXISTING}},
        {"infinity",
         also([one_infinity](const std::string& w) { write_bytes(w + "/inf.wav", wav_bytes(44100, 2, 32, 3, float_bytes(one_infinity))); }),
         {"encode", "{w}/inf.wav", EXISTING, "--format", "flac"}, 1,
         "ValueError: Export contains invalid audio samples.", {EXISTING}},
        {"infinity verify-export",
         also([one_infinity](const std::string& w) { write_bytes(w + "/inf.wav", wav_bytes(44100, 2, 32, 3, float_bytes(one_infinity))); }),
         {"verify-export", "{w}/inf.wav"}, 1, "ValueError: Export contains invalid audio samples.", {}},

        // MPEG audio behind a native name fails alike on every command.
        {"mp3 named .wav reviewed",
         also([](const std::string& w) {
             make_mp3(w + "/tone.mp3");
             std::filesystem::rename(w + "/tone.mp3", w + "/render.wav");
         }),
         {"review-master", "{w}/song.wav", "{w}/render.wav"}, 1,
         "LibsndfileError: Error opening '{w}/render.wav': Format not recognised.", {}},
        {"mp3 named .wav as review source",
         also([](const std::string& w) {
             make_mp3(w + "/tone.mp3");
             std::filesystem::rename(w + "/tone.mp3", w + "/source.wav");
         }),
         {"review-master", "{w}/source.wav", "{w}/song.wav"}, 1,
         "LibsndfileError: Error opening '{w}/source.wav': Format not recognised.", {}},
        {"mp3 named .wav analysed",
         also([](const std::string& w) {
             make_mp3(w + "/tone.mp3");
             std::filesystem::rename(w + "/tone.mp3", w + "/source.wav");
         }),
         {"analyze", "{w}/source.wav"}, 1, "LibsndfileError: Error opening '{w}/source.wav': Format not recognised.", {}},

        // A path holding a NUL would open or replace the file named by the text before it.
        {"NUL in a stem path mastered", with_song,
         {"master", "{w}/song.wav", EXISTING, "--stems", R"([{"path": "{w}/song.wav\u0000.flac"}, {"path": "{w}/song.wav"}])"},
         1, NUL_PATH_LINE, {EXISTING}},
        {"NUL in a stem path summed", also([](const std::string& w) { write_bytes(w + "/sum.wav", "an earlier sum"); }),
         {"stem-sum", "{w}/sum.wav", "--stems", R"([{"path": "{w}/song.wav"}, {"path": "{w}/song.wav\u0000.flac"}])"}, 1,
         NUL_PATH_LINE, {"{w}/sum.wav"}},

        // Master refuses what analyze refuses, and an input gain that leaves nothing to master,
        // instead of writing silence.
        {"silent song mastered",
         also([](const std::string& w) { write_bytes(w + "/silent.wav", wav_bytes(44100, 2, 16, 1, std::string(4 * 44100, '\0'))); }),
         {"master", "{w}/silent.wav", EXISTING}, 1, NO_SIGNAL_LINE, {EXISTING}},
        {"all-NaN song mastered",
         also([](const std::string& w) {
             write_bytes(w + "/all_nan.wav", wav_bytes(44100, 2, 32, 3, float_bytes(std::vector<float>(2 * 44100, NAN_SAMPLE))));
         }),
         {"master", "{w}/all_nan.wav", EXISTING}, 1, NO_SIGNAL_LINE, {EXISTING}},
        {"crossing trims mastered", with_song, {"master", "{w}/song.wav", EXISTING, "--trim-start", "0.7", "--trim-end", "0.6"},
         1, too_short, {EXISTING}},
        {"trims leaving 0.3 s mastered", with_song,
         {"master", "{w}/song.wav", EXISTING, "--trim-start", "0.5", "--trim-end", "0.2"}, 1,
         "ValueError: The selected audio is 0.300 s long; at least 0.4 s is needed to measure its loudness. "
         "Check the trims and the source file.",
         {EXISTING}},
        // The song peaks at 0.25 (-12.0 dBFS).
        {"input gain +600 dB", with_song, {"master", "{w}/song.wav", EXISTING, "--input-gain-db", "600"}, 1,
         "ValueError: The input gain of +600.0 dB raises the song's peak to +588.0 dBFS, more than the +240.0 dBFS "
         "the chain can bring back under its ceiling. Lower the input gain, then try again.",
         {EXISTING}},
        {"input gain -200 dB", with_song, {"master", "{w}/song.wav", EXISTING, "--input-gain-db", "-200"}, 1,
         "ValueError: The input gain of -200.0 dB lowers the song's peak to -212.0 dBFS, where no audible signal is "
         "left. Raise the input gain, then try again.",
         {EXISTING}},
        // Samples above the 1e-9 floor whose loudness the meter's -70 LUFS gate reads as silence:
        // a tone at -126 dBFS (about -129 LUFS) or -150 dBFS, or the song (about -15 LUFS)
        // taken down by the input gain. The input gain's refusal names the peak it leaves.
        {"-126 dBFS tone mastered", also([](const std::string& w) { make_quiet_tone(w + "/quiet.wav", -126.0); }),
         {"master", "{w}/quiet.wav", EXISTING}, 1, NO_SIGNAL_LINE, {EXISTING}},
        {"-150 dBFS tone mastered", also([](const std::string& w) { make_quiet_tone(w + "/quiet.wav", -150.0); }),
         {"master", "{w}/quiet.wav", EXISTING}, 1, NO_SIGNAL_LINE, {EXISTING}},
        {"-150 dBFS tone analysed", also([](const std::string& w) { make_quiet_tone(w + "/quiet.wav", -150.0); }),
         {"analyze", "{w}/quiet.wav"}, 1, NO_SIGNAL_LINE, {EXISTING}},
        {"input gain -100 dB", with_song, {"master", "{w}/song.wav", EXISTING, "--input-gain-db", "-100"}, 1,
         "ValueError: The input gain of -100.0 dB lowers the song's peak to -112.0 dBFS, where no audible signal is "
         "left. Raise the input gain, then try again.",
         {EXISTING}},
        {"input gain -160 dB", with_song, {"master", "{w}/song.wav", EXISTING, "--input-gain-db", "-160"}, 1,
         "ValueError: The input gain of -160.0 dB lowers the song's peak to -172.0 dBFS, where no audible signal is "
         "left. Raise the input gain, then try again.",
         {EXISTING}},
        // A gain past what a double's fixed form writes briefly is named in scientific form.
        {"input gain +1e300 dB", with_song, {"master", "{w}/song.wav", EXISTING, "--input-gain-db", "1e300"}, 1,
         "ValueError: The input gain of +1e+300 dB raises the song's peak to +1e+300 dBFS, more than the +240.0 dBFS "
         "the chain can bring back under its ceiling. Lower the input gain, then try again.",
         {EXISTING}},
    };
}

TEST(BadInput, RefusedWithoutTouchingDestinationsOrLeavingTemporaryFiles) {
    const Listener listener;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const TempDir work;
        const TempDir tmp;
        c.setup(work.path);
        if (::testing::Test::HasFatalFailure()) return;
        std::vector<std::string> args;
        for (const std::string& arg : c.args) args.push_back(expand(arg, work.path, listener.port()));
        std::map<std::string, NodeSnapshot> before;
        for (const std::string& destination : c.destinations) {
            const std::string path = expand(destination, work.path, listener.port());
            before[path] = snapshot(path);
            ASSERT_TRUE(before[path].exists) << path << " was not made (mknod needs CAP_MKNOD)";
        }
        const std::vector<std::string> work_before = entries_of(work.path);

        EngineChild engine(args, {{"TMPDIR", tmp.path}});
        const EngineChild::Ending ending = engine.wait(60.0);
        EXPECT_FALSE(ending.timed_out);

        EXPECT_EQ(ending.exit_status, c.exit_status) << ending.err;
        // A line ending in "*" gives the start of the failure line (a decoder command names
        // temporary files).
        const std::string expected = expand(c.last_line, work.path, listener.port());
        if (!expected.empty() && expected.back() == '*') {
            EXPECT_EQ(ending.last_err_line().substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
        } else {
            EXPECT_EQ(ending.last_err_line(), expected);
        }
        EXPECT_EQ(ending.out, "");
        for (const auto& [path, node] : before) EXPECT_TRUE(snapshot(path) == node) << path << " changed";
        EXPECT_EQ(entries_of(work.path), work_before);
        EXPECT_EQ(entries_of(tmp.path), std::vector<std::string>{});
    }
    EXPECT_FALSE(listener.was_contacted());
}

// The same awkward names as inputs and outputs that exist: read on both roads (a relative name
// with a leading dash after "--" included) and written, with nothing else left in the folder.
// A worker request's paths holding a NUL are refused in the reply, and the file the text before
// the NUL names is neither read nor replaced.
TEST(BadInput, WorkerRefusesPathsHoldingANul) {
    const TempDir work;
    make_song(work.file("song.wav"), 1.0);
    write_bytes(work.file("victim.txt"), "a file the request must not replace");
    const std::string nul_output = work.file("victim.txt") + std::string(1, '\0') + ".wav";
    const std::string nul_input = work.file("song.wav") + std::string(1, '\0') + ".mp3";
    text::Json nul_stems = text::Json::array({text::Json{{"path", work.file("song.wav")}}, text::Json{{"path", nul_input}}});
    struct WorkerCase {
        const char* what;
        text::Json request;
        std::string refused_path;
    };
    const std::vector<WorkerCase> worker_cases = {
        {"output", {{"id", 1}, {"input", work.file("song.wav")}, {"output", nul_output}}, nul_output},
        {"input", {{"id", 2}, {"input", nul_input}, {"output", work.file("out.wav")}}, nul_input},
        {"stem", {{"id", 3}, {"input", work.file("song.wav")}, {"output", work.file("out.wav")},
                  {"stems_json", text::dump_json(nul_stems, text::NonFinitePolicy::Write)}}, nul_input},
    };
    ServeWorker worker;
    ASSERT_EQ(worker.reply(), std::optional<std::string>(R"({"ready": true})"));
    for (const WorkerCase& c : worker_cases) {
        SCOPED_TRACE(c.what);
        worker.send(text::dump_json(c.request, text::NonFinitePolicy::Write));
        const std::optional<std::string> line = worker.reply();
        ASSERT_TRUE(line);
        const text::Json reply = text::parse_json(*line);
        EXPECT_EQ(reply.at("id"), c.request.at("id"));
        std::string shown = c.refused_path;
        shown.replace(shown.find('\0'), 1, "\\x00");
        EXPECT_EQ(reply.value("error", ""), "The path '" + shown + "' contains a NUL character, which no file name can hold.");
        EXPECT_EQ(file_bytes(work.file("victim.txt")), "a file the request must not replace");
        EXPECT_EQ(entries_of(work.path), (std::vector<std::string>{"song.wav", "victim.txt"}));
    }
}

TEST(BadInput, AwkwardNamesAreReadAndWritten) {
    const std::vector<std::string> names = {"my \"best\" mix", "don't stop", "-dash", "s\u00e5ng \u266a \u00e9t\u00e9"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const TempDir work;
        const TempDir tmp;
        make_song(work.file(name + ".wav"), 1.0);
        make_mp3(work.file(name + ".mp3"));
        for (const std::string extension : {".wav", ".mp3"}) {
            const RunResult ran = run_engine({"encode", "--format", "flac", "--", name + extension, name + " out" + extension + ".flac"},
                                             work.path);
            EXPECT_EQ(ran.exit_status, 0) << ran.err;
            EXPECT_EQ(file_bytes(work.file(name + " out" + extension + ".flac")).substr(0, 4), "fLaC");
        }
        const RunResult analysed = run_engine({"analyze", "--", name + ".mp3"}, work.path);
        EXPECT_EQ(analysed.exit_status, 0) << analysed.err;
        EXPECT_EQ(entries_of(work.path), (std::vector<std::string>{name + " out.mp3.flac", name + " out.wav.flac",
                                                                   name + ".mp3", name + ".wav"}));
    }
}

TEST(BadInput, LinkToARegularFileIsWrittenThrough) {
    const TempDir work;
    const TempDir tmp;
    make_song(work.file("song.wav"), 1.0);
    std::filesystem::create_directory(work.file("store"));
    write_bytes(work.file("store/real.flac"), "old");
    std::filesystem::create_symlink("store/real.flac", work.file("link.flac"));
    // A link that leads nowhere yet creates the file it names.
    std::filesystem::create_symlink("store/new.flac", work.file("dangling.flac"));

    for (const std::string name : {"link.flac", "dangling.flac"}) {
        EngineChild engine({"encode", work.file("song.wav"), work.file(name), "--format", "flac"}, {{"TMPDIR", tmp.path}});
        const EngineChild::Ending ending = engine.wait();
        EXPECT_EQ(ending.exit_status, 0) << ending.err;
        EXPECT_TRUE(std::filesystem::is_symlink(work.file(name)));
    }
    EXPECT_EQ(file_bytes(work.file("store/real.flac")).substr(0, 4), "fLaC");
    EXPECT_EQ(file_bytes(work.file("store/new.flac")).substr(0, 4), "fLaC");
    EXPECT_EQ(entries_of(work.file("store")), (std::vector<std::string>{"new.flac", "real.flac"}));
    EXPECT_EQ(entries_of(work.path), (std::vector<std::string>{"dangling.flac", "link.flac", "song.wav", "store"}));
    EXPECT_EQ(entries_of(tmp.path), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmar::test
