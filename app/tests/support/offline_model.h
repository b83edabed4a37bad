#pragma once
// What a test model without an engine is built with: the process's one QCoreApplication, and
// services that play on the null backend at 48 kHz, keep preferences, purge folder and private
// temporary folder in the test's own folder, and name an engine that does not exist.
#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <memory>
#include <string>

#include "bridge/engine_runner.h"
#include "bridge/private_temp_folder.h"
#include "document/app_model.h"
#include "scheduling/scheduler.h"

namespace velmar::test {

// Qt's timers and queued calls need an application object; a test program may already have one.
inline void ensureCoreApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "velmar_app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

inline document::AppModelServices offlineModelServices(QSettings* preferences, scheduling::Scheduler* scheduler,
                                                       const QString& folder) {
    document::AppModelServices s;
    s.preferences = preferences;
    s.scheduler = scheduler;
    s.playerOptions.backend = playback::AudioBackendKind::null;
    s.playerOptions.outputSampleRate = 48000.0;
    s.purgeFolder = (folder + "/purge").toStdString();
    s.anotherInstanceIsRunning = [] { return false; };
    s.processorCores = 4;
    const std::string missing = (folder + "/nowhere/velmar-engine").toStdString();
    const std::string temp = folder.toStdString();
    s.makeEngine = [missing, temp]() -> std::shared_ptr<const bridge::EngineRunner> {
        return std::make_shared<const bridge::EngineRunner>(missing, bridge::PrivateTempFolder::under(temp));
    };
    return s;
}

}  // namespace velmar::test
