// Every processor driven by an amount returns its input unchanged, and without delay, at an
// amount of 0 or below.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "processors/click_pop_guard.h"
#include "processors/dc_rumble_cleanup.h"
#include "processors/de_sizzle.h"
#include "processors/dynamic_band_reduction.h"
#include "processors/resonance_suppressor.h"
#include "processors/smoothness.h"
#include "unit/processors/signal_fixtures.h"

namespace velmar::dsp {
namespace zero_amount_test {

TEST(ZeroAmount, EveryAmountDrivenProcessorReturnsItsInput) {
    constexpr double FS = 44100.0;
    // Loud, spiky, resonant material that each of them would otherwise change.
    auto l = fixtures::gaussian_noise(30000, 0.2, 1);
    auto r = fixtures::gaussian_noise(30000, 0.2, 2);
    fixtures::add_to(l, fixtures::sine(30000, FS, 1060.0, 0.5));
    l[5000] = 0.99;
    const AudioBuffer x = fixtures::buffer_of({l, r});

    const std::vector<std::pair<std::string, std::function<AudioBuffer(double)>>> processors{
        {"sub_rumble_cleanup", [&](double a) { return sub_rumble_cleanup(x, FS, a); }},
        {"click_pop_guard", [&](double a) { return click_pop_guard(x, FS, a); }},
        {"harshness_tame", [&](double a) { return harshness_tame(x, FS, a); }},
        {"de_mud", [&](double a) { return de_mud(x, FS, a); }},
        {"de_ess", [&](double a) { return de_ess(x, FS, a); }},
        {"soothe", [&](double a) { return soothe(x, FS, a); }},
        {"resonance_suppress", [&](double a) { return resonance_suppress(x, FS, a); }},
        {"de_sizzle", [&](double a) { return de_sizzle(x, FS, a); }},
    };
    for (const auto& [name, run] : processors) {
        for (double amount : {0.0, -0.0, -0.5}) EXPECT_EQ(run(amount).channels, x.channels) << name << " " << amount;
        EXPECT_NE(run(1.0).channels, x.channels) << name << " must act at amount 1";
    }
}

}  // namespace
}  // namespace velmar::dsp
