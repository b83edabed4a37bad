// Rooms synthesised from their model: determinism, the length rule, the direct paths, the
// reflection orders and the room modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "headphones/binaural_room_response.h"
#include "headphones/kemar_hrtf.h"

namespace velmar::headphones {
namespace room_synthesis_test {

using Model = BinauralRoomResponse::Model;

Model smallRoom(const std::string& id = "dead", int order = 0) {
    Model model;
    model.id = id;
    model.width = 4.0;
    model.length = 5.0;
    model.height = 2.5;
    model.absorption = 0.3;
    model.speakerAngle = 30.0;
    model.maxImageOrder = order;
    model.irSeconds = 0.05;
    return model;
}

std::size_t firstNonZero(const std::vector<float>& path) {
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] != 0.0f) return i;
    return path.size();
}

std::size_t peakAt(const std::vector<float>& path) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < path.size(); ++i)
        if (std::abs(path[i]) > std::abs(path[best])) best = i;
    return best;
}

// A two-direction table whose ears differ, so that the head's part shows and is repeatable.
KemarHRTF tinyHead() {
    KemarHRTF head;
    head.taps = 4;
    head.sampleRate = 48000;
    head.entries = {{0, 0, {1.0f, 0.2f, 0, 0}, {1.0f, 0.2f, 0, 0}}, {0, 90, {0.3f, 0.1f, 0, 0}, {1.0f, -0.3f, 0.1f, 0}},
                    {0, 180, {0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}}};
    return head;
}

TEST(RoomSynthesis, SameModelSameSamples) {
    Model model = smallRoom("nearfield|close|direct", 2);
    model.tailAmount = 0.5;
    model.modeAmount = 0.8;
    model.speakerCurve = true;
    const KemarHRTF head = tinyHead();
    const BinauralRoomResponse first = BinauralRoomResponse::synthesisePhysics(model, 48000, &head);
    const BinauralRoomResponse second = BinauralRoomResponse::synthesisePhysics(model, 48000, &head);
    ASSERT_EQ(first.leftToLeft.size(), 2400u);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.leftToLeft, first.rightToRight);
    EXPECT_GT(first.levelCompensationDB, 0.0);
    EXPECT_TRUE(BinauralRoomResponse::synthesisePhysics(Model{}, 48000, &head) == BinauralRoomResponse::empty());
}

TEST(RoomSynthesis, LengthFollowsTheRateCap) {
    Model model = smallRoom();
    model.irSeconds = 1.0;
    const std::vector<std::pair<double, std::size_t>> cases = {
        {48000, 32768}, {44100, 30105}, {96000, 65536}, {192000, 131072}, {22050, 15052}};
    for (const auto& [rate, length] : cases)
        EXPECT_EQ(BinauralRoomResponse::synthesisePhysics(model, rate, nullptr).leftToLeft.size(), length) << rate;
    model.irSeconds = 0.01;
    EXPECT_EQ(BinauralRoomResponse::synthesisePhysics(model, 4000, nullptr).rightToRight.size(), 256u);
    model.irSeconds = 0.2;
    // 4 kHz is timed as 8 kHz (1600 samples) but capped at 2730.
    EXPECT_EQ(BinauralRoomResponse::synthesisePhysics(model, 4000, nullptr).rightToRight.size(), 1600u);
    model.irSeconds = 1.0;
    EXPECT_EQ(BinauralRoomResponse::synthesisePhysics(model, 4000, nullptr).rightToRight.size(), 2730u);
}

TEST(RoomSynthesis, OrderZeroIsTheDirectSoundOnly) {
    // Speakers 2 m away: 48000 * 2 / 343 = 279.9 samples; the shaping filter's first tap is 0
    // (Hann window), so sound starts at 280 and peaks at its centre, 64 samples later.
    const BinauralRoomResponse direct = BinauralRoomResponse::synthesisePhysics(smallRoom(), 48000, nullptr);
    for (const std::vector<float>* path : {&direct.leftToLeft, &direct.leftToRight, &direct.rightToLeft, &direct.rightToRight}) {
        EXPECT_EQ(firstNonZero(*path), 280u);
        EXPECT_EQ(peakAt(*path), 343u);
    }
    // Without a head both ears hear a speaker alike, and the two speakers are mirror images.
    EXPECT_EQ(direct.leftToLeft, direct.leftToRight);
    EXPECT_EQ(direct.leftToLeft, direct.rightToRight);
    // The midfield kind stands at 2.6 m: 363.8 samples; the club at 4 m: 559.8; a distance
    // scale of 2 is clamped to 1.5 (3 m: 419.8); each heard one sample later.
    Model far = smallRoom("midfield|wide|natural");
    EXPECT_EQ(firstNonZero(BinauralRoomResponse::synthesisePhysics(far, 48000, nullptr).leftToLeft), 364u);
    far.id = "club";
    EXPECT_EQ(firstNonZero(BinauralRoomResponse::synthesisePhysics(far, 48000, nullptr).leftToLeft), 560u);
    far.id = "dead";
    far.speakerDistanceScale = 2.0;
    EXPECT_EQ(firstNonZero(BinauralRoomResponse::synthesisePhysics(far, 48000, nullptr).leftToLeft), 420u);
    // Car: min(0.32 * 5, 0.9) = 0.9 m: 125.9 samples.
    EXPECT_EQ(firstNonZero(BinauralRoomResponse::synthesisePhysics(smallRoom("car|close|direct"), 48000, nullptr).leftToLeft),
              126u);

    // Reflections add sound; order 7 is order 4. The image planes lie at +-L/2 about the origin
    // while the speakers stand in front of the listener at 0.38 L, so the front-wall image
    // (1.133 m away: 158.5 samples, plus up to 0.14 ms of jitter, 6.7 samples) arrives before
    // the direct sound.
    const BinauralRoomResponse reflected = BinauralRoomResponse::synthesisePhysics(smallRoom("dead", 1), 48000, nullptr);
    EXPECT_GE(firstNonZero(reflected.leftToLeft), 159u);
    EXPECT_LE(firstNonZero(reflected.leftToLeft), 166u);
    EXPECT_NE(reflected.leftToLeft, direct.leftToLeft);
    EXPECT_EQ(BinauralRoomResponse::synthesisePhysics(smallRoom("dead", 7), 48000, nullptr),
              BinauralRoomResponse::synthesisePhysics(smallRoom("dead", 4), 48000, nullptr));
}

TEST(RoomSynthesis, RoomModesOfAFourByFiveRoom) {
    // 171.5 * sqrt((nx/4)^2 + (ny/5)^2 + (nz/2.5)^2) up to 2000 * sqrt(0.5 / 50) = 200 Hz:
    // (0,1,0), (1,0,0), (1,1,0), (0,2,0) = (0,0,1) once, (0,1,1), (1,2,0).
    const std::vector<double> modes = BinauralRoomResponse::roomModeFrequencies(smallRoom(), 0.5);
    const std::vector<double> expected = {34.30, 42.875, 54.907, 68.60, 76.6971, 80.8964};
    ASSERT_EQ(modes.size(), expected.size());
    for (std::size_t i = 0; i < modes.size(); ++i) EXPECT_NEAR(modes[i], expected[i], 0.001) << i;
    Model flat = smallRoom();
    flat.height = 0.1;
    EXPECT_TRUE(BinauralRoomResponse::roomModeFrequencies(flat, 0.5).empty());

    BinauralRoomResponse response;
    response.leftToLeft = response.leftToRight = response.rightToLeft = response.rightToRight =
        std::vector<float>(400, 0.0f);
    response.leftToLeft[0] = 1.0f;
    BinauralRoomResponse late = response;
    late.addRoomModes(smallRoom(), 0.5, 8000, 1000, 1.0);
    // The last sample is the start: its first value is 0 (no fade yet), so nothing changes.
    EXPECT_EQ(late, response);
    BinauralRoomResponse early = response;
    early.addRoomModes(smallRoom(), 0.5, 8000, -5, 1.0);
    EXPECT_EQ(early.leftToLeft[0], 1.0f);
    EXPECT_NE(early.leftToLeft[1], 0.0f);
    EXPECT_NE(early.rightToRight[1], 0.0f);
}

}  // namespace room_synthesis_test
}  // namespace velmar::headphones
