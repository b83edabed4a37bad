#pragma once
// A plain file player: streams one audio file from disk on its own output stream, with a volume
// that glides (0.04 s by default), a balance pan and a playback position. The fallback player of
// the unprocessed song, the rendered-master player and the reference player are all of this kind.
//
// A disk thread reads the file (libsndfile, or a temporary WAV the decoder program made for
// other formats), converts it to the stream's rate and queues blocks stamped with the seek
// generation they belong to; the render callback plays blocks of the current generation only,
// so a seek never waits for the disk and never hears audio from before it. Control calls belong
// to one thread (the main thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "playback/output/audio_output.h"

namespace velmar::playback {

class FilePlayer {
public:
    static constexpr double DEFAULT_VOLUME_FADE_SEC = 0.04;

    // Null (with the reason in `error` when given) when the file cannot be opened or has no frames.
    // A format libsndfile cannot read is decoded first by the decoder program when `mayDecode`
    // is set, which takes as long as the decode: callers on the main thread pass false.
    static std::unique_ptr<FilePlayer> open(const std::string& path, AudioBackendKind backend, double outputRate,
                                            std::string* error = nullptr, bool mayDecode = true);
    ~FilePlayer();
    FilePlayer(const FilePlayer&) = delete;
    FilePlayer& operator=(const FilePlayer&) = delete;

    // Fills the queue ahead of play; true when the stream exists.
    bool prepareToPlay();
    // Starts (or resumes) the stream; at the end of the file it starts again from 0. True when
    // the stream runs.
    bool play();
    // Stops the stream; the position stays.
    void pause();
    bool isPlaying() const;

    double duration() const { return duration_; }
    // Seconds into the file of the sample heard now (the last one handed to the device).
    double currentTime() const;
    // Moves to `seconds`, clamped to 0..duration.
    void setCurrentTime(double seconds);

    float volume() const { return volumeTarget_.load(std::memory_order_relaxed); }
    // Glides linearly to `volume` (clamped to 0..1) over `fadeSeconds` (0: at once). A volume set
    // at once while the stream is stopped is the one the next play starts with.
    void setVolume(float volume, double fadeSeconds = DEFAULT_VOLUME_FADE_SEC);
    float pan() const { return pan_.load(std::memory_order_relaxed); }
    // -1 left only, 0 both, +1 right only.
    void setPan(float pan);

    double outputRate() const { return outputRate_; }
    // Moves the player to another output device (none: the default one), keeping its position;
    // a playing player goes on playing there. The stream is opened anew on the device.
    void setOutputDevice(std::optional<uint32_t> device);
    const std::optional<uint32_t>& outputDevice() const { return device_; }

    // Exposed for tests: drives the player's callback without a device.
    AudioRenderer& renderer();

private:
    struct Impl;
    class Renderer;
    explicit FilePlayer(std::unique_ptr<Impl> impl, double duration, double outputRate, AudioBackendKind backend);
    void startDiskThread();
    void stopDiskThread();

    std::unique_ptr<Impl> impl_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioOutputStream> stream_;
    double duration_;
    double outputRate_;
    AudioBackendKind backend_;
    std::optional<uint32_t> device_;
    std::atomic<float> volumeTarget_{1.0f};
    std::atomic<float> pan_{0.0f};
};

}  // namespace velmar::playback
