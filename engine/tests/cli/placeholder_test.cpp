#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(EngineCli, NoSubCommandIsAnArgumentError) {
    const int status = std::system((std::string(VELMAR_ENGINE_PATH) + " 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
