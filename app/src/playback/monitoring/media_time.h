#pragma once
// The application's one clock for frame-paced visuals: display ticks, the engine's frame times
// (spectrum frames, scope snapshots) and the compressor reduction history are all stamped with it,
// so times from any of them can be compared. Steady (never jumps with the wall clock), seconds
// since an arbitrary start. Any thread.
namespace velmar::playback {

double mediaTimeSeconds();

}  // namespace velmar::playback
