#pragma once
// What the application model is built with: the services the shell (or a test) hands it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "document/core/smart_analysis_run.h"
#include "playback/engine/realtime_engine.h"
#include "playback/loading/waveform_peaks.h"
#include "scheduling/scheduler.h"

class QSettings;

namespace velmar::bridge {
class EngineRunner;
}

namespace velmar::document {

// Shows an alert to the user (a sheet in the application, a recorder in tests).
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void alert(const std::string& title, const std::string& message) = 0;
};

// What the model is built with. `preferences` and `scheduler` are required and must outlive it.
struct AppModelServices {
    QSettings* preferences = nullptr;
    scheduling::Scheduler* scheduler = nullptr;
    Prompter* prompter = nullptr;
    // Makes the engine runner; throws when the engine cannot be found. Default: EngineRunner().
    std::function<std::shared_ptr<const bridge::EngineRunner>()> makeEngine;
    playback::RealtimeEngineOptions playerOptions;
    // Stands in for the user's private temporary folder in the purges (see temp_purge.h); this
    // copy's own folder is then its "instance-<pid>-<start>" entry. Default: the folder that
    // holds this copy's own folder, where its renders go.
    std::optional<std::string> purgeFolder;
    // The list of folders exports leave hidden work files in, which the start purges (see
    // export_work_folders.h). Default: the user's (exportWorkFoldersFile()); with a stand-in
    // `purgeFolder` (tests) and no list given, none: nothing is recorded or purged.
    std::optional<std::string> exportWorkFolders;
    // Whether another copy runs. Default: anotherVelmarInstanceIsRunning().
    std::function<bool()> anotherInstanceIsRunning;
    // Active processor cores. Default: what the machine reports.
    std::optional<int> processorCores;
    // Smart Analysis, which a load with analysis starts. None: such a load ends its overlay and
    // loads the song neutral.
    std::shared_ptr<SmartAnalysisRun> smartAnalysis;
    // Smart advisor: the personalization file exports learn into. Default: its place among the
    // user's data (SmartPersonalizationStore::storageURL()).
    std::optional<std::string> personalizationFile;
    // Reads a song's waveform peaks (file, bins), off the main thread. Default:
    // WaveformExtractor::peaks.
    std::function<playback::WaveformPeaks(const std::string&, int)> readWaveformPeaks;
};


}  // namespace velmar::document
