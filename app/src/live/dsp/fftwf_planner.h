#pragma once
// FFTW's planner is one per library and not thread-safe: making or destroying any single-precision
// plan while another thread does the same can corrupt it. Every fftwf plan in the program is made
// and destroyed under this one lock (running a plan needs no lock).
#include <mutex>

namespace velmar::live {

std::mutex& fftwfPlannerMutex();

}  // namespace velmar::live
