// The personalization file under eight threads that learn while eight others ask for
// recommendations, as exports finishing during Smart Analysis runs would. Also built as a
// ThreadSanitizer program (app.smart.tsan.*).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "model/records/record.h"
#include "smart/personalization_store.h"

namespace velmar::smart {
namespace personalization_concurrency_test {

constexpr int RECORDERS = 8;
constexpr int SONGS_PER_RECORDER = 6;  // 48 in all: exactly what the file keeps
constexpr int RECOMMENDERS = 8;

TEST(SmartPersonalizationConcurrency, RecordingWhileRecommendingLosesNothingAndNeverTearsTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QSettings preferences(dir.filePath("preferences.ini"), QSettings::IniFormat);
    const SmartPersonalizationStore store(preferences, dir.filePath("Velmar/SmartPreferences.json"));

    std::atomic<int> recordersLeft{RECORDERS};
    std::atomic<int> tornReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < RECORDERS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < SONGS_PER_RECORDER; ++i) {
                // Songs 0.5 LU apart: signatures an RMS distance of 0.02 or more from each other.
                std::vector<double> values(SmartAIAnalysisFeatures::COUNT, 0.0);
                values[0] = -20.0 + 0.5 * (t * SONGS_PER_RECORDER + i);
                store.record(SmartAIAnalysisFeatures(values), {{{"compression", 0.3}}, {}},
                             {{{"compression", 0.4}}, {}});
            }
            --recordersLeft;
        });
    }
    for (int t = 0; t < RECOMMENDERS; ++t) {
        threads.emplace_back([&] {
            const std::vector<double> signature(SmartAIAnalysisFeatures::COUNT, 0.0);
            do {
                {
                    const std::lock_guard<std::mutex> held(SmartPersonalizationStore::lock());
                    (void)store.recommendation(signature);
                }
                // Read without the lock: a whole old file or a whole new one, never a part.
                QFile file(store.fileName());
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = file.readAll();
                    try {
                        model::decode<std::vector<SmartPreferenceExample>>(bytes.toStdString());
                    } catch (const model::DecodeError&) {
                        ++tornReads;
                    }
                }
            } while (recordersLeft.load() > 0);
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(tornReads.load(), 0);
    const std::lock_guard<std::mutex> held(SmartPersonalizationStore::lock());
    const std::vector<SmartPreferenceExample> stored = store.loadUnlocked();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(RECORDERS * SONGS_PER_RECORDER));
    std::set<double> songs;
    for (const SmartPreferenceExample& example : stored) songs.insert(example.featureSignature[0]);
    EXPECT_EQ(songs.size(), stored.size());
    // Every song learned the same correction: its nearest neighbours recommend it, within 0.07.
    std::vector<double> firstSong(SmartAIAnalysisFeatures::COUNT, 0.0);
    firstSong[0] = -20.0 / 4.0;
    const auto recommendation = store.recommendation(firstSong);
    ASSERT_TRUE(recommendation);
    EXPECT_EQ(recommendation->controlDeltas, (std::map<std::string, double>{{"compression", 0.07}}));
}

}  // namespace personalization_concurrency_test
}  // namespace velmar::smart
