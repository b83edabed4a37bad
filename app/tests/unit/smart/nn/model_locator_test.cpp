// Where the model files are looked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QTemporaryDir>

#include "smart/nn/model_locator.h"

namespace velmar::nn {
namespace model_locator_test {

void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(ModelLocator, TheFirstFolderHoldingTheFileWins) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string first = dir.filePath("first").toStdString();
    const std::string second = dir.filePath("second").toStdString();
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    touch(second + "/VelmarMusicNN.vnn");
    touch(first + "/VelmarMusicContextCore.vnn");
    touch(second + "/VelmarMusicContextCore.vnn");
    const ModelLocator locator({first, second});
    EXPECT_EQ(locator.locate(ModelLocator::MUSIC_CONTEXT_CORE), first + "/VelmarMusicContextCore.vnn");
    EXPECT_EQ(locator.locate(ModelLocator::MUSIC_NN), second + "/VelmarMusicNN.vnn");
    EXPECT_EQ(locator.locate(ModelLocator::MASTERING_ADVISOR), std::nullopt);
}

TEST(ModelLocator, OnlyARegularFileWithAPlainNameIsFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    std::filesystem::create_directories(folder + "/VelmarMusicNN.vnn");  // a folder, not a model
    std::filesystem::create_directories(folder + "/sub");
    touch(folder + "/sub/x.vnn");
    touch(folder + "/.hidden.vnn");
    const ModelLocator locator({folder});
    EXPECT_EQ(locator.locate("VelmarMusicNN"), std::nullopt);
    EXPECT_EQ(locator.locate("sub/x"), std::nullopt);
    EXPECT_EQ(locator.locate(".hidden"), std::nullopt);
    EXPECT_EQ(locator.locate(""), std::nullopt);
}

TEST(ModelLocator, TheInstalledPlacesAreBesideTheProgramThenTheSystemFolder) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const ModelLocator locator = ModelLocator::standard();
    ASSERT_EQ(locator.folders().size(), 2u);
    EXPECT_EQ(locator.folders()[0], (program.parent_path().parent_path() / "share/velmar/models").string());
    EXPECT_EQ(locator.folders()[1], "/usr/share/velmar/models");
}

}  // namespace model_locator_test
}  // namespace velmar::nn
