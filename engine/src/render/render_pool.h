#pragma once
// The render pool: four workers for the stems of a stem render and the three band
// compressions of a compression stage. A task already running on it that asks it for more
// work (a stem's band compressions) runs that work on its own thread, so a render never waits
// on a pool whose workers are all waiting.
#include "core/worker_pool.h"

namespace velmar::master {

inline constexpr std::size_t RENDER_POOL_WORKERS = 4;

// Created on first use; lives until the process ends.
WorkerPool& render_pool();

}  // namespace velmar::master
