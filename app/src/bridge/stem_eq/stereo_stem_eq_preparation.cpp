#include "bridge/stem_eq/stereo_stem_eq_preparation.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>
#include <vector>

#include "model/records/file_url.h"
#include "model/records/json_io.h"
#include "model/source/stereo_stem_eq.h"

namespace velmar::bridge {
namespace {

namespace fs = std::filesystem;
using model::StereoStemEQError;

constexpr const char* INTERPRETER = "Velmar/separation-prototype-venv/bin/python";
constexpr const char* CHECKPOINT = ".cache/torch/hub/checkpoints/955717e8-8726e21a.th";
constexpr const char* HELPER = "StemEQ/stem_eq_prepare.py";
constexpr const char* SOURCE_FILE = "Source.wav";
constexpr const char* LOG_FILE = "preparation.log";
constexpr const char* REPORT_FILE = "stem-eq-preparation.json";
constexpr const char* PREPARED_FOLDER = "Prepared Stems";
constexpr const char* MODEL = "htdemucs";
constexpr double MAX_DURATION_SEC = 600.0;
constexpr double MAX_SUM_ERROR_DB = -120.0;
constexpr sf_count_t COPY_FRAMES = 65536;
constexpr std::array<const char*, 4> ORDER = {"vocals", "drums", "bass", "other"};
constexpr std::array<const char*, 4> NAMES = {"Vocals", "Drums", "Bass", "Other"};

bool isExecutableFile(const std::string& path) {
    struct stat facts{};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isFile(const std::string& path) {
    struct stat facts{};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeFolder() { return environmentValue("HOME"); }

std::string programFolder() {
    std::array<char, PATH_MAX> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n))).parent_path().string();
}

StereoStemEQError invalid() { return StereoStemEQError(StereoStemEQError::Kind::invalidPreparation); }
StereoStemEQError unsupported() { return StereoStemEQError(StereoStemEQError::Kind::unsupportedSource); }

std::system_error systemError(int error, const std::string& what) {
    return std::system_error(error, std::generic_category(), what);
}

// An audio file held open for reading or writing.
class SoundFile {
public:
    SoundFile(const std::string& path, int mode, SF_INFO& info) : file_(sf_open(path.c_str(), mode, &info)) {}
    ~SoundFile() {
        if (file_) sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }

private:
    SNDFILE* file_;
};

std::runtime_error audioError(const std::string& path, SNDFILE* file) {
    return std::runtime_error("The file \u201c" + fs::path(path).filename().string() + "\u201d could not be read: " +
                              sf_strerror(file) + ".");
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

// The song copied in its processing format: 32-bit float, its own rate, two channels.
void copySong(const std::string& source, SNDFILE* input, const SF_INFO& info, const std::string& target,
              RenderProcessHandle& handle) {
    SF_INFO out{};
    out.samplerate = info.samplerate;
    out.channels = 2;
    out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SoundFile writer(target, SFM_WRITE, out);
    if (!writer) throw std::runtime_error(std::string("Could not write \u201cSource.wav\u201d: ") + sf_strerror(nullptr) + ".");
    std::vector<float> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(COPY_FRAMES) * 2);
    } catch (const std::bad_alloc&) {
        throw invalid();
    }
    sf_count_t done = 0;
    while (done < info.frames) {
        if (handle.cancelled()) throw StereoStemEQCancelled();
        const sf_count_t want = std::min(COPY_FRAMES, info.frames - done);
        const sf_count_t got = sf_readf_float(input, buffer.data(), want);
        if (got <= 0) throw audioError(source, input);
        if (sf_writef_float(writer.get(), buffer.data(), got) != got) {
            throw std::runtime_error(std::string("Could not write \u201cSource.wav\u201d: ") + sf_strerror(writer.get()) + ".");
        }
        done += got;
    }
}

std::string realPath(const std::string& path) {
    std::array<char, PATH_MAX> buffer{};
    if (!::realpath(path.c_str(), buffer.data())) return {};
    return std::string(buffer.data());
}

struct Report {
    std::vector<std::string> order;
    double sumErrorDB = 0.0;
    std::vector<std::pair<std::string, std::string>> stems;  // source, file
};

std::runtime_error reportError(const std::string& why) {
    return std::runtime_error("The preparation report could not be read: " + why + ".");
}

// Decodes the report; a value of the wrong type is a decode failure. The runtime's JSON writer
// may spell a not-a-number sum error as a bare NaN, which is no JSON at all: that is the
// runtime's own verdict on the targets, so it fails like any other sum error that is too large.
Report readReport(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw systemError(errno ? errno : ENOENT, "The preparation report could not be opened");
    std::stringstream text;
    text << in.rdbuf();
    const std::string body = text.str();
    model::Json json;
    try {
        json = model::Json::parse(body);
    } catch (const std::exception& error) {
        static const std::regex notANumber(R"re("neutral_sum_error_relative_db"\s*:\s*[-+]?(NaN|Infinity|nan|inf))re");
        if (std::regex_search(body, notANumber)) throw invalid();
        throw reportError("it is not valid JSON");
    }
    if (!json.is_object()) throw reportError("it is not an object");
    Report report;
    const auto order = json.find("source_order");
    const auto sumError = json.find("neutral_sum_error_relative_db");
    const auto stems = json.find("stems");
    if (order == json.end() || !order->is_array()) throw reportError("\u201csource_order\u201d is missing");
    if (sumError == json.end() || !sumError->is_number()) {
        throw reportError("\u201cneutral_sum_error_relative_db\u201d is missing");
    }
    if (stems == json.end() || !stems->is_array()) throw reportError("\u201cstems\u201d is missing");
    for (const auto& name : *order) {
        if (!name.is_string()) throw reportError("\u201csource_order\u201d holds a value that is not text");
        report.order.push_back(name.get<std::string>());
    }
    report.sumErrorDB = sumError->get<double>();
    for (const auto& entry : *stems) {
        if (!entry.is_object()) throw reportError("an entry of \u201cstems\u201d is not an object");
        const auto source = entry.find("source");
        const auto file = entry.find("file");
        if (source == entry.end() || !source->is_string() || file == entry.end() || !file->is_string()) {
            throw reportError("an entry of \u201cstems\u201d lacks its source or file");
        }
        report.stems.emplace_back(source->get<std::string>(), file->get<std::string>());
    }
    return report;
}

model::Stem targetStem(std::size_t index, const std::string& path) {
    model::Stem stem;
    stem.id = model::Uuid::random();
    stem.url = model::fileURL(path);
    stem.sourceURL = stem.url;
    stem.name = NAMES[index];
    stem.eq = model::Stem::defaultEQ(stem.id);
    return stem;
}

}  // namespace

std::string userCacheFolder() {
    const std::string xdg = environmentValue("XDG_CACHE_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.cache";
}

std::string stereoStemEQPreparationsFolder() {
    const std::string cache = userCacheFolder();
    return cache.empty() ? std::string() : cache + "/Velmar/StemEQ";
}

std::string newStereoStemEQPreparationFolder() {
    const std::string folder = stereoStemEQPreparationsFolder();
    return folder.empty() ? std::string() : folder + "/" + model::Uuid::random().text();
}

void removeLeftoverStereoStemEQPreparations(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (model::Uuid::parse(it->path().filename().string())) leftovers.push_back(it->path());
    }
    // remove_all takes a link away as a link: nothing outside the folder is touched.
    for (const fs::path& leftover : leftovers) fs::remove_all(leftover, error);
}

StemEqRuntimeLocator StemEqRuntimeLocator::find(const std::string& home, const std::string& cacheFolder,
                                                const std::vector<std::string>& resourceFolders) {
    StemEqRuntimeLocator locator;
    locator.home = home;
    if (!cacheFolder.empty() && !home.empty()) {
        const std::string interpreter = cacheFolder + "/" + INTERPRETER;
        if (isExecutableFile(interpreter) && isFile(home + "/" + CHECKPOINT)) locator.runtime = interpreter;
    }
    for (const std::string& folder : resourceFolders) {
        if (folder.empty()) continue;
        const std::string helper = folder + "/" + HELPER;
        if (isFile(helper)) {
            locator.helper = helper;
            break;
        }
    }
    return locator;
}

StemEqRuntimeLocator StemEqRuntimeLocator::installed() {
    std::vector<std::string> resources;
    if (const std::string program = programFolder(); !program.empty()) {
        resources.push_back((fs::path(program) / "share/velmar").string());
    }
    resources.emplace_back("/usr/share/velmar");
    return find(homeFolder(), userCacheFolder(), resources);
}

namespace StereoStemEQPreparation {

ChildProcessSpec command(const StemEqRuntimeLocator& locator, const std::string& directory, int logFd,
                         const Environment& environment) {
    ChildProcessSpec spec;
    spec.program = locator.runtime.value_or(std::string());
    spec.arguments = {"-I", locator.helper.value_or(std::string()), "--input", directory + "/" + SOURCE_FILE,
                      "--output-dir", directory};
    spec.environment = ChildProcessSecurity::environment(environment);
    spec.environment[RESET_ENVIRONMENT_VARIABLE] = "1";
    spec.environment["OMP_NUM_THREADS"] = "4";
    spec.environment["MKL_NUM_THREADS"] = "4";
    spec.environment["PYTORCH_ENABLE_MPS_FALLBACK"] = "1";
    spec.environment["TORCH_HOME"] = locator.home + "/.cache/torch";
    spec.scheduling = SchedulingClass::userInitiated;
    spec.standardInput = ChildStream::nullDevice();
    spec.standardOutput = ChildStream::file(logFd);
    spec.standardError = ChildStream::file(logFd);
    // The runtime may start workers of its own; a cancel must reach them too.
    spec.ownProcessGroup = true;
    return spec;
}

model::StereoStemEQState prepare(const std::string& source, const std::string& directory, RenderProcessHandle& handle,
                                 const StemEqRuntimeLocator& locator) {
    if (!locator.runtime || !locator.helper) throw StereoStemEQError(StereoStemEQError::Kind::unavailable);
    if (directory.empty()) throw systemError(ENOENT, "No folder for the preparation");
    std::error_code made;
    fs::create_directories(directory, made);
    if (made) throw std::system_error(made, "Could not create the preparation folder");

    SF_INFO info{};
    SoundFile song(source, SFM_READ, info);
    if (!song) throw audioError(source, nullptr);
    const double duration = info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0.0;
    if (info.channels != 2 || !(duration > 0.0) || duration > MAX_DURATION_SEC) throw unsupported();
    copySong(source, song.get(), info, directory + "/" + SOURCE_FILE, handle);

    const std::string logPath = directory + "/" + LOG_FILE;
    const Descriptor log(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (log.get() < 0) throw systemError(errno, "Could not create \u201cpreparation.log\u201d");
    const std::shared_ptr<ChildProcess> process =
        ChildProcess::start(command(locator, directory, log.get(), currentEnvironment()));
    handle.set(process);
    if (!process->wait().success()) {
        throw StereoStemEQError::failed("Preparation stopped; your audio and settings are unchanged.");
    }

    const Report report = readReport(directory + "/" + REPORT_FILE);
    std::vector<std::string> expected(ORDER.begin(), ORDER.end());
    std::vector<std::string> listed;
    for (const auto& entry : report.stems) listed.push_back(entry.first);
    if (report.order != expected || listed != expected || !std::isfinite(report.sumErrorDB) ||
        report.sumErrorDB > MAX_SUM_ERROR_DB) {
        throw invalid();
    }
    const std::string prepared = realPath(directory + "/" + PREPARED_FOLDER);
    if (prepared.empty()) throw invalid();
    std::vector<model::Stem> sources;
    for (std::size_t i = 0; i < report.stems.size(); ++i) {
        const std::string file = realPath(report.stems[i].second);
        if (file.empty() || fs::path(file).parent_path().string() != prepared) throw invalid();
        SF_INFO target{};
        const SoundFile audio(file, SFM_READ, target);
        if (!audio) throw audioError(file, nullptr);
        if (target.frames != info.frames || target.samplerate != info.samplerate || target.channels != 2) {
            throw invalid();
        }
        sources.push_back(targetStem(i, file));
    }
    model::StereoStemEQState state;
    state.sources = std::move(sources);
    state.enabled = true;
    state.model = MODEL;
    return state.validated();
}

}  // namespace StereoStemEQPreparation
}  // namespace velmar::bridge
