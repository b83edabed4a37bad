#pragma once
// Checking a stored stem EQ inside a stereo mix before it is used again.
#include <stdexcept>

#include "model/source/stem.h"

namespace velmar::model {

// A stored or prepared stem EQ that does not fit this song; its text is what the user sees.
class StereoStemEQError : public std::runtime_error {
public:
    StereoStemEQError() : std::runtime_error("The prepared targets do not match this stereo song. Prepare Stem EQ again.") {}
};

}  // namespace velmar::model
