#pragma once
// The codec preview's pieces that need no model: the fixed formats of a run, the encode and
// measurement of one format (off the main thread), the loudness match and the start position of
// an audition, and the run's bookkeeping that no view reads.
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "bridge/render_process_handle.h"
#include "document/core/workflow_fields.h"
#include "model/processing/setting_enums.h"
#include "model/records/value_types.h"
#include "playback/engine/engine_output_devices.h"
#include "playback/engine/monitored_audio_player.h"
#include "scheduling/scheduler.h"

namespace velmar::bridge {
class EngineRunner;
}

namespace velmar::document {

// The formats of every run, in this order.
inline constexpr std::array<model::ExportFormat, 2> CODEC_PREVIEW_FORMATS{model::ExportFormat::mp3High,
                                                                          model::ExportFormat::aacHigh};
// Preview files: this prefix, a new UUID and ".mp3" or ".m4a", in the private temporary folder.
inline constexpr const char* CODEC_PREVIEW_FILE_PREFIX = "velmar_codec_";
inline constexpr const char* CODEC_PREVIEW_RESUME_FAILED = "Could not start the codec preview.";
inline constexpr const char* CODEC_PREVIEW_PREPARE_FAILED = "Could not prepare the listening output: ";
// A first play() that fails has no message of its own.
inline constexpr const char* CODEC_PREVIEW_PLAY_FAILED = "The operation couldn\u2019t be completed. (VelmarCodec error 1.)";
// An audition never starts closer to the end of its file than this.
inline constexpr double CODEC_PREVIEW_END_MARGIN_SEC = 0.01;

// ".mp3" for mp3High, ".m4a" for aacHigh.
const char* codecPreviewExtension(model::ExportFormat format);

// Encodes `source` into `destination` through the lossy true-peak loop with empty tags and no
// process registration; throws what the encoder throws. Called off the main thread.
using CodecPreviewEncode = std::function<void(model::ExportFormat format, const std::string& source,
                                              const std::string& destination, float ceilingDB, std::stop_token stop)>;
// The MP3 and AAC exports' own encodes.
CodecPreviewEncode exportCodecPreviewEncode();

// One format of a run, off the main thread: a new preview file in the runner's private temporary
// folder, encoded with `encode`, resolved through the runner's decode cache and measured by one
// `analyze` run. On any failure the preview file is removed and the error passed on (a printed
// analysis that does not decode: EngineError badJSON).
CodecPreviewResult encodeCodecPreviewFormat(model::ExportFormat format, const std::string& source, double ceilingDB,
                                            const bridge::EngineRunner& runner, const CodecPreviewEncode& encode,
                                            std::stop_token stop);

// The audition gain of the result whose preview is `url`: the quieter preview plays at unity and
// a louder one is turned down to the quietest finite loudness, never up. None (keep the player's
// gain) without such a result or when its loudness is not finite.
std::optional<float> codecPreviewAuditionGain(const std::vector<CodecPreviewResult>& results, const std::string& url);

// Where an audition of a file `durationSec` long starts when the previous one was at `startSec`:
// the same point, or 0.01 s before the end of a shorter file, never below 0.
double codecPreviewStartPosition(double durationSec, double startSec);

// One run under way: what it holds of its own, shared by its steps.
struct CodecPreviewRun {
    model::Uuid generation;
    scheduling::TaskHandle token;
    std::stop_source stop;
    double ceilingDB = 0.0;
    uint64_t sessionGeneration = 0;
    CodecPreviewEncode encode;
    std::string source;                      // the final export source the formats encode
    std::optional<std::string> freshSource;  // a render made for this run (deleted when it ends)
    bool stoppedMasterRender = false;        // the model's own render had to stop for it
    std::vector<std::string> created;
    std::vector<CodecPreviewResult> results;
};

// The codec-preview bookkeeping of the model that no view watches.
struct CodecPreviewState {
    model::Uuid generation = model::Uuid::random();
    model::Uuid playbackGeneration = model::Uuid::random();
    std::shared_ptr<CodecPreviewRun> run;
    std::unique_ptr<playback::MonitoredAudioPlayer> player;
    std::optional<std::string> loadedURL;
    // The player being made for a preparation (not yet the audition's).
    std::unique_ptr<playback::MonitoredAudioPlayer> preparing;
    // The output devices the live engine plays through (none: the default device).
    QPointer<playback::EngineOutputDevices> devices;
};

}  // namespace velmar::document
