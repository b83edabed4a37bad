// The compiled-program cache: a stored program is reused without compiling, the first program
// stored for a key wins when two compilations race, and a failed compilation is not kept.
#include "ui/viz/gl_program_cache.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmar::ui::viz {
namespace gl_program_cache_test {

struct FakeProgram {
    int id = 0;
};

const GlProgramKey spectrumKey{1, QStringLiteral("spectrumVertex"), QStringLiteral("spectrumFragment"), GlBlend::alpha};

TEST(GlProgramCache, StoredProgramIsReusedWithoutCompiling) {
    GlProgramCacheOf<FakeProgram> cache;
    int compiles = 0;
    const auto compile = [&] {
        ++compiles;
        return std::make_shared<FakeProgram>(FakeProgram{compiles});
    };
    const auto first = cache.obtain(spectrumKey, compile);
    const auto second = cache.obtain(spectrumKey, compile);
    EXPECT_EQ(first, second);
    EXPECT_EQ(compiles, 1);
    // Another blend, share group or function name is another program.
    GlProgramKey additive = spectrumKey;
    additive.blend = GlBlend::additive;
    GlProgramKey otherGroup = spectrumKey;
    otherGroup.shareGroup = 2;
    EXPECT_NE(cache.obtain(additive, compile), first);
    EXPECT_NE(cache.obtain(otherGroup, compile), first);
    EXPECT_EQ(cache.size(), 3u);
}

TEST(GlProgramCache, FirstStoredWinsWhenCompilationsRace) {
    GlProgramCacheOf<FakeProgram> cache;
    std::shared_ptr<FakeProgram> storedMeanwhile;
    // While this caller compiles (outside the lock), another one stores its program first.
    const auto result = cache.obtain(spectrumKey, [&] {
        storedMeanwhile = cache.obtain(spectrumKey, [] { return std::make_shared<FakeProgram>(FakeProgram{1}); });
        return std::make_shared<FakeProgram>(FakeProgram{2});
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, 1);
    EXPECT_EQ(result, storedMeanwhile);
    EXPECT_EQ(cache.find(spectrumKey), storedMeanwhile);
}

TEST(GlProgramCache, FailuresAreNotStored) {
    GlProgramCacheOf<FakeProgram> cache;
    EXPECT_EQ(cache.obtain(spectrumKey, [] { return std::shared_ptr<FakeProgram>(); }), nullptr);
    EXPECT_EQ(cache.size(), 0u);
    int compiles = 0;
    const auto later = cache.obtain(spectrumKey, [&] {
        ++compiles;
        return std::make_shared<FakeProgram>(FakeProgram{7});
    });
    ASSERT_TRUE(later);
    EXPECT_EQ(compiles, 1);
    EXPECT_EQ(later->id, 7);
}

}  // namespace gl_program_cache_test
}  // namespace velmar::ui::viz
