#pragma once
// The particle scope's arithmetic, apart from any drawing: how a frame of one band's stereo
// samples becomes particles (thinned evenly to the budget so the oldest and the newest sample
// stay), the decaying peak envelope that drives the automatic zoom, the three rotating particle
// buffers, the pause bloom (the cloud swells and fades over 0.62 s after playback stops, then the
// particles are released) and the frame pacing by frames per second with a 10 % tolerance.
//
// The view (GL or QPainter) reads it; tests drive it with plain numbers. Main thread only.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "playback/monitoring/stereo_scope_feed.h"

namespace velmar::ui::viz {

// One particle as the GPU reads it: four packed floats.
struct ScopeParticle {
    float mid = 0.0f;
    float side = 0.0f;
    float age = 0.0f;      // 0 the oldest sample of the frame, 1 the newest
    float clipped = 0.0f;  // 1 when the left or right channel reaches 0.9998 of full scale
};
static_assert(sizeof(ScopeParticle) == 16);

// Where a particle lies in normalised device coordinates (y up), and its energy.
struct ScopeParticlePlace {
    double x = 0.0;
    double y = 0.0;
    double radius = 0.0;     // distance from the centre after the square-root scale
    double magnitude = 0.0;  // zoomed distance before it
};

// Where a frame's points go at one zoom in a drawable of width / height `aspect`: the frame's
// constants are worked out once, so a point costs two square roots and a division.
class ScopeParticlePlacer {
public:
    ScopeParticlePlacer(double zoom, double aspect = 1.0);

    ScopeParticlePlace operator()(double mid, double side) const {
        // The zoom scales every distance alike, so the direction is that of the unzoomed point and
        // the square-root radius is the zoom's root times the point's.
        const double distance = std::sqrt(mid * mid + side * side);
        const double magnitude = distanceScale_ * distance;
        const double root = std::sqrt(distance);
        // So faint a point has no direction left to read: it sits straight up.
        if (!(magnitude > 1e-8)) return {0.0, rootScale_ * root * yAspect_, rootScale_ * root, magnitude};
        const double inverseRoot = 1.0 / root;
        return {-side * xScale_ * inverseRoot, mid * yScale_ * inverseRoot, rootScale_ * root, magnitude};
    }
    // Every particle's place, `out[i]` that of `particles[i]`, to the bit as one point at a time:
    // two points share each square root and division (a frame places over a thousand points, and
    // those operations are most of a point's cost).
    void placeAll(std::span<const ScopeParticle> particles, ScopeParticlePlace* out) const;

private:
    double distanceScale_;  // the zoomed distance of a unit (mid, side) distance
    double rootScale_;      // the radius of a unit distance
    double yAspect_;
    double xScale_;  // x of a unit direction times the square root of a unit distance
    double yScale_;
};

class ParticleScopeModel {
public:
    // A budget outside this range is clamped before any buffer is sized.
    static constexpr int MIN_BUDGET = 700;
    static constexpr int MAX_BUDGET = 1800;
    static constexpr int DEFAULT_BUDGET = 1200;
    static constexpr int BUFFER_COUNT = 3;
    static constexpr float INITIAL_ENVELOPE = 0.35f;
    static constexpr float ENVELOPE_DECAY = 0.94f;
    static constexpr double BLOOM_SECONDS = 0.62;
    static constexpr double CLIP_LEVEL = 0.9998;
    static constexpr double MAX_ZOOM = 3.2;

    ParticleScopeModel();

    void setBudget(int budget);
    int budget() const { return budget_; }

    // Takes one frame (oldest first) taken at `at` for the next rotating buffer; its particles are
    // packed there when first read.
    void ingest(std::span<const playback::StereoScopeSample> samples, double at);

    // The particles of the latest frame (empty when none or released).
    std::span<const ScopeParticle> particles() const;
    int count() const { return count_; }
    double updatedAt() const { return updatedAt_; }
    // Counts the changes of the particles (each frame taken, each release).
    std::uint64_t generation() const { return generation_; }
    float peakEnvelope() const { return peakEnvelope_; }
    int vertexCapacity() const { return vertexCapacity_; }
    int currentSlot() const { return currentSlot_; }
    // How many times the three buffers were (re)allocated.
    int allocations() const { return allocations_; }

    // Playback and presentation state as last told, at media time `now`. Returns whether the view
    // needs one redraw now (inactive, or nothing left to animate).
    bool setPresentation(bool active, bool playing, double now);
    bool active() const { return active_; }
    bool playing() const { return playing_; }
    std::optional<double> pauseStartedAt() const { return pauseStartedAt_; }

    // 0 without a pause, else the elapsed part of the bloom, 0 ... 1.
    double pauseProgress(double now) const;
    // 1 while playing, else fades out with a smooth step over the bloom.
    double globalOpacity(double now) const;
    // Point-size factor of the bloom: up to 1.16 halfway through.
    double bloomScale(double now) const;
    // Whether the clock should animate: active and playing or within the bloom.
    bool animating(double now) const;

    // After a frame drawn at `now`: once stopped and the bloom is complete, the particles go.
    // Returns true when they were released.
    bool releaseAfterBloom(double now);

    static double zoomFor(double envelope);
    double zoom() const { return zoomFor(peakEnvelope_); }
    // The place of a (mid, side) point at `zoom` in a drawable of width / height `aspect`.
    static ScopeParticlePlace place(double mid, double side, double zoom, double aspect = 1.0);
    // The point size in pixels of a point of `magnitude` in a pass of `passSize`.
    static double pointSize(double passSize, double pauseProgress, double magnitude);

private:
    // The buffer after the current one, made the current one, with room for `records`.
    std::vector<ScopeParticle>& nextBuffer(int records);

    // Fills the current buffer from the last frame taken.
    void pack() const;

    int budget_ = DEFAULT_BUDGET;
    // Filled on first reading (within their reserved capacity).
    mutable std::array<std::vector<ScopeParticle>, BUFFER_COUNT> buffers_;
    // The last frame taken and the budget then, until it is packed.
    std::vector<playback::StereoScopeSample> pending_;
    int pendingBudget_ = DEFAULT_BUDGET;
    mutable bool packed_ = true;
    // The samples a frame of `pickN_` thinned to `pickLimit_` particles takes, oldest first, with
    // their ages.
    struct Pick {
        int32_t index = 0;
        float age = 0.0f;
    };
    mutable std::vector<Pick> picks_;
    mutable int64_t pickN_ = -1;
    mutable int64_t pickLimit_ = -1;
    bool buffersMade_ = false;
    int vertexCapacity_ = 0;
    int currentSlot_ = 0;
    int allocations_ = 0;
    int count_ = 0;
    bool hasVertices_ = false;
    double updatedAt_ = 0.0;
    std::uint64_t generation_ = 0;
    float peakEnvelope_ = INITIAL_ENVELOPE;
    bool active_ = false;
    bool playing_ = false;
    std::optional<double> pauseStartedAt_;
};

}  // namespace velmar::ui::viz
