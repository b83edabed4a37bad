#pragma once
// Generated masters of three kinds of music for the lossy export tests: deterministic, a few
// seconds long, limited like a finished master and set to a given true peak.
#include <string>

namespace velmar::exporting::test {

enum class MusicKind { orchestral, rock, electronic };

const char* musicKindName(MusicKind kind);

// Writes a stereo 24-bit WAV master of `kind`, `seconds` long at `rate`, whose true peak (by
// libebur128's 4x meter) is `truePeakDB` dBTP.
void writeMusicMaster(const std::string& path, MusicKind kind, int rate, double seconds, double truePeakDB);

// The true peak of a file in dBTP by ffmpeg's ebur128 filter (peak=true), an independent 4x
// meter; it prints one decimal.
double ffmpegTruePeakDB(const std::string& path);

}  // namespace velmar::exporting::test
