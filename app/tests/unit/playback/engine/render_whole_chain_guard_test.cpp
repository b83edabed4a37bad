// The whole live chain under the render guard: the run of whole_chain_run.h (twelve fully
// processed stems, every song stage on, each revision at 44.1 and 48 kHz, kernel publications
// and resets between buffers). No callback may allocate, free, lock or write.
#include <gtest/gtest.h>

#include "unit/playback/render_guard.h"
#include "unit/playback/whole_chain_run.h"

namespace velmar::playback {
namespace render_whole_chain_guard_test {

using testing::RenderViolations;

TEST(RenderGuardWholeChain, EveryStageTwelveStemsRevisionsRatesResetsAndKernelPublications) {
    testing::installRenderGuard();
    testing::resetRenderViolations();
    const std::vector<testing::WholeChainRow> rows = testing::runWholeChain();
    testing::removeRenderGuard();
    EXPECT_EQ(rows.size(), 6u);
    const RenderViolations seen = testing::renderViolations();
    EXPECT_EQ(seen.total(), 0u) << "allocations " << seen.allocations << ", frees " << seen.frees << ", locks "
                                << seen.locks << ", writes " << seen.writes;
}

}  // namespace
}  // namespace velmar::playback
