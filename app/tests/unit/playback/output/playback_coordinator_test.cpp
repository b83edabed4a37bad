// The playback coordinator: who owns playback after a claim, a stop of the current audition or a
// player stopping by itself, which stop handler runs and what the owner was while it ran, and how
// often observers hear of a change.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "playback/output/playback_coordinator.h"

namespace velmar::playback {
namespace playback_coordinator_test {

using Owner = PlaybackCoordinator::Owner;

enum class Action { claim, stopCurrentAudition, playerEndsByItself };

// How the handler of an owner behaves.
enum class Handler {
    none,           // no handler registered
    records,        // notes that it ran and the owner it saw
    clearsItself,   // notes, then clears the owner under the own-case rule
    emptied,        // a removed view's replacement: does nothing
};

struct Case {
    std::string name;
    std::optional<Owner> start;
    std::vector<std::pair<Owner, Handler>> handlers;
    Action action;
    Owner subject;  // the claimer, or the player that ends by itself
    std::optional<Owner> expectedOwner;
    // Each handler call: whose handler, and the owner it saw while running.
    std::vector<std::pair<Owner, std::optional<Owner>>> expectedCalls;
    int expectedNotifications;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PlaybackCoordinatorTable : public ::testing::TestWithParam<Case> {};

TEST_P(PlaybackCoordinatorTable, OwnerHandlersAndNotifications) {
    const Case& c = GetParam();
    PlaybackCoordinator coordinator;
    coordinator.setOwner(c.start);
    std::vector<std::pair<Owner, std::optional<Owner>>> calls;
    for (const auto& [owner, kind] : c.handlers) {
        switch (kind) {
        case Handler::none: break;
        case Handler::records:
            coordinator.stops[owner] = [&, owner = owner] { calls.emplace_back(owner, coordinator.owner()); };
            break;
        case Handler::clearsItself:
            coordinator.stops[owner] = [&, owner = owner] {
                calls.emplace_back(owner, coordinator.owner());
                coordinator.clearOwner(owner);
            };
            break;
        case Handler::emptied:
            // Registered while shown, replaced by an empty handler when removed.
            coordinator.stops[owner] = [&, owner = owner] { calls.emplace_back(owner, coordinator.owner()); };
            coordinator.stops[owner] = [] {};
            break;
        }
    }
    int notifications = 0;
    QObject::connect(&coordinator, &PlaybackCoordinator::ownerChanged, [&] { ++notifications; });

    switch (c.action) {
    case Action::claim: coordinator.claim(c.subject); break;
    case Action::stopCurrentAudition: coordinator.stopCurrentAudition(); break;
    case Action::playerEndsByItself: coordinator.clearOwner(c.subject); break;
    }

    EXPECT_EQ(coordinator.owner(), c.expectedOwner);
    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_EQ(notifications, c.expectedNotifications);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PlaybackCoordinatorTable,
    ::testing::Values(
        Case{"ClaimWithNoOwnerRecordsItAndCallsNothing", std::nullopt, {{Owner::repair, Handler::records}},
             Action::claim, Owner::repair, Owner::repair, {}, 1},
        Case{"ClaimingTheCurrentOwnerAgainChangesNothing", Owner::repair, {{Owner::repair, Handler::records}},
             Action::claim, Owner::repair, Owner::repair, {}, 0},
        // The codec handler runs after the transport was recorded and sees it as the owner.
        Case{"TheNewOwnerIsRecordedBeforeThePreviousHandlerRuns", Owner::codec,
             {{Owner::codec, Handler::clearsItself}, {Owner::transport, Handler::records}}, Action::claim,
             Owner::transport, Owner::transport, {{Owner::codec, Owner::transport}}, 1},
        Case{"APreviousOwnerWithoutAHandlerIsSimplyReplaced", Owner::album, {}, Action::claim, Owner::repair,
             Owner::repair, {}, 1},
        Case{"StopCurrentAuditionNeverStopsTheTransport", Owner::transport, {{Owner::transport, Handler::records}},
             Action::stopCurrentAudition, Owner::transport, Owner::transport, {}, 0},
        Case{"StopCurrentAuditionStopsTheAuditionAndLeavesNoOwner", Owner::deliveryReview,
             {{Owner::deliveryReview, Handler::records}}, Action::stopCurrentAudition, Owner::deliveryReview,
             std::nullopt, {{Owner::deliveryReview, Owner::deliveryReview}}, 1},
        Case{"AHandlerThatClearedTheOwnerItselfIsNotClearedTwice", Owner::deliveryReview,
             {{Owner::deliveryReview, Handler::clearsItself}}, Action::stopCurrentAudition, Owner::deliveryReview,
             std::nullopt, {{Owner::deliveryReview, Owner::deliveryReview}}, 1},
        Case{"ARemovedViewsEmptyHandlerDoesNothing", Owner::smartCompare, {{Owner::smartCompare, Handler::emptied}},
             Action::claim, Owner::fullSongReview, Owner::fullSongReview, {}, 1},
        Case{"APlayerEndingByItselfLeavesAnotherOwnerAlone", Owner::qualityPreview, {},
             Action::playerEndsByItself, Owner::album, Owner::qualityPreview, {}, 0},
        Case{"APlayerEndingByItselfClearsItsOwnOwnership", Owner::album, {}, Action::playerEndsByItself,
             Owner::album, std::nullopt, {}, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(PlaybackCoordinator, AHandlerThatClaimsDuringStopCurrentAuditionKeepsItsClaim) {
    PlaybackCoordinator coordinator;
    coordinator.setOwner(Owner::codec);
    // Not what a well-behaved handler does, but the owner written meanwhile must survive.
    coordinator.stops[Owner::codec] = [&] { coordinator.setOwner(Owner::stemRepair); };
    coordinator.stopCurrentAudition();
    EXPECT_EQ(coordinator.owner(), Owner::stemRepair);
}

TEST(PlaybackCoordinator, TheSharedInstanceIsOneObject) {
    EXPECT_EQ(&PlaybackCoordinator::shared(), &PlaybackCoordinator::shared());
}

}  // namespace
}  // namespace velmar::playback
