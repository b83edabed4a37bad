// The tonal EQ's scope routing and phase mode, inferred, applied and compared.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/eq_scope_routing.h"

namespace eq_scope_routing_test {

using namespace velmar;
using model::EQBandParam;
using model::EQBandPlacement;
using model::EQBandType;
using model::EQPhaseMode;
using model::EQScopeMode;
using model::EQScopeRoutingMode;

EQBandParam band(std::string id, EQBandType type, double freq, std::optional<EQScopeMode> scope = std::nullopt) {
    EQBandParam b;
    b.id = std::move(id);
    b.type = type;
    b.freq = freq;
    b.scope = scope;
    return b;
}

TEST(EQScopeRouting, InferredFromTheBandsScopes) {
    EXPECT_EQ(settings::inferredEQScopeRouting({band("a", EQBandType::bell, 100.0),
                                                band("b", EQBandType::bell, 200.0, EQScopeMode::stereo),
                                                band("c", EQBandType::bell, 300.0, EQScopeMode::stereo)}),
              EQScopeRoutingMode::stereo);
    EXPECT_EQ(settings::inferredEQScopeRouting({band("a", EQBandType::bell, 100.0, EQScopeMode::mid),
                                                band("b", EQBandType::bell, 200.0, EQScopeMode::side)}),
              EQScopeRoutingMode::perBand);
    EXPECT_EQ(settings::inferredEQScopeRouting({band("a", EQBandType::bell, 100.0, EQScopeMode::side)}),
              EQScopeRoutingMode::side);
    EXPECT_EQ(settings::inferredEQScopeRouting({}), EQScopeRoutingMode::perBand);
}

TEST(EQScopeRouting, GlobalScopeTakesTheFirstExplicitRouting) {
    std::vector<EQBandParam> bands = {band("a", EQBandType::bell, 100.0), band("b", EQBandType::bell, 200.0)};
    bands[0].scopeRouting = EQScopeRoutingMode::mid;
    bands[1].scopeRouting = EQScopeRoutingMode::side;
    EXPECT_EQ(settings::globalEQScope(bands), EQScopeRoutingMode::mid);
    // Going to mid and back to per-band keeps each band's own scope.
    bands[1].scope = EQScopeMode::side;
    const auto perBand = settings::withEQScopeRouting(settings::withEQScopeRouting(bands, EQScopeRoutingMode::mid),
                                                      EQScopeRoutingMode::perBand);
    EXPECT_EQ(perBand[1].scope, EQScopeMode::side);
    EXPECT_EQ(perBand[0].scopeRouting, EQScopeRoutingMode::perBand);
}

TEST(EQScopeRouting, MixedPhasePutsBandsFrom250HzOnTheLinearKernel) {
    EQBandParam post = band("hs", EQBandType::highShelf, 8000.0);
    post.placement = EQBandPlacement::post;
    const std::vector<EQBandParam> bands = {band("lo", EQBandType::bell, 200.0), band("at", EQBandType::bell, 250.0),
                                            post, band("hp", EQBandType::highpass, 30.0)};
    const auto mixed = settings::applyingEQPhaseMode(EQPhaseMode::mixed, bands);
    EXPECT_EQ(mixed[0].linearPhase, false);
    EXPECT_EQ(mixed[1].linearPhase, true);
    EXPECT_EQ(mixed[2].linearPhase, false);
    EXPECT_EQ(mixed[3].linearPhase, false);
    for (const EQBandParam& b : mixed) EXPECT_EQ(b.phaseMode, EQPhaseMode::mixed);
    const auto linear = settings::applyingEQPhaseMode(EQPhaseMode::linear, bands);
    EXPECT_EQ(linear[3].linearPhase, true);
    EXPECT_EQ(linear[2].linearPhase, false);
}

TEST(EQScopeRouting, NormalizedListCarriesRoutingAndPhaseInEveryBand) {
    std::vector<EQBandParam> bands = {band("a", EQBandType::bell, 100.0, EQScopeMode::mid),
                                      band("b", EQBandType::bell, 1000.0, EQScopeMode::mid)};
    bands[1].linearPhase = true;  // no phase mode anywhere: the list reads as linear
    const auto normal = settings::normalizedEQScopeRouting(bands);
    for (const EQBandParam& b : normal) {
        EXPECT_EQ(b.scopeRouting, EQScopeRoutingMode::mid);
        EXPECT_EQ(b.phaseMode, EQPhaseMode::linear);
        EXPECT_EQ(b.linearPhase, true);
    }
    EXPECT_EQ(normal[0].scope, EQScopeMode::mid);
    EXPECT_EQ(settings::normalizedEQScopeRouting(normal), normal);  // idempotent
}

TEST(EQBandsMatch, TolerancesAndOrder) {
    const std::vector<EQBandParam> base = {band("a", EQBandType::bell, 1000.0), band("hp", EQBandType::highpass, 30.0)};
    const auto with = [&](auto change) {
        std::vector<EQBandParam> other = base;
        change(other);
        return settings::eqBandsMatch(base, other, false);
    };
    EXPECT_TRUE(with([](auto& b) { b[0].freq = 1000.5; }));
    EXPECT_FALSE(with([](auto& b) { b[0].freq = 1000.7; }));
    EXPECT_TRUE(with([](auto& b) { b[0].gain = 0.05; }));
    EXPECT_FALSE(with([](auto& b) { b[0].gain = 0.07; }));
    EXPECT_TRUE(with([](auto& b) { b[0].q = 1.414; }));  // the bell's default Q
    EXPECT_TRUE(with([](auto& b) {
        b[1].q = 3.0;
        b[1].placement = EQBandPlacement::post;  // pass filters: Q and placement do not count
    }));
    EXPECT_FALSE(with([](auto& b) { b[0].placement = EQBandPlacement::post; }));
    EXPECT_FALSE(with([](auto& b) { std::swap(b[0], b[1]); }));
    EXPECT_FALSE(with([](auto& b) { b[0].freq = std::numeric_limits<double>::quiet_NaN(); }));
    std::vector<EQBandParam> bypassed = base;
    bypassed[0].enabled = false;
    EXPECT_TRUE(settings::eqBandsMatch(base, bypassed, false));
    EXPECT_FALSE(settings::eqBandsMatch(base, bypassed, true));
    EXPECT_TRUE(settings::eqBandsMatch({}, {}, true));
}

}  // namespace eq_scope_routing_test
