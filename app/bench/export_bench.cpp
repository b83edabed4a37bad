// velmar-export-bench [seconds]: the cost of the all-formats export against doing the same work
// by hand. A generated song (default 240 s, 44.1 kHz stereo) is exported three times each way,
// A and B alternating:
//   A  AppModel::exportAll of 24-bit WAV, High Quality MP3 and High Quality AAC into one ZIP: one
//      final render, then each format encoded, measured again, judged and packed;
//   B  velmar-engine's own `master` of the song, then lame --silent -b 320 and ffmpeg's AAC at
//      256 kbit/s of its render, each run alone, one after the other, each encoder as many times
//      as the export's true-peak loop runs it on the export's render (counted by the loop itself
//      on the first run).
// Prints every time (B's lame and AAC columns: the first encode of each) with each run's A over
// its floor (master plus every one of those encodes, as timed), the ratio A / B of the medians
// and A over the floor of the medians, A's time stage by stage (the three runs together, then
// each run alone), then the parts of one format's check timed alone on B's render: each encode,
// the loop's 8x peak measurement of it and the engine's measurement (not run by CI; needs lame
// and ffmpeg).
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "bench_usage.h"
#include "bench_process.h"
#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "bridge/audio_decode.h"
#include "exporting/aac_encoder.h"
#include "exporting/export_tools.h"
#include "exporting/file_true_peak.h"
#include "exporting/lossy_export.h"
#include "exporting/mp3_encoder.h"
#include "scheduling/scheduler.h"

namespace {

using velmar::bench::processorSeconds;
using velmar::bench::runAlone;
using velmar::bench::spinUntil;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* USAGE =
        "usage: velmar-export-bench [SECONDS]\n"
        "  SECONDS  length of the generated song (default 240)\n"
        "Times the all-formats export (WAV, MP3, AAC in one ZIP) against the engine's master and the encoders\n"
        "run by hand; needs lame and ffmpeg.\n";
    if (velmar::bench::printUsageIfAsked(argc, argv, USAGE)) return 0;
    double length = 240;
    if (argc > 1 && !velmar::bench::numberArgument(argv[1], USAGE, length)) return 2;
    QCoreApplication app(argc, argv);
    const int seconds = std::max(1, int(length));
    const velmar::exporting::ExportTools tools = velmar::exporting::ExportTools::installed();
    if (!tools.lame || !tools.ffmpeg) {
        std::cerr << "needs lame and ffmpeg\n";
        return 1;
    }
    char pattern[] = "/tmp/velmar-export-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::string scratch = pattern;
    const std::string song = scratch + "/Song.wav";
    if (!runAlone(VELMAR_DEMO_SONG_PATH, {song, "--seconds", std::to_string(seconds), "--rate", "44100"})) {
        std::cerr << "the demo-song tool failed\n";
        return 1;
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
        return std::make_shared<const velmar::bridge::EngineRunner>(
            VELMAR_ENGINE_PATH, velmar::bridge::PrivateTempFolder::under(scratch));
    };
    velmar::document::AppModel model(std::move(services));
    model.load(song, std::nullopt, std::nullopt, false);
    spinUntil([&] { return model.realtimePlayer().hasData() && !model.isWorking(); });
    // An explicit rate: every export renders its master once instead of reusing the last one.
    model.settings().setExportSampleRate(velmar::model::ExportSampleRate::hz44100);

    const std::vector<velmar::model::ExportFormat> formats = {velmar::model::ExportFormat::wav24,
                                                              velmar::model::ExportFormat::mp3High,
                                                              velmar::model::ExportFormat::aacHigh};
    // Where A's time goes: each stage's share, printed after the runs.
    std::vector<std::pair<std::string, double>> stages;
    // The run each stage belongs to, for the rows of each run alone.
    std::vector<int> stageRuns;
    int currentRun = 0;
    Clock::time_point stageStart = Clock::now();
    bool stageOver = true;
    QObject::connect(&model, &velmar::document::AppModel::documentChanged, [&](velmar::document::DocProp prop) {
        if (prop != velmar::document::DocProp::exportStage) return;
        if (!stages.empty() && !stageOver) stages.back().second += secondsSince(stageStart);
        stageStart = Clock::now();
        stageOver = model.exportStage().empty() || model.exportStage() == "Export complete.";
        // The receipt's stage lasts until the next run: not part of A.
        if (!model.exportStage().empty() && model.exportStage() != "Export complete.") {
            stages.emplace_back(model.exportStage(), 0.0);
            stageRuns.push_back(currentRun);
        }
    });
    struct LossyPart {
        const char* name;
        velmar::model::ExportFormat format;
        std::string file;
        std::function<void(const std::string&, const std::string&)> encode;
    };
    const std::vector<LossyPart> lossy = {
        {"MP3", velmar::model::ExportFormat::mp3High, scratch + "/part.mp3",
         [&](const std::string& from, const std::string& to) { velmar::exporting::encodeMP3Unchecked(from, to, {}, {}, tools); }},
        {"AAC", velmar::model::ExportFormat::aacHigh, scratch + "/part.m4a",
         [&](const std::string& from, const std::string& to) { velmar::exporting::encodeAACUnchecked(from, to, {}, {}, tools); }}};
    // How many encodes each lossy loop needs on the export's own render (it turns the render
    // down and encodes again while the decoded peak is over the ceiling): the floor counts each
    // encoder that many times, found once on the first run's render by the loop itself.
    const float loopCeiling = static_cast<float>(model.settings().target().ceilingDBTP);
    std::vector<int> loopEncodes(lossy.size(), 0);
    const auto countLoopEncodes = [&](const std::string& render) {
        for (std::size_t i = 0; i < lossy.size(); ++i) {
            int encodes = 0;
            try {
                velmar::exporting::verifyLossyExport(
                    render, scratch + "/loop/" + std::filesystem::path(lossy[i].file).filename().string(), loopCeiling,
                    [&](const std::string& from, const std::string& to) {
                        ++encodes;
                        lossy[i].encode(from, to);
                    },
                    [&](const std::string& file) {
                        return velmar::exporting::fileTruePeak(file, velmar::exporting::LOSSY_TRUE_PEAK_OVERSAMPLE,
                                                               tools.ffmpeg);
                    });
            } catch (const std::exception& error) {
                std::cerr << lossy[i].name << " loop: " << error.what() << "\n";
            }
            loopEncodes[i] = encodes;
        }
    };
    // Master plus each encoder as often as its loop runs it.
    std::vector<double> loopFloor;
    // Processor seconds of A without its render, and of the loops' encodes alone.
    std::vector<double> aProcessor, loopEncodeProcessor;
    std::vector<double> a, b;
    // What A cannot go below when the first MP3 and AAC encodes both overshoot the ceiling (the
    // parts below tell): the same master and each encoder twice, one after the other.
    std::vector<double> twoEncodes;
    std::cout << std::fixed << std::setprecision(2) << seconds << " s song, 44.1 kHz stereo\n"
              << "run   A exportAll (s)   B master (s)  lame (s)  ffmpeg AAC (s)  B total (s)  floor (s)  A / floor\n";
    for (int run = 1; run <= 3; ++run) {
        const std::string zip = scratch + "/Song_master_exports_" + std::to_string(run) + ".zip";
        currentRun = run;
        Clock::time_point start = Clock::now();
        double processorStart = processorSeconds();
        model.exportAll(zip, "Song_master", formats);
        spinUntil([&] { return !model.isExporting(); });
        a.push_back(secondsSince(start));
        // This process and the programs it started and reaped: every encode, decode and
        // measurement, but not the render, which the long-lived engine worker does.
        aProcessor.push_back(processorSeconds() - processorStart);
        if (model.errorMessage() || !std::filesystem::exists(zip)) {
            std::cerr << "export failed: " << model.errorMessage().value_or("no ZIP") << "\n";
            return 1;
        }
        if (run == 1) {
            if (const std::optional<std::string> exported = model.masteredURL()) countLoopEncodes(*exported);
        }

        const std::string render = scratch + "/render.wav";
        start = Clock::now();
        const bool mastered = runAlone(VELMAR_ENGINE_PATH, {"master", song, render});
        const double masterTime = secondsSince(start);
        // Each encoder runs as many times as its loop runs it on the export's render (once when
        // the loop ran none, for B's columns), each time timed: the floor is those encodes as they
        // ran, not one timing multiplied, so that one slow or quick encode of B weighs in it as
        // much as one of A's does in A.
        struct Encodes {
            bool ran = true;
            std::vector<double> times;
            double processor = 0.0;
            double loopTime = 0.0;  // what the loop's encodes add to the floor: all of them, or none
        };
        const auto timeEncodes = [](int loopCount, const std::function<bool()>& encode) {
            Encodes result;
            for (int k = 0; k < std::max(1, loopCount); ++k) {
                const Clock::time_point begin = Clock::now();
                const double processorBegin = processorSeconds();
                result.ran = encode() && result.ran;
                result.times.push_back(secondsSince(begin));
                result.processor += processorSeconds() - processorBegin;
            }
            if (loopCount == 0) result.processor = 0.0;
            else result.loopTime = std::accumulate(result.times.begin(), result.times.end(), 0.0);
            return result;
        };
        const Encodes lame = timeEncodes(
            loopEncodes[0], [&] { return runAlone(*tools.lame, {"--silent", "-b", "320", render, scratch + "/b.mp3"}); });
        const Encodes aac = timeEncodes(loopEncodes[1], [&] {
            return runAlone(*tools.ffmpeg, {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", render, "-c:a",
                                            "aac", "-b:a", "256k", scratch + "/b.m4a"});
        });
        if (!mastered || !lame.ran || !aac.ran) {
            std::cerr << "a B step failed\n";
            return 1;
        }
        const auto meanOf = [](const std::vector<double>& times) {
            return std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
        };
        const double lameTime = lame.times.front(), aacTime = aac.times.front();
        b.push_back(masterTime + lameTime + aacTime);
        twoEncodes.push_back(masterTime + 2.0 * (meanOf(lame.times) + meanOf(aac.times)));
        loopFloor.push_back(masterTime + lame.loopTime + aac.loopTime);
        loopEncodeProcessor.push_back(lame.processor + aac.processor);
        std::cout << std::setw(3) << run << std::setw(18) << a.back() << std::setw(15) << masterTime << std::setw(10)
                  << lameTime << std::setw(16) << aacTime << std::setw(13) << b.back() << std::setw(11) << loopFloor.back()
                  << std::setprecision(3) << std::setw(11) << a.back() / loopFloor.back() << std::setprecision(2) << "\n";
    }
    std::cout << "A by stage, three runs together (s):\n";
    std::vector<std::pair<std::string, double>> totals;
    for (const auto& [stage, time] : stages) {
        auto it = std::find_if(totals.begin(), totals.end(), [&](const auto& t) { return t.first == stage; });
        if (it == totals.end()) totals.emplace_back(stage, time); else it->second += time;
    }
    for (const auto& [stage, time] : totals) std::cout << "  " << std::setw(8) << time << "  " << stage << "\n";
    // The first run is the one a user meets after opening the song: each run's stages alone.
    std::cout << "A by stage, each run (s):\n      run 1     run 2     run 3\n";
    for (const auto& [stage, total] : totals) {
        std::cout << "  ";
        for (int run = 1; run <= 3; ++run) {
            double time = 0.0;
            for (std::size_t i = 0; i < stages.size(); ++i) {
                if (stageRuns[i] == run && stages[i].first == stage) time += stages[i].second;
            }
            std::cout << std::setw(10) << time;
        }
        std::cout << "  " << stage << "\n";
    }
    std::cout << "median A " << median(a) << " s, median B " << median(b) << " s, A / B " << std::setprecision(3)
              << median(a) / median(b) << "; master + two encodes of each " << std::setprecision(2)
              << median(twoEncodes) << " s, over B " << std::setprecision(3) << median(twoEncodes) / median(b)
              << "\n"
              << "the loops' encodes on the export's render: MP3 " << loopEncodes[0] << ", AAC " << loopEncodes[1]
              << "; master + those encodes " << std::setprecision(2) << median(loopFloor) << " s, A over it "
              << std::setprecision(3) << median(a) / median(loopFloor) << std::setprecision(2) << "\n"
              << "processor: A without its render " << median(aProcessor) << " s, the loops' encodes alone "
              << median(loopEncodeProcessor) << " s, over them " << std::setprecision(3)
              << median(aProcessor) / median(loopEncodeProcessor) << std::setprecision(2) << "\n";

    // The parts of one lossy check, each timed alone on B's last render.
    const std::string render = scratch + "/render.wav";
    const velmar::bridge::EngineRunner engine(VELMAR_ENGINE_PATH, velmar::bridge::PrivateTempFolder::under(scratch));
    const double ceiling = model.settings().target().ceilingDBTP;
    const auto timed = [](const std::function<void()>& work) {
        const Clock::time_point start = Clock::now();
        work();
        return secondsSince(start);
    };
    std::cout << "Parts alone on B's render, ceiling " << std::setprecision(2) << ceiling << " dBTP (s):\n";
    std::cout << "  " << std::setw(8) << timed([&] { engine.measureExport(render, velmar::model::ExportFormat::wav24, ceiling); })
              << "  engine measurement of the 24-bit WAV\n";
    for (const LossyPart& part : lossy) {
        std::cout << "  " << std::setw(8) << timed([&] { part.encode(render, part.file); }) << "  " << part.name
                  << " encode\n";
        std::optional<float> peak;
        // Processor time too: this process's threads and the reaped decoder, whatever the load.
        const double processorBefore = processorSeconds();
        std::cout << "  " << std::setw(8) << timed([&] {
            peak = velmar::exporting::fileTruePeak(part.file, velmar::exporting::LOSSY_TRUE_PEAK_OVERSAMPLE, tools.ffmpeg);
        }) << "  " << part.name << " decode and 8x peak scan (" << processorSeconds() - processorBefore
                  << " s of processor): " << (peak ? 20.0 * std::log10(*peak) : -999.0)
                  << " dBTP (over the ceiling: a second encode)\n";
        std::cout << "  " << std::setw(8) << timed([&] {
            const std::string decoded = velmar::bridge::AudioDecode::decodeToWAV(part.file, engine.tempFolder());
            std::filesystem::remove(decoded);
        }) << "  " << part.name << " decode for the engine\n";
        velmar::model::ExportQualityMeasurement alone;
        std::cout << "  " << std::setw(8) << timed([&] { alone = engine.measureExport(part.file, part.format, ceiling); })
                  << "  " << part.name << " engine measurement with a decode of its own\n";
        // The export's way: the peak scan keeps its decode and the engine measures that.
        const std::string decoded = scratch + "/part-decoded.wav";
        velmar::model::ExportQualityMeasurement shared;
        std::cout << "  " << std::setw(8) << timed([&] {
            peak = velmar::exporting::fileTruePeak(part.file, velmar::exporting::LOSSY_TRUE_PEAK_OVERSAMPLE, tools.ffmpeg,
                                                   {}, {}, decoded);
            shared = engine.measureDecodedExport(part.file, decoded, part.format, ceiling);
        }) << "  " << part.name << " peak scan keeping its decode, then the engine measurement of it\n";
        std::cout << std::setprecision(4) << "            engine's own decode: " << alone.frames << " frames, "
                  << alone.lufs.value_or(-999.0) << " LUFS, " << alone.truePeakDB << " dBTP; the scan's decode: "
                  << shared.frames << " frames, " << shared.lufs.value_or(-999.0) << " LUFS, " << shared.truePeakDB
                  << " dBTP\n" << std::setprecision(2);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    return 0;
}
