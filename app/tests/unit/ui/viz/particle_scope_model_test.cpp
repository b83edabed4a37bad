// The particle scope's arithmetic: thinning to the budget keeps the oldest and newest sample,
// clipping and placement of a full-scale left sample, the peak envelope and its zoom, frame
// pacing, the pause bloom and the buffer reallocation when the budget grows; a frame's points
// placed together as each alone.
#include "ui/viz/particle_scope_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace velmar::ui::viz {
namespace particle_scope_model_test {

using playback::StereoScopeSample;

std::vector<StereoScopeSample> ramp(int n) {
    std::vector<StereoScopeSample> samples;
    for (int i = 0; i < n; ++i) samples.push_back({0.1f + 0.0001f * static_cast<float>(i), 0.0f});
    return samples;
}

TEST(ParticleScopeModel, ThinsAFrameToTheBudgetKeepingOldestAndNewest) {
    ParticleScopeModel model;
    model.setBudget(1400);
    const auto samples = ramp(5000);
    model.ingest(samples, 1.0);
    const auto particles = model.particles();
    ASSERT_EQ(particles.size(), 1400u);
    EXPECT_FLOAT_EQ(particles.front().age, 0.0f);
    EXPECT_FLOAT_EQ(particles.front().mid, samples.front().mid);
    EXPECT_FLOAT_EQ(particles.back().age, 1.0f);
    EXPECT_FLOAT_EQ(particles.back().mid, samples.back().mid);
    // Ages rise through the frame.
    for (size_t i = 1; i < particles.size(); ++i) EXPECT_GT(particles[i].age, particles[i - 1].age);
    EXPECT_DOUBLE_EQ(model.updatedAt(), 1.0);
}

// Thinned, particle i of a frame of n samples under budget b is sample ⌊(n − 1)·i / (b − 1)⌋, by
// the whole-number quotient: frames just over the budget, one sample over it, a multiple of it
// and far over it, each sample told apart by its value.
TEST(ParticleScopeModel, AThinnedFrameTakesTheEvenlySpreadSamples) {
    struct Case {
        int samples, budget;
    };
    for (const Case c : {Case{1350, 1200}, Case{1201, 1200}, Case{2399, 1200}, Case{3600, 700}, Case{1800 * 3 + 1, 1800}}) {
        SCOPED_TRACE(::testing::Message() << c.samples << " samples, budget " << c.budget);
        std::vector<StereoScopeSample> frame;
        for (int i = 0; i < c.samples; ++i) frame.push_back({static_cast<float>(i), 0.0f});
        ParticleScopeModel model;
        model.setBudget(c.budget);
        model.ingest(frame, 0.0);
        const auto particles = model.particles();
        ASSERT_EQ(particles.size(), static_cast<size_t>(c.budget));
        for (int i = 0; i < c.budget; ++i) {
            const long long expected = static_cast<long long>(c.samples - 1) * i / (c.budget - 1);
            ASSERT_EQ(particles[static_cast<size_t>(i)].mid, static_cast<float>(expected)) << "particle " << i;
        }
    }
    // Within the budget every sample is a particle, in order.
    ParticleScopeModel model;
    model.setBudget(1200);
    model.ingest(std::vector<StereoScopeSample>{{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}}, 0.0);
    ASSERT_EQ(model.particles().size(), 3u);
    EXPECT_EQ(model.particles()[2].mid, 2.0f);
}

// One model through frames whose sample count and budget change, and frames alike in both but
// not in their samples: each frame takes its own samples at the spread of its own two counts, and
// each particle's age is its sample's place in the frame, index / (n - 1).
TEST(ParticleScopeModel, EachFrameIsThinnedByItsOwnCountAndBudget) {
    struct Case {
        int samples, budget;
    };
    ParticleScopeModel model;
    float offset = 0.0f;
    for (const Case c : {Case{1350, 1200}, Case{1350, 1200}, Case{1350, 700}, Case{900, 1200}, Case{1350, 1200},
                         Case{1201, 1200}, Case{2, 1200}, Case{1, 1200}, Case{1350, 1200}}) {
        SCOPED_TRACE(::testing::Message() << c.samples << " samples, budget " << c.budget << ", offset " << offset);
        std::vector<StereoScopeSample> frame;
        for (int i = 0; i < c.samples; ++i) frame.push_back({offset + static_cast<float>(i), 0.0f});
        model.setBudget(c.budget);
        model.ingest(frame, 0.0);
        const auto particles = model.particles();
        const int count = std::min(c.samples, c.budget);
        ASSERT_EQ(particles.size(), static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const long long index =
                c.samples > c.budget ? static_cast<long long>(c.samples - 1) * i / (c.budget - 1) : i;
            const ScopeParticle& particle = particles[static_cast<size_t>(i)];
            ASSERT_EQ(particle.mid, offset + static_cast<float>(index)) << "particle " << i;
            const float age = c.samples == 1 ? 1.0f : static_cast<float>(static_cast<double>(index) / (c.samples - 1));
            ASSERT_EQ(particle.age, age) << "particle " << i;
        }
        offset += 5000.0f;
    }
}

// A frame is packed when first read, with the budget it was taken under.
TEST(ParticleScopeModel, AFrameKeepsTheBudgetItWasTakenUnder) {
    ParticleScopeModel model;
    model.setBudget(1400);
    const auto samples = ramp(5000);
    model.ingest(samples, 1.0);
    model.setBudget(700);
    ASSERT_EQ(model.particles().size(), 1400u);
    EXPECT_FLOAT_EQ(model.particles().back().mid, samples.back().mid);
    model.ingest(samples, 1.1);
    EXPECT_EQ(model.particles().size(), 700u);
}

TEST(ParticleScopeModel, OneSampleIsOneParticleOfAgeOne) {
    ParticleScopeModel model;
    const std::vector<StereoScopeSample> one{{0.2f, 0.1f}};
    model.ingest(one, 0.5);
    ASSERT_EQ(model.particles().size(), 1u);
    EXPECT_FLOAT_EQ(model.particles()[0].age, 1.0f);
    EXPECT_FLOAT_EQ(model.particles()[0].clipped, 0.0f);
}

TEST(ParticleScopeModel, FullScaleLeftIsClippedOnTheUpperLeftDiagonal) {
    ParticleScopeModel model;
    const std::vector<StereoScopeSample> left{{0.70710678f, 0.70710678f}};
    model.ingest(left, 0.0);
    EXPECT_FLOAT_EQ(model.particles()[0].clipped, 1.0f);
    const ScopeParticlePlace p = ParticleScopeModel::place(0.70710678, 0.70710678, 1.0);
    // sqrt(0.70710678) x 0.92 = 0.7736...
    EXPECT_NEAR(p.radius, 0.7736, 1e-4);
    EXPECT_LT(p.x, 0.0);
    EXPECT_NEAR(-p.x, p.y, 1e-9);
    // Full-scale mono points straight up at 0.92.
    const ScopeParticlePlace mono = ParticleScopeModel::place(std::sqrt(2.0), 0.0, 1.0);
    EXPECT_NEAR(mono.x, 0.0, 1e-9);
    EXPECT_NEAR(mono.y, 0.92, 1e-7);
    // A wide drawable squeezes x so circles stay round.
    EXPECT_NEAR(ParticleScopeModel::place(0.70710678, 0.70710678, 1.0, 2.0).x, p.x / 2.0, 1e-9);
}

// The place by its plain definition in polar form: the point turned by 45 degrees and zoomed, its
// angle kept and its distance taken to the square root (times 0.92), then squeezed to the
// drawable; a point too faint to have a direction sits straight up.
ScopeParticlePlace polarPlace(double mid, double side, double zoom, double aspect) {
    const double px = -side * 0.70710678 * zoom;
    const double py = mid * 0.70710678 * zoom;
    const double magnitude = std::hypot(px, py);
    const double radius = 0.92 * std::sqrt(magnitude);
    const double angle = magnitude > 1e-8 ? std::atan2(py, px) : std::acos(-1.0) / 2.0;
    double x = std::cos(angle) * radius, y = std::sin(angle) * radius;
    if (magnitude <= 1e-8) x = 0.0;
    if (aspect > 1.0) x /= aspect;
    else if (aspect > 0.0 && aspect < 1.0) y *= aspect;
    return {x, y, radius, magnitude};
}

TEST(ParticleScopeModel, APlacementIsThePolarDefinitionsOnATableOfPoints) {
    struct Case {
        double mid, side, zoom, aspect;
    };
    // Zoomed distances of 2e-8 and 0.7e-8 lie on each side of the faint-point limit of 1e-8.
    const std::vector<Case> cases{
        {0.3, 0.1, 1.0, 1.0},         {-0.25, 0.6, 1.0, 1.0},      {0.02, -0.01, 3.2, 1.0},
        {-0.8, -0.5, 1.7, 1.0},       {std::sqrt(2.0), 0.0, 1.0, 1.0}, {0.0, -0.9, 1.0, 1.0},
        {0.4, 0.3, 1.0, 2.0},         {0.4, -0.3, 2.5, 0.5},       {0.4, 0.3, 1.0, 0.0},
        {0.0, 2e-8 / 0.70710678, 1.0, 1.0}, {0.0, 0.7e-8 / 0.70710678, 1.0, 1.0},
        {0.7e-8 / 0.70710678, 0.0, 1.0, 0.5}, {0.3, 0.2, -1.5, 1.0}, {0.3, 0.2, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        const ScopeParticlePlace expected = polarPlace(c.mid, c.side, c.zoom, c.aspect);
        const ScopeParticlePlace viaPlacer = ScopeParticlePlacer(c.zoom, c.aspect)(c.mid, c.side);
        const ScopeParticlePlace viaModel = ParticleScopeModel::place(c.mid, c.side, c.zoom, c.aspect);
        for (const ScopeParticlePlace& got : {viaPlacer, viaModel}) {
            SCOPED_TRACE(::testing::Message() << "mid " << c.mid << " side " << c.side << " zoom " << c.zoom << " aspect " << c.aspect);
            EXPECT_NEAR(got.x, expected.x, 1e-12);
            EXPECT_NEAR(got.y, expected.y, 1e-12);
            EXPECT_NEAR(got.radius, expected.radius, 1e-12);
            EXPECT_NEAR(got.magnitude, expected.magnitude, 1e-12);
        }
    }
    // The faint side of the limit points straight up; the other side already points left.
    const ScopeParticlePlace faint = ParticleScopeModel::place(0.0, 0.7e-8 / 0.70710678, 1.0);
    EXPECT_EQ(faint.x, 0.0);
    EXPECT_GT(faint.y, 0.0);
    const ScopeParticlePlace readable = ParticleScopeModel::place(0.0, 2e-8 / 0.70710678, 1.0);
    EXPECT_LT(readable.x, 0.0);
    EXPECT_NEAR(readable.y, 0.0, 1e-12);
}

// A frame's points placed together land where each lands alone, to the bit: pairs and the odd
// one out, faint points on both sides of the limit, the centre itself, a point with no distance to
// read, zooms that turn the picture and aspects that squeeze either axis.
TEST(ParticleScopeModel, AFramePlacedTogetherIsEachPointPlacedAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<ScopeParticle> points{
        {0.3f, 0.1f, 0, 0},   {-0.25f, 0.6f, 0, 0}, {0.0f, 0.0f, 0, 0},     {0.02f, -0.01f, 0, 0},
        {0.0f, 1e-9f, 0, 0},  {0.0f, 3e-8f, 0, 0},  {1.41421356f, 0, 0, 0}, {-0.8f, -0.5f, 0, 0},
        {nan, 0.2f, 0, 0},    {0.0f, -0.9f, 0, 0},  {-1e-9f, 0.0f, 0, 0},
    };
    for (const double zoom : {1.0, 3.2, -1.5, 0.0}) {
        for (const double aspect : {1.0, 2.0, 0.5}) {
            const ScopeParticlePlacer placer(zoom, aspect);
            // Every length from none to all: each point is placed within a pair and as the odd one out.
            for (size_t count = 0; count <= points.size(); ++count) {
                const std::span<const ScopeParticle> frame(points.data(), count);
                std::vector<ScopeParticlePlace> together(count);
                placer.placeAll(frame, together.data());
                for (size_t i = 0; i < count; ++i) {
                    SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " aspect " << aspect << " point " << i << " of " << count);
                    const ScopeParticlePlace alone = placer(points[i].mid, points[i].side);
                    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
                    EXPECT_EQ(bits(together[i].x), bits(alone.x));
                    EXPECT_EQ(bits(together[i].y), bits(alone.y));
                    EXPECT_EQ(bits(together[i].radius), bits(alone.radius));
                    EXPECT_EQ(bits(together[i].magnitude), bits(alone.magnitude));
                }
            }
        }
    }
    // And by the plain definition, away from the faint limit.
    std::vector<ScopeParticlePlace> placed(points.size());
    ScopeParticlePlacer(1.7, 1.0).placeAll(points, placed.data());
    for (const size_t i : {0u, 1u, 3u, 6u, 7u, 9u}) {
        const ScopeParticlePlace expected = polarPlace(points[i].mid, points[i].side, 1.7, 1.0);
        EXPECT_NEAR(placed[i].x, expected.x, 1e-12);
        EXPECT_NEAR(placed[i].y, expected.y, 1e-12);
        EXPECT_NEAR(placed[i].radius, expected.radius, 1e-12);
    }
    // The faint point sits straight up in both lanes of a pair.
    EXPECT_EQ(placed[4].x, 0.0);
    EXPECT_GT(placed[4].y, 0.0);
    EXPECT_EQ(placed[2].x, 0.0);
    EXPECT_EQ(placed[2].y, 0.0);
}

TEST(ParticleScopeModel, EmptyFrameDecaysTheEnvelopeAndLeavesNoParticles) {
    ParticleScopeModel model;
    model.ingest({}, 0.0);
    EXPECT_NEAR(model.peakEnvelope(), 0.329f, 1e-6);
    EXPECT_TRUE(model.particles().empty());
    EXPECT_DOUBLE_EQ(model.zoom(), 1.0);
}

TEST(ParticleScopeModel, ZoomFollowsTheEnvelope) {
    struct Case {
        double envelope, zoom;
    };
    for (const Case c : {Case{0.11, 2.0}, Case{0.03, 3.2}, Case{0.3, 1.0}, Case{0.22, 1.0}, Case{0.04, 3.2}, Case{0.1, 2.2}}) {
        EXPECT_NEAR(ParticleScopeModel::zoomFor(c.envelope), c.zoom, 1e-12) << c.envelope;
    }
}

TEST(ParticleScopeModel, PauseBloomPeaksHalfwayAndReleasesTheParticles) {
    ParticleScopeModel model;
    model.ingest(ramp(100), 0.0);
    EXPECT_FALSE(model.setPresentation(true, true, 1.0));
    EXPECT_DOUBLE_EQ(model.globalOpacity(1.0), 1.0);
    EXPECT_FALSE(model.setPresentation(true, false, 2.0));  // the clock draws the bloom
    EXPECT_TRUE(model.animating(2.3));
    EXPECT_NEAR(model.bloomScale(2.31), 1.16, 1e-9);
    EXPECT_NEAR(model.globalOpacity(2.31), 0.5, 1e-9);
    EXPECT_FALSE(model.releaseAfterBloom(2.5));
    EXPECT_NEAR(model.globalOpacity(2.62), 0.0, 1e-9);
    EXPECT_FALSE(model.animating(2.62));
    EXPECT_TRUE(model.releaseAfterBloom(2.62));
    EXPECT_TRUE(model.particles().empty());
    // Restarting returns to full opacity at once.
    model.setPresentation(true, true, 3.0);
    EXPECT_DOUBLE_EQ(model.globalOpacity(3.0), 1.0);
}

TEST(ParticleScopeModel, StoppedWithoutParticlesStartsNoBloom) {
    ParticleScopeModel model;
    EXPECT_TRUE(model.setPresentation(true, false, 1.0));
    EXPECT_FALSE(model.animating(1.1));
    EXPECT_TRUE(model.setPresentation(false, true, 1.2));  // inactive: one redraw
}

TEST(ParticleScopeModel, GrowingTheBudgetReallocatesAndShrinkingKeeps) {
    ParticleScopeModel model;
    model.setBudget(700);
    model.ingest(ramp(10), 0.0);
    EXPECT_EQ(model.vertexCapacity(), 701);
    EXPECT_EQ(model.allocations(), 1);
    model.ingest(ramp(10), 0.1);
    EXPECT_EQ(model.currentSlot(), 1);
    model.setBudget(1800);
    model.ingest(ramp(10), 0.2);
    EXPECT_EQ(model.vertexCapacity(), 1801);
    EXPECT_EQ(model.allocations(), 2);
    EXPECT_EQ(model.currentSlot(), 0);
    model.setBudget(700);
    model.ingest(ramp(10), 0.3);
    EXPECT_EQ(model.vertexCapacity(), 1801);
    EXPECT_EQ(model.allocations(), 2);
}

TEST(ParticleScopeModel, BudgetIsClampedBeforeAnyBufferIsSized) {
    ParticleScopeModel model;
    model.setBudget(2'000'000'000);
    EXPECT_EQ(model.budget(), 1800);
    model.ingest(ramp(3000), 0.0);
    EXPECT_EQ(model.vertexCapacity(), 1801);
    EXPECT_EQ(model.particles().size(), 1800u);
    model.setBudget(-5);
    EXPECT_EQ(model.budget(), 700);
}

}  // namespace particle_scope_model_test
}  // namespace velmar::ui::viz
