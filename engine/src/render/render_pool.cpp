#include "render/render_pool.h"

namespace velmar::master {

WorkerPool& render_pool() {
    static WorkerPool pool("render", RENDER_POOL_WORKERS, 0);
    return pool;
}

}  // namespace velmar::master
