#pragma once
// Checking a stored stem EQ inside a stereo mix before it is used again, and the ways preparing
// or restoring one can fail.
#include <stdexcept>
#include <string>

#include "model/source/stem.h"

namespace velmar::model {

// Why a stem EQ cannot be prepared or used; `what()` is the text the user sees.
class StereoStemEQError : public std::runtime_error {
public:
    enum class Kind { failed, unavailable, invalidPreparation, unsupportedSource };

    // The prepared targets do not fit this song (the most common case, hence the default).
    StereoStemEQError() : StereoStemEQError(Kind::invalidPreparation) {}
    // Any case but `failed`, which carries its own text (use `failed(text)`).
    explicit StereoStemEQError(Kind kind) : StereoStemEQError(kind, std::string()) {}
    static StereoStemEQError failed(const std::string& text) { return StereoStemEQError(Kind::failed, text); }

    Kind kind() const { return kind_; }
    // The text a `failed` error carries; empty for the other cases.
    const std::string& carried() const { return carried_; }
    // The user-facing description of a case.
    static std::string description(Kind kind, const std::string& carried);

private:
    StereoStemEQError(Kind kind, const std::string& carried)
        : std::runtime_error(description(kind, carried)), kind_(kind), carried_(carried) {}
    Kind kind_;
    std::string carried_;
};

// The target at `index` of the order vocals, drums, bass, other; none past the end.
std::optional<StereoStemTarget> stereoStemTargetAt(std::size_t index);
// The position of `target` in that order (0 to 3).
std::size_t stereoStemTargetIndex(StereoStemTarget target);

}  // namespace velmar::model
