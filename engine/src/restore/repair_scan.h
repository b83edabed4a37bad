#pragma once
// The repair scan: looks over a whole source for defects the repair tools can treat (flat
// clipped tops, clicks, digital dropouts, mains hum, broadband noise) and lists each candidate
// with its time span, a confidence, the suggested tool and amount and a one-line explanation.
// It changes nothing. The source is examined in consecutive 8-second chunks, so the working
// memory does not grow with its length. Pure functions; any thread.
#include <cstddef>
#include <string>
#include <vector>

#include "core/audio_buffer.h"

namespace velmar::restore {

inline constexpr double SCAN_CHUNK_SEC = 8.0;
inline constexpr std::size_t MIN_SCAN_CHUNK_FRAMES = 64;
inline constexpr std::size_t MAX_SCAN_EVENTS = 200;
// Events of one tool that start at most this long after the previous one's end are merged.
inline constexpr double SCAN_MERGE_GAP_SEC = 0.02;

inline constexpr const char* CLIP_DETAIL = "Flat-topped peak; inspect the clipping threshold.";
inline constexpr const char* CLICK_DETAIL = "Short isolated discontinuity.";
inline constexpr const char* DROPOUT_DETAIL = "Short digital dropout; surrounding audio may support reconstruction.";
inline constexpr const char* NOISE_DETAIL = "Broad noise-like texture; confirm it is unwanted before reducing.";

struct ScanEvent {
    std::string tool;  // "deClip", "deClick", "dropout", "deHum" or "deNoise"
    double start = 0.0;  // seconds
    double end = 0.0;    // seconds
    double confidence = 0.0;
    std::string detail;
    double amount = 0.0;
};

struct ScanReport {
    std::vector<ScanEvent> events;  // by start time, merged
    double duration = 0.0;          // frames / rate
    bool capped = false;            // the event limit was reached before merging
};

// The hum detail for a base of 50 or 60 Hz.
std::string hum_detail(int base_hz);

// scan: chunks of 8 rate frames (a last chunk under 64 frames is skipped), each examined by
// the five detectors in the order deClip, deClick, dropout, deHum, deNoise; at most
// `max_events` raw candidates are kept (later ones are dropped), then sorted by start (stable)
// and merged per tool. `rate` is a positive whole number of Hz.
ScanReport scan(const AudioBuffer& audio, int rate, std::size_t max_events = MAX_SCAN_EVENTS);

}  // namespace velmar::restore
