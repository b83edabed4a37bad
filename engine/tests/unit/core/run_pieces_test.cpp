#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/memory_policy.h"
#include "core/worker_pool.h"

namespace velmar {
namespace run_pieces_test {

TEST(RunPieces, CoversTheRangeOnceInPiecesOfTheGrain) {
    std::mutex mutex;
    std::set<std::pair<std::size_t, std::size_t>> seen;
    std::vector<int> hits(1000, 0);
    run_pieces(piece_pool(), hits.size(), 64, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) ++hits[i];
        std::lock_guard<std::mutex> lock(mutex);
        seen.insert({begin, end});
    });
    for (const int h : hits) EXPECT_EQ(h, 1);
    ASSERT_EQ(seen.size(), 16u);  // 15 of 64 and one of 40
    EXPECT_EQ(*seen.rbegin(), std::make_pair(std::size_t{960}, std::size_t{1000}));
    EXPECT_GE(piece_pool().worker_count(), 2u);
    EXPECT_EQ(piece_pool().level(), channel_pool().level() + 1);
}

TEST(RunPieces, OnePieceRunsOnTheCallingThreadAndNoneRunsNothing) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    run_pieces(piece_pool(), 10, 64, [&](std::size_t begin, std::size_t end) {
        EXPECT_EQ(begin, 0u);
        EXPECT_EQ(end, 10u);
        ran_on = std::this_thread::get_id();
    });
    EXPECT_EQ(ran_on, caller);
    int calls = 0;
    run_pieces(piece_pool(), 0, 64, [&](std::size_t, std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(RunPieces, AFailingPieceIsRethrownAfterEveryPieceRan) {
    std::atomic<int> ran{0};
    EXPECT_THROW(run_pieces(piece_pool(), 100, 10,
                            [&](std::size_t begin, std::size_t) {
                                ++ran;
                                if (begin == 30) throw std::runtime_error("piece");
                            }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 10);
}

TEST(RunPieces, PiecesStartedFromAChannelTaskRunOnThePiecePool) {
    // A channel task waits on piece tasks in parallel (the piece pool is deeper).
    const auto on_piece_workers = channel_pool().map(1, [](std::size_t) {
        std::atomic<int> on_pool{0};
        run_pieces(piece_pool(), 4, 1, [&](std::size_t, std::size_t) {
            if (piece_pool().on_worker_thread()) ++on_pool;
        });
        return on_pool.load();
    });
    EXPECT_EQ(on_piece_workers[0], 4);
}

// Mapping memory ahead of its first writes changes none of its bytes, on any alignment and
// length (whole huge pages, ragged ends, below the size it bothers with), in filled memory and
// in reserved capacity that is filled afterwards.
TEST(MapForWriting, LeavesEveryByteAsItWas) {
    std::vector<std::uint32_t> filled((std::size_t{10} << 20) / 4 + 777);
    for (std::size_t i = 0; i < filled.size(); ++i) filled[i] = static_cast<std::uint32_t>(i * 2654435761u);
    const std::vector<std::uint32_t> copy = filled;
    for (const std::size_t skip : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
        map_for_writing(filled.data() + skip, (filled.size() - skip) * 4 - 3);
        map_for_writing(filled.data() + skip, 4096);
    }
    map_for_writing(nullptr, std::size_t{1} << 30);
    EXPECT_TRUE(filled == copy);
    std::vector<double> reserved;
    reserved.reserve((std::size_t{9} << 20) / 8);
    map_for_writing(reserved.data(), reserved.capacity() * sizeof(double));
    reserved.assign(reserved.capacity(), 0.5);
    EXPECT_EQ(std::count(reserved.begin(), reserved.end(), 0.5), static_cast<std::ptrdiff_t>(reserved.size()));
}

}  // namespace
}  // namespace velmar
