#include "model/reference_match.h"

#include <cmath>

namespace velmar::model {
namespace {

bool isCueTime(double seconds) {
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= ReferenceCuePair::MAX_CUE_SECONDS;
}

}  // namespace

ReferenceCuePair ReferenceCuePair::sanitized() const {
    if (isCueTime(song) && isCueTime(reference)) return *this;
    return ReferenceCuePair{};
}

}  // namespace velmar::model
