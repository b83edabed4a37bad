#pragma once
// The stem-EQ snapshot the render thread reads each buffer: one strip per stem with every filter
// of its EQ, resonance detectors and saturation designed here, on the main thread.
#include <set>
#include <vector>

#include "live/state/realtime_records.h"
#include "model/source/stem.h"

namespace velmar::playback {

// Builds the snapshot for up to twelve stems at `sampleRate`. `referenceDB` holds each stem's
// source level (-20 dB for stems beyond its end); `listening` the stems whose resonance is
// listened to. With `stableSlots` every EQ band keeps its slot (a band that does nothing gets the
// identity) so that switching a band off keeps its filter state; otherwise only the acting bands
// are designed, in order.
VelmarStemEQSnapshot buildStemEQSnapshot(const std::vector<model::Stem>& stems, double sampleRate,
                                         const std::vector<double>& referenceDB,
                                         const std::set<model::Uuid>& listening, bool stableSlots);

}  // namespace velmar::playback
