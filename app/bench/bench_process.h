// What the benches that drive the application's model share: running a program to its end, waiting
// on the event loop, and reading the processor time spent so far.
#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace velmar::bench {

// Runs `program` to its end with its output discarded; whether it exited normally with status 0.
inline bool runAlone(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), list);
    if (!process.waitForFinished(-1)) return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs the event loop until `done`, checking every 2 ms.
inline void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Processor time of this process and of its reaped children so far.
inline double processorSeconds() {
    double total = 0.0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

}  // namespace velmar::bench
