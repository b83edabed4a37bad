#pragma once
// What the two music-context models share to read a song: the file's frames mixed to one channel,
// and a 512-point forward transform.
#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmar::smart {

// Frames read from one position of an audio file, averaged to one channel.
struct MonoExcerpt {
    std::vector<float> samples;
    double sampleRate = 0.0;
};

// Largest file rate read: a header claiming more is refused rather than allowed to size a buffer.
inline constexpr double MUSIC_MAX_FILE_RATE = 768000.0;

// Up to `frames` frames from frame `position` of the file at `path` (libsndfile), each the sum over
// its channels of sample / channel count. Nothing when the file does not open, its rate is not
// positive or above MUSIC_MAX_FILE_RATE, the read fails or delivers fewer than two frames, or any
// sample is not finite. `position` is limited to the file's length.
std::optional<MonoExcerpt> readMonoFrames(const std::string& path, long long position, long long frames);

// The length in seconds and the rate of the file at `path`; nothing when it does not open or its
// rate is not positive.
struct AudioFileLength {
    long long frames = 0;
    double sampleRate = 0.0;
};
std::optional<AudioFileLength> audioFileLength(const std::string& path);

// One forward real transform of 512 points with its own buffers. The plan is made once per process
// (estimated, so the same algorithm runs on every machine and every call) and shared; each object's
// buffers are its own, so any number of threads may transform at once.
class Transform512 {
public:
    static constexpr int SIZE = 512;
    static constexpr int BINS = 257;

    Transform512();
    ~Transform512();
    Transform512(const Transform512&) = delete;
    Transform512& operator=(const Transform512&) = delete;

    // False when the buffers or the plan could not be made.
    bool valid() const { return valid_; }
    // SIZE values to fill before `run`.
    float* input() { return input_; }
    // Transforms the input; BINS complex values, bin k at k / SIZE of the rate.
    const std::complex<float>* run();

private:
    float* input_ = nullptr;
    void* output_ = nullptr;
    bool valid_ = false;
};

}  // namespace velmar::smart
