#pragma once
// How background work's failures read: whether a stored failure was a cancellation, and its text.
#include <exception>
#include <string>

#include "bridge/audio_decode.h"

namespace velmar::document {

inline bool isCancellation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const bridge::OperationCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

inline std::string errorDescription(const std::exception_ptr& error) {
    if (!error) return "Unknown error.";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}

}  // namespace velmar::document
