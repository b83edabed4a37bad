// velmar-album-bench [songs] [seconds] [workers]: the album batch on the real engine. Generated
// songs (default 12 of 60 s, 44.1 kHz stereo) are analysed once, then mastered into 24-bit WAVs
// twice, with one worker and with `workers` (default one per processor core), one run after the
// other. Prints each run's wall
// time, processor time (this process and its children), how busy it kept the cores (processor
// seconds / (wall seconds x cores)), the speed-up and whether both runs wrote the same bytes (not
// run by CI).
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_usage.h"
#include "bench_process.h"
#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/album/album_processor.h"
#include "document/app_model.h"
#include "scheduling/scheduler.h"

namespace {

using velmar::bench::runAlone;
using velmar::bench::spinUntil;

using Clock = std::chrono::steady_clock;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Processor time of this process and of all its children so far, reaped or not. The batch's engine
// workers live past its end (until the next batch drops them) and are reaped by a detached thread,
// so the reaped children alone would leave a run's renders out and count them in the next run.
// A live child counts with its own reaped children; once reaped, the same time is in
// RUSAGE_CHILDREN, so the sum stays continuous across the reaping.
double processorSeconds() {
    double total = velmar::bench::processorSeconds();
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const long self = static_cast<long>(::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // The fields after the command (which may hold spaces) start at the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        long parent = 0, skip = 0;
        fields >> state >> parent;
        if (parent != self) continue;
        for (int i = 0; i < 9; ++i) fields >> skip;  // pgrp ... cmajflt
        long user = 0, system = 0, childUser = 0, childSystem = 0;
        if (fields >> user >> system >> childUser >> childSystem)
            total += static_cast<double>(user + system + childUser + childSystem) / tick;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: velmar-album-bench [SONGS [SECONDS [WORKERS]]]\n"
        "  SONGS    generated songs in the album (default 12)\n"
        "  SECONDS  length of each song (default 60)\n"
        "  WORKERS  album workers of the second run (default one per processor core)\n"
        "Masters the album with one worker, then with WORKERS; prints each run's wall and processor time, the\n"
        "cores it kept busy (processor seconds / wall seconds), per worker and as a share of all cores.\n";
    if (velmar::bench::printUsageIfAsked(argc, argv, USAGE)) return 0;
    double numbers[3] = {12, 60, double(std::max(1u, std::thread::hardware_concurrency()))};
    for (int i = 1; i < argc && i <= 3; ++i)
        if (!velmar::bench::numberArgument(argv[i], USAGE, numbers[i - 1])) return 2;
    QCoreApplication app(argc, argv);
    const int songs = std::max(1, int(numbers[0]));
    const int seconds = std::max(1, int(numbers[1]));
    const unsigned cores = static_cast<unsigned>(std::max(1, int(numbers[2])));
    char pattern[] = "/tmp/velmar-album-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string scratch = pattern;
    std::vector<std::string> urls;
    for (int i = 0; i < songs; ++i) {
        const std::string song = scratch + "/Song " + std::to_string(i + 1) + ".wav";
        // Each song its own seed, so the renders differ.
        if (!runAlone(VELMAR_DEMO_SONG_PATH, {song, "--seconds", std::to_string(seconds), "--rate", "44100", "--seed",
                                              std::to_string(i + 1)})) {
            std::cerr << "the demo-song tool failed\n";
            return 1;
        }
        urls.push_back(song);
    }

    QSettings prefs(QString::fromStdString(scratch + "/prefs.ini"), QSettings::IniFormat);
    velmar::scheduling::QtScheduler scheduler;
    velmar::document::AppModelServices services;
    services.preferences = &prefs;
    services.scheduler = &scheduler;
    services.playerOptions.backend = velmar::playback::AudioBackendKind::null;
    services.purgeFolder = scratch + "/purge";
    services.anotherInstanceIsRunning = [] { return false; };
    services.makeEngine = [scratch]() -> std::shared_ptr<const velmar::bridge::EngineRunner> {
        return std::make_shared<const velmar::bridge::EngineRunner>(VELMAR_ENGINE_PATH,
                                                                     velmar::bridge::PrivateTempFolder::under(scratch));
    };
    velmar::document::AppModel model(std::move(services));
    velmar::document::AlbumProcessor& album = model.album();
    album.addFiles(urls);
    album.setFormat(velmar::model::ExportFormat::wav24);
    model.prepareAlbumMaster(false);
    spinUntil([&] { return !album.isAnalyzing(); });
    std::cout << "analysis: " << album.stage() << "\n";
    if (!album.preflightReady()) return 1;

    struct Run {
        unsigned workers;
        double wall = 0.0;
        double cpu = 0.0;
        std::string folder;
    };
    std::vector<Run> runs(2);
    runs[0].workers = 1;
    runs[1].workers = cores;
    for (Run& run : runs) {
        ::setenv("VELMAR_ALBUM_WORKERS", std::to_string(run.workers).c_str(), 1);
        run.folder = scratch + "/out" + std::to_string(run.workers);
        const double cpuStart = processorSeconds();
        const auto start = Clock::now();
        model.runAlbumMaster(run.folder, false);
        spinUntil([&] { return !album.isRunning(); });
        run.wall = std::chrono::duration<double>(Clock::now() - start).count();
        run.cpu = processorSeconds() - cpuStart;
        std::cout << std::fixed << std::setprecision(2) << "W=" << run.workers << ": " << album.stage() << "  wall "
                  << run.wall << " s  cpu " << run.cpu << " s  cores busy " << run.cpu / run.wall << " ("
                  << run.cpu / (run.wall * run.workers) << " per worker, " << 100.0 * run.cpu / (run.wall * cores)
                  << "% of " << cores << " cores)\n";
    }
    bool same = true;
    for (const auto& entry : std::filesystem::directory_iterator(runs[0].folder + "/Mastered Album")) {
        const std::string other = runs[1].folder + "/Mastered Album/" + entry.path().filename().string();
        same = same && readBytes(entry.path().string()) == readBytes(other);
    }
    std::cout << "speed-up W=" << cores << " / W=1: " << runs[0].wall / runs[1].wall << "x; outputs "
              << (same ? "byte-identical" : "DIFFER") << "\n";
    std::filesystem::remove_all(scratch);
    return same ? 0 : 1;
}
