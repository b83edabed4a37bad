// The built-in rooms and their variants, and the conditioning of room responses.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "headphones/binaural_room_response.h"

namespace velmar::headphones {
namespace room_response_test {

using Model = BinauralRoomResponse::Model;

const Model& room(const std::string& id) {
    const Model* model = BinauralRoomResponse::findModel(id);
    EXPECT_NE(model, nullptr) << id;
    return *model;
}

std::vector<float> impulse(std::size_t length, float value = 1.0f) {
    std::vector<float> path(length, 0.0f);
    path[0] = value;
    return path;
}

TEST(BinauralRooms, TableHoldsTheSevenRoomsInOrder) {
    // id, name, width, absorption, angle, order, tail, irSeconds, side gain, curve
    const std::vector<std::tuple<std::string, std::string, double, double, double, int, double, double, double, bool>>
        expected = {{"off", "Off", 0, 0, 0, 0, 0, 0, 1.0, false},
                    {"dead", "Dry", 3.0, 0.78, 30, 1, 0.04, 0.065, 0.22, false},
                    {"nearfield", "Nearfield", 3.6, 0.48, 30, 2, 0.38, 0.13, 0.36, true},
                    {"midfield", "Living room", 4.5, 0.18, 28, 3, 0.72, 0.26, 0.9, true},
                    {"car", "Car", 1.8, 0.38, 40, 2, 0.18, 0.1, 0.95, true},
                    {"club", "Club", 11.0, 0.2, 32, 3, 1.05, 0.62, 1.0, true},
                    {"iosr_studio", "Measured studio", 7.35, 0, 30, 0, 0, 32768.0 / 48000.0, 0, false}};
    const std::vector<Model>& models = BinauralRoomResponse::models();
    ASSERT_EQ(models.size(), expected.size());
    for (std::size_t i = 0; i < models.size(); ++i) {
        const auto& [id, name, width, absorption, angle, order, tail, seconds, side, curve] = expected[i];
        SCOPED_TRACE(id);
        EXPECT_EQ(models[i].id, id);
        EXPECT_EQ(models[i].name, name);
        EXPECT_EQ(models[i].width, width);
        EXPECT_EQ(models[i].absorption, absorption);
        EXPECT_EQ(models[i].speakerAngle, angle);
        EXPECT_EQ(models[i].maxImageOrder, order);
        EXPECT_EQ(models[i].tailAmount, tail);
        EXPECT_EQ(models[i].irSeconds, seconds);
        EXPECT_EQ(models[i].sideReflectionGain, side);
        EXPECT_EQ(models[i].speakerCurve, curve);
        EXPECT_EQ(models[i].speakerDistanceScale, 1.0);
        EXPECT_EQ(models[i].isMeasured(), id == "iosr_studio");
    }
    EXPECT_EQ(room("club").height, 4.5);
    EXPECT_EQ(room("car").length, 2.8);
    EXPECT_EQ(room("midfield").modeAmount, 0.68);
    EXPECT_EQ(room("off").blurb, "No room. Headphones as they are.");
    EXPECT_EQ(room("iosr_studio").measurement->license, "CC BY 4.0");
    EXPECT_EQ(room("iosr_studio").measurement->placement, "Captured speakers at \u00B130\u00B0 \u00B7 head facing forward");
    EXPECT_EQ(BinauralRoomResponse::findModel("Nearfield"), nullptr);
}

TEST(BinauralRooms, ListeningChoicesParseOnlyTheirRawValues) {
    EXPECT_EQ(speakerSetupFromText("Close"), HeadphoneSpeakerSetup::close);
    EXPECT_EQ(roomCharacterFromText("Ambient"), HeadphoneRoomCharacter::ambient);
    EXPECT_FALSE(speakerSetupFromText("close").has_value());
    EXPECT_FALSE(roomCharacterFromText("natural").has_value());
    EXPECT_EQ(allSpeakerSetups().size(), 3u);
    EXPECT_EQ(allRoomCharacters().front(), HeadphoneRoomCharacter::direct);
}

TEST(BinauralRooms, ConfiguredVariesTheRoomByTheListeningChoices) {
    const Model near = BinauralRoomResponse::configured(room("nearfield"), HeadphoneSpeakerSetup::close,
                                                        HeadphoneRoomCharacter::direct);
    EXPECT_EQ(near.id, "nearfield|close|direct");
    EXPECT_DOUBLE_EQ(near.speakerAngle, 26.0);
    EXPECT_DOUBLE_EQ(near.speakerDistanceScale, 0.78);
    EXPECT_NEAR(near.absorption, 0.62, 1e-12);
    EXPECT_NEAR(near.sideReflectionGain, 0.2592, 1e-12);
    EXPECT_NEAR(near.tailAmount, 0.2204, 1e-12);
    EXPECT_NEAR(near.irSeconds, 0.1014, 1e-12);
    EXPECT_EQ(near.name, "Nearfield");
    EXPECT_EQ(near.modeAmount, 0.42);

    const Model car = BinauralRoomResponse::configured(room("car"), HeadphoneSpeakerSetup::wide,
                                                       HeadphoneRoomCharacter::natural);
    EXPECT_EQ(car.id, "car|wide|natural");
    EXPECT_DOUBLE_EQ(car.speakerAngle, 45.0);  // 48 limited
    EXPECT_DOUBLE_EQ(car.speakerDistanceScale, 1.15);
    EXPECT_EQ(car.absorption, 0.38);

    const Model dead = BinauralRoomResponse::configured(room("dead"), HeadphoneSpeakerSetup::reference,
                                                        HeadphoneRoomCharacter::ambient);
    EXPECT_NEAR(dead.absorption, 0.71, 1e-12);
    EXPECT_NEAR(dead.sideReflectionGain, 0.2464, 1e-12);
    EXPECT_NEAR(dead.irSeconds, 0.065 * 1.18, 1e-12);

    const Model club = BinauralRoomResponse::configured(room("club"), HeadphoneSpeakerSetup::reference,
                                                        HeadphoneRoomCharacter::ambient);
    EXPECT_EQ(club.sideReflectionGain, 1.0);  // 1.12 limited

    // Unchanged: "off" and the measured room for every choice; reference with natural everywhere.
    for (HeadphoneSpeakerSetup speaker : allSpeakerSetups()) {
        for (HeadphoneRoomCharacter character : allRoomCharacters()) {
            EXPECT_EQ(BinauralRoomResponse::configured(room("off"), speaker, character), room("off"));
            EXPECT_EQ(BinauralRoomResponse::configured(room("iosr_studio"), speaker, character), room("iosr_studio"));
        }
    }
    for (const Model& model : BinauralRoomResponse::models()) {
        EXPECT_EQ(BinauralRoomResponse::configured(model, HeadphoneSpeakerSetup::reference,
                                                   HeadphoneRoomCharacter::natural),
                  model);
    }
}

TEST(RoomConditioning, LevelCompensationAndNormalisation) {
    // A unit impulse has a flat magnitude of 1: in one ear only, the RMS of both ears is 1/sqrt(2).
    BinauralRoomResponse one;
    one.leftToLeft = impulse(64);
    one.leftToRight = one.rightToLeft = one.rightToRight = std::vector<float>(64, 0.0f);
    one.recomputeLevelCompensation();
    EXPECT_NEAR(one.levelCompensationDB, 20.0 * std::log10(std::sqrt(2.0)), 1e-6);
    EXPECT_NEAR(one.levelCompensationDB, 3.0103, 1e-4);
    BinauralRoomResponse normalised = one;
    normalised.normalise();
    EXPECT_EQ(normalised.leftToLeft, one.leftToLeft);

    // The same impulse in all four paths: each ear sums to 2, flat: 0 dB and halved.
    BinauralRoomResponse four;
    four.leftToLeft = four.leftToRight = four.rightToLeft = four.rightToRight = impulse(64);
    four.levelCompensationDB = 7.0;
    four.normalise();
    EXPECT_NEAR(four.levelCompensationDB, 0.0, 1e-9);
    EXPECT_EQ(four.leftToLeft, impulse(64, 0.5f));
    EXPECT_EQ(four.rightToRight, impulse(64, 0.5f));

    // Silent, and empty direct path: nothing changes.
    BinauralRoomResponse silent;
    silent.leftToLeft = silent.leftToRight = silent.rightToLeft = silent.rightToRight = std::vector<float>(64, 0.0f);
    silent.levelCompensationDB = 5.0;
    BinauralRoomResponse emptyLeft;
    emptyLeft.leftToRight = emptyLeft.rightToLeft = emptyLeft.rightToRight = impulse(64, 3.0f);
    emptyLeft.levelCompensationDB = 5.0;
    for (const BinauralRoomResponse& original : {silent, emptyLeft}) {
        BinauralRoomResponse r = original;
        r.recomputeLevelCompensation();
        EXPECT_EQ(r, original);
        r.normalise();
        EXPECT_EQ(r, original);
        r.peakLimitToUnity();
        r.normaliseImportedResponse();
        EXPECT_EQ(r, original);
    }
}

TEST(RoomConditioning, PeakLimitAndImportedScaling) {
    // Spectral peak of the left-ear sum = the impulse's height; the limit lies at 1.001.
    for (const auto& [height, expectedFactor] :
         {std::pair{1.0009f, 1.0f}, std::pair{1.0f, 1.0f}, std::pair{1.0011f, 1.0f / 1.0011f}, std::pair{2.0f, 0.5f}}) {
        BinauralRoomResponse r;
        r.leftToLeft = impulse(32, height);
        r.leftToRight = r.rightToLeft = r.rightToRight = std::vector<float>(32, 0.0f);
        r.levelCompensationDB = 4.0;
        r.peakLimitToUnity();
        EXPECT_FLOAT_EQ(r.leftToLeft[0], height * expectedFactor) << height;
        EXPECT_EQ(r.levelCompensationDB, 4.0);
    }
    // Imported: the larger ear sum of path peaks, (1 + 3) against (0.5 + 0.5).
    BinauralRoomResponse imported;
    imported.leftToLeft = impulse(32, 1.0f);
    imported.rightToLeft = impulse(32, 3.0f);
    imported.leftToRight = impulse(32, 0.5f);
    imported.rightToRight = impulse(32, 0.5f);
    imported.normaliseImportedResponse();
    EXPECT_FLOAT_EQ(imported.leftToLeft[0], 0.25f);
    EXPECT_FLOAT_EQ(imported.rightToLeft[0], 0.75f);
    EXPECT_FLOAT_EQ(imported.rightToRight[0], 0.125f);
}

TEST(RoomConditioning, SpectrumStatisticOfAKnownSignal) {
    // x = cos(2 pi 4 n / 64): the DFT has |X_4| = 32 and nothing elsewhere in 1..31.
    std::vector<float> tone(64);
    for (int n = 0; n < 64; ++n) tone[static_cast<std::size_t>(n)] = static_cast<float>(std::cos(2.0 * M_PI * 4.0 * n / 64.0));
    EXPECT_NEAR(BinauralRoomResponse::spectrumStatistic(tone, 64, true), 32.0, 1e-3);
    EXPECT_NEAR(BinauralRoomResponse::spectrumStatistic(tone, 64, false), 32.0 * 32.0 / 31.0, 1e-2);
    // Longer signals are cut to the size.
    std::vector<float> longer = impulse(128);
    longer[64] = 5.0f;
    EXPECT_NEAR(BinauralRoomResponse::spectrumStatistic(longer, 64, true), 1.0, 1e-6);
    EXPECT_EQ(BinauralRoomResponse::spectrumStatistic(tone, 48, true), 0.0);
}

TEST(RoomConditioning, HighPassCornerAndFilter) {
    EXPECT_DOUBLE_EQ(BinauralRoomResponse::highPassCorner(5000.0, 8000.0), 3920.0);
    EXPECT_DOUBLE_EQ(BinauralRoomResponse::highPassCorner(2.0, 48000.0), 10.0);
    EXPECT_DOUBLE_EQ(BinauralRoomResponse::highPassCorner(5000.0, 4000.0), 3920.0);  // works at 8 kHz
    EXPECT_DOUBLE_EQ(BinauralRoomResponse::highPassCorner(NAN, 48000.0), 0.49 * 48000.0);
    EXPECT_DOUBLE_EQ(BinauralRoomResponse::highPassCorner(100.0, 48000.0), 100.0);

    // A 2nd-order high-pass passes no DC: a long step decays to zero. Its first output sample is
    // b0 = (1 + cos w) / 2 / (1 + sin w / sqrt 2) (hand-derived from the bilinear Butterworth).
    BinauralRoomResponse step;
    step.leftToLeft = std::vector<float>(48000, 1.0f);
    step.rightToRight = impulse(8);
    step.highPass(100.0, 48000.0);
    const double w = 100.0 * 2.0 * M_PI / 48000.0;
    EXPECT_NEAR(step.leftToLeft[0], (1.0 + std::cos(w)) / 2.0 / (1.0 + std::sin(w) / std::sqrt(2.0)), 1e-6);
    EXPECT_NEAR(step.leftToLeft.back(), 0.0, 1e-4);
    EXPECT_TRUE(step.leftToRight.empty());
    BinauralRoomResponse low = step;
    BinauralRoomResponse at8k = step;
    low.highPass(1000.0, 4000.0);
    at8k.highPass(1000.0, 8000.0);
    EXPECT_EQ(low, at8k);
}

TEST(RoomConditioning, ResamplingLengthsAndRates) {
    BinauralRoomResponse r;
    r.leftToLeft = impulse(32768);
    r.leftToRight = std::vector<float>(32768, 0.0f);
    r.rightToLeft = std::vector<float>(100, 0.0f);  // shorter paths are padded to the longer one
    r.rightToRight = impulse(32768);
    r.levelCompensationDB = 2.5;

    const BinauralRoomResponse down = r.resampled(48000.0, 44100.0, false);
    // round(44100 * 32768 / 48000) = 30106, but the cap is floor(30105.6) = 30105.
    EXPECT_EQ(down.leftToLeft.size(), 30105u);
    EXPECT_EQ(down.rightToLeft.size(), 30105u);
    EXPECT_EQ(down.rightToRight.size(), 30105u);

    // Short responses keep their rounded length: 1000 frames 48 -> 96 kHz give 2000.
    std::vector<float> centred(1000, 0.0f);
    centred[500] = 1.0f;
    BinauralRoomResponse shortOne;
    shortOne.leftToLeft = shortOne.leftToRight = shortOne.rightToLeft = shortOne.rightToRight = centred;
    const BinauralRoomResponse up = shortOne.resampled(48000.0, 96000.0, true);
    EXPECT_EQ(up.leftToLeft.size(), 2000u);
    // With the gain kept, the sum of the samples (the DC gain) stays about 1 per path.
    double sum = 0.0;
    for (float s : up.leftToLeft) sum += s;
    EXPECT_NEAR(sum, 1.0, 0.01);

    EXPECT_EQ(r.resampled(48000.0, 48000.4, false), r);  // within 0.5 Hz: unchanged, 2.5 dB kept
    EXPECT_EQ(r.resampled(7999.0, 48000.0, false), BinauralRoomResponse::empty());
    EXPECT_EQ(r.resampled(48000.0, 200000.0, false), BinauralRoomResponse::empty());
    EXPECT_EQ(r.resampled(NAN, 48000.0, false), BinauralRoomResponse::empty());
    EXPECT_EQ(BinauralRoomResponse().resampled(48000.0, 44100.0, false), BinauralRoomResponse::empty());

    EXPECT_EQ(roomResponseLengthCap(48000.0), 32768);
    EXPECT_EQ(roomResponseLengthCap(44100.0), 30105);
    EXPECT_EQ(roomResponseLengthCap(96000.0), 65536);
    EXPECT_EQ(roomResponseLengthCap(192000.0), 131072);
    EXPECT_EQ(roomResponseLengthCap(8000.0), 5461);
}

}  // namespace room_response_test
}  // namespace velmar::headphones
