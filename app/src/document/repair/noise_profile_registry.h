#pragma once
// The learned noise-profile files this model made. A profile stays on disk while anything still
// names it (the De-noise setting in force, an undo or redo step, a version, an applied repair's
// recipe) and is deleted once nothing does; a file the model did not make is never entered, so
// never deleted here.
#include <set>
#include <string>
#include <vector>

namespace velmar::document {

class NoiseProfileRegistry {
public:
    // A profile the model made and now owns.
    void enter(const std::string& path);
    bool holds(const std::string& path) const;
    // Forgets, and returns in path order, every entered file that no path in `inUse` names; the
    // caller deletes them. Paths compare as written: the model keeps the very text it entered.
    std::vector<std::string> release(const std::set<std::string>& inUse);

private:
    std::set<std::string> files_;
};

}  // namespace velmar::document
