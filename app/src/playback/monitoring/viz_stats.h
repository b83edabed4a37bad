#pragma once
// Timing statistics of the visuals. Nothing records into this container and nothing reads it in
// this system; it is kept as the one place such series would go. Any thread (its lock guards the
// series).
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmar::playback {

class VizStats {
public:
    struct Series {
        std::vector<double> values;
        double lastMark = 0.0;
    };

    static VizStats& shared();

    VizStats(const VizStats&) = delete;
    VizStats& operator=(const VizStats&) = delete;

private:
    VizStats() = default;

    std::mutex lock_;
    std::map<std::string, Series> series_;  // by series name; stays empty
};

}  // namespace velmar::playback
