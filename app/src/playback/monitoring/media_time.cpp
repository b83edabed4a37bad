#include "playback/monitoring/media_time.h"

#include <chrono>

namespace velmar::playback {

double mediaTimeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace velmar::playback
