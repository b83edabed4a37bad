#pragma once
// The per-section A/B comparisons of the Studio: for each processor section a pair of stored
// settings and the slot being heard. The selected slot's stored value is only the snapshot from
// the last switch: the live settings stand for it, so edits made meanwhile belong to that slot.
// They last for one session only, so the model empties them whenever a new session begins; they
// are never saved, and undo leaves them alone. Main thread only.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/documents/studio_processor_settings.h"

namespace velmar::model {

enum class StudioABSlot { a, b };

// What the comparisons need of the live model: a section's settings, writing them back, and the
// undo checkpoint taken before a switch that changes them.
class StudioSettingsHost {
public:
    virtual StudioProcessorSettings studioSettings(StudioProcessor processor) const = 0;
    virtual void applyStudioSettings(const StudioProcessorSettings& settings) = 0;
    virtual void checkpoint() = 0;

protected:
    ~StudioSettingsHost() = default;
};

// One value as the differences list reads it: `raw` decides whether two sides differ, `display`
// is what the user sees.
struct StudioComparisonValue {
    std::string title;
    std::string raw;
    std::string display;
};

struct StudioComparisonDifference {
    std::string id;
    std::string title;
    std::string a;  // the side's display text, or "Not present"
    std::string b;
    bool operator==(const StudioComparisonDifference&) const = default;
};

namespace StudioComparisonDetails {
// The named values of one section's settings, by title.
std::map<std::string, StudioComparisonValue> values(const StudioProcessorSettings& settings);
// Every title whose raw texts differ or that one side lacks, sorted by title (byte order).
std::vector<StudioComparisonDifference> differences(const StudioProcessorSettings& a,
                                                    const StudioProcessorSettings& b);
}  // namespace StudioComparisonDetails

class StudioComparisons {
public:
    struct Pair {
        StudioProcessorSettings a;
        StudioProcessorSettings b;
        StudioABSlot selected = StudioABSlot::a;
    };

    const std::map<StudioProcessor, Pair>& pairs() const { return pairs_; }
    // A for a section without a pair.
    StudioABSlot selected(StudioProcessor processor) const;

    // Switches the section to `slot`: the live settings go into the slot being left, and the
    // chosen slot's settings become live (one undo step, only when they differ). A on a section
    // never compared does nothing; B on one makes a pair of two copies of the live settings.
    void select(StudioABSlot slot, StudioProcessor processor, StudioSettingsHost& model);
    // Both slots take the live settings; the selection stays (A for a new pair).
    void copyToOther(StudioProcessor processor, const StudioSettingsHost& model);
    void clear();
    // Slot A against slot B, the selected slot read live; empty without a pair.
    std::vector<StudioComparisonDifference> differences(StudioProcessor processor,
                                                        const StudioSettingsHost& model) const;

    // Called once after every change of the pairs.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    void changed() const {
        if (observer_) observer_();
    }
    std::map<StudioProcessor, Pair> pairs_;
    std::function<void()> observer_;
};

}  // namespace velmar::model
