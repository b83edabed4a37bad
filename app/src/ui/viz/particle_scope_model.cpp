#include "ui/viz/particle_scope_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmar::ui::viz {

ParticleScopeModel::ParticleScopeModel() { setBudget(DEFAULT_BUDGET); }

void ParticleScopeModel::setBudget(int budget) { budget_ = std::clamp(budget, MIN_BUDGET, MAX_BUDGET); }

void ParticleScopeModel::ingest(std::span<const playback::StereoScopeSample> samples, double at) {
    const int64_t b = budget_;
    const int64_t n = static_cast<int64_t>(samples.size());
    const int64_t limit = std::min(b, n);
    // The next buffer is taken now; it is filled when the particles are first read (frames come
    // faster than they are drawn, and a frame that is never drawn is never packed).
    nextBuffer(static_cast<int>(std::max<int64_t>(limit, 0)));
    if (n == 0) {
        peakEnvelope_ = std::max(0.0f, peakEnvelope_ * ENVELOPE_DECAY);
    } else {
        float framePeak = 0.0f;
        for (const playback::StereoScopeSample& s : samples) framePeak = std::max({framePeak, std::fabs(s.mid), std::fabs(s.side)});
        peakEnvelope_ = std::max(framePeak, peakEnvelope_ * ENVELOPE_DECAY);
    }
    pending_.assign(samples.begin(), samples.end());
    pendingBudget_ = budget_;
    packed_ = false;
    hasVertices_ = true;
    count_ = static_cast<int>(std::max<int64_t>(limit, 0));
    updatedAt_ = at;
    ++generation_;
}

void ParticleScopeModel::pack() const {
    packed_ = true;
    std::vector<ScopeParticle>& target = buffers_[static_cast<size_t>(currentSlot_)];
    target.clear();
    const std::span<const playback::StereoScopeSample> samples = pending_;
    const int64_t b = pendingBudget_;
    const int64_t n = static_cast<int64_t>(samples.size());
    const int64_t limit = std::min(b, n);
    if (limit <= 0) return;
    // Which samples a frame of n thinned to `limit` takes, and their ages, depend on those two
    // counts alone, which stay the same from frame to frame: worked out once for them (two
    // divisions a particle were most of a frame's packing).
    if (pickN_ != n || pickLimit_ != limit) {
        pickN_ = n;
        pickLimit_ = limit;
        picks_.resize(static_cast<size_t>(limit));
        const bool thin = n > b && limit >= 2;
        for (int64_t i = 0; i < limit; ++i) {
            int64_t index = i;
            if (thin) {
                const double spread = std::floor(static_cast<double>(n - 1) * static_cast<double>(i) / static_cast<double>(limit - 1));
                index = std::min(n - 1, static_cast<int64_t>(spread));
            }
            const float age = n == 1 ? 1.0f : static_cast<float>(static_cast<double>(index) / static_cast<double>(n - 1));
            picks_[static_cast<size_t>(i)] = {static_cast<int32_t>(index), age};
        }
    }
    for (const Pick& pick : picks_) {
        const playback::StereoScopeSample& s = samples[static_cast<size_t>(pick.index)];
        const float left = std::fabs((s.mid + s.side) * 0.70710677f);
        const float right = std::fabs((s.mid - s.side) * 0.70710677f);
        const float clipped = std::max(left, right) >= static_cast<float>(CLIP_LEVEL) ? 1.0f : 0.0f;
        target.push_back({s.mid, s.side, pick.age, clipped});
    }
}

std::vector<ScopeParticle>& ParticleScopeModel::nextBuffer(int records) {
    const int needed = std::max({1, records, budget_ + 1});
    if (!buffersMade_ || vertexCapacity_ < needed) {
        vertexCapacity_ = needed;
        for (std::vector<ScopeParticle>& buffer : buffers_) {
            buffer.clear();
            buffer.shrink_to_fit();
            buffer.reserve(static_cast<size_t>(needed));
        }
        buffersMade_ = true;
        currentSlot_ = 0;
        ++allocations_;
    } else {
        currentSlot_ = (currentSlot_ + 1) % BUFFER_COUNT;
    }
    // Filled within the reserved capacity: no allocation.
    return buffers_[static_cast<size_t>(currentSlot_)];
}

std::span<const ScopeParticle> ParticleScopeModel::particles() const {
    if (!hasVertices_ || count_ <= 0) return {};
    if (!packed_) pack();
    return {buffers_[static_cast<size_t>(currentSlot_)].data(), static_cast<size_t>(count_)};
}

bool ParticleScopeModel::setPresentation(bool active, bool playing, double now) {
    const bool wasPlaying = playing_;
    playing_ = playing;
    bool settled = true;
    if (playing) {
        pauseStartedAt_.reset();
    } else if (wasPlaying) {
        pauseStartedAt_ = now;
        settled = false;
    } else if (pauseStartedAt_) {
        settled = false;
    } else if (count_ >= 1) {
        pauseStartedAt_ = now;
        settled = false;
    }
    active_ = active;
    if (!active) return true;
    if (playing) return false;
    if (!settled && now - *pauseStartedAt_ < BLOOM_SECONDS) return false;
    return true;
}

double ParticleScopeModel::pauseProgress(double now) const {
    if (!pauseStartedAt_) return 0.0;
    return std::clamp((now - *pauseStartedAt_) / BLOOM_SECONDS, 0.0, 1.0);
}

double ParticleScopeModel::globalOpacity(double now) const {
    if (playing_) return 1.0;
    const double p = std::min(pauseProgress(now), 1.0);
    return 1.0 - p * p * (3.0 - 2.0 * p);
}

double ParticleScopeModel::bloomScale(double now) const {
    return 1.0 + std::sin(pauseProgress(now) * std::numbers::pi) * 0.16;
}

bool ParticleScopeModel::animating(double now) const {
    if (!active_) return false;
    return playing_ || (pauseStartedAt_ && now - *pauseStartedAt_ < BLOOM_SECONDS);
}

bool ParticleScopeModel::releaseAfterBloom(double now) {
    if (playing_ || !pauseStartedAt_ || pauseProgress(now) < 1.0 || count_ == 0) return false;
    hasVertices_ = false;
    count_ = 0;
    ++generation_;
    return true;
}

double ParticleScopeModel::zoomFor(double envelope) {
    if (envelope >= 0.22) return 1.0;
    if (envelope <= 0.04) return MAX_ZOOM;
    return std::min(0.22 / envelope, MAX_ZOOM);
}

ScopeParticlePlacer::ScopeParticlePlacer(double zoom, double aspect) {
    // (mid, side) turns by 45 degrees onto the screen's axes and is zoomed.
    const double scale = 0.70710678 * zoom;
    distanceScale_ = std::fabs(scale);
    // A square-root radial scale keeps the angle: quiet material opens up, peaks do not pile up.
    rootScale_ = std::sqrt(distanceScale_) * 0.92;
    // A negative zoom turns the picture half round.
    const double direction = scale < 0.0 ? -rootScale_ : rootScale_;
    const double xAspect = aspect > 1.0 ? 1.0 / aspect : 1.0;
    yAspect_ = aspect > 0.0 && aspect < 1.0 ? aspect : 1.0;
    xScale_ = direction * xAspect;
    yScale_ = direction * yAspect_;
}

void ScopeParticlePlacer::placeAll(std::span<const ScopeParticle> particles, ScopeParticlePlace* out) const {
    size_t i = 0;
#if defined(__SSE2__)
    // The same operations in the same order as operator(), two points a lane each: the packed
    // square root, product and quotient round as the single ones do.
    const __m128d distanceScale = _mm_set1_pd(distanceScale_), rootScale = _mm_set1_pd(rootScale_);
    const __m128d yAspect = _mm_set1_pd(yAspect_), xScale = _mm_set1_pd(xScale_), yScale = _mm_set1_pd(yScale_);
    const __m128d one = _mm_set1_pd(1.0), faintLimit = _mm_set1_pd(1e-8), sign = _mm_set1_pd(-0.0);
    for (; i + 2 <= particles.size(); i += 2) {
        const __m128d mid = _mm_set_pd(double(particles[i + 1].mid), double(particles[i].mid));
        const __m128d side = _mm_set_pd(double(particles[i + 1].side), double(particles[i].side));
        const __m128d distance = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(mid, mid), _mm_mul_pd(side, side)));
        const __m128d magnitude = _mm_mul_pd(distanceScale, distance);
        const __m128d root = _mm_sqrt_pd(distance);
        const __m128d radius = _mm_mul_pd(rootScale, root);
        const __m128d inverseRoot = _mm_div_pd(one, root);
        __m128d x = _mm_mul_pd(_mm_mul_pd(_mm_xor_pd(side, sign), xScale), inverseRoot);
        __m128d y = _mm_mul_pd(_mm_mul_pd(mid, yScale), inverseRoot);
        // A faint point (or one with no distance to read) sits straight up.
        const __m128d readable = _mm_cmpgt_pd(magnitude, faintLimit);
        x = _mm_and_pd(readable, x);
        y = _mm_or_pd(_mm_and_pd(readable, y), _mm_andnot_pd(readable, _mm_mul_pd(radius, yAspect)));
        alignas(16) double xs[2], ys[2], radii[2], magnitudes[2];
        _mm_store_pd(xs, x);
        _mm_store_pd(ys, y);
        _mm_store_pd(radii, radius);
        _mm_store_pd(magnitudes, magnitude);
        out[i] = {xs[0], ys[0], radii[0], magnitudes[0]};
        out[i + 1] = {xs[1], ys[1], radii[1], magnitudes[1]};
    }
#endif
    for (; i < particles.size(); ++i) out[i] = (*this)(particles[i].mid, particles[i].side);
}

ScopeParticlePlace ParticleScopeModel::place(double mid, double side, double zoom, double aspect) {
    return ScopeParticlePlacer(zoom, aspect)(mid, side);
}

double ParticleScopeModel::pointSize(double passSize, double pauseProgress, double magnitude) {
    return passSize * (1.0 + std::sin(pauseProgress * std::numbers::pi) * 0.16) * (0.88 + std::min(magnitude, 1.0) * 0.22);
}

}  // namespace velmar::ui::viz
