// The application icon: the desktop theme's icon of the application id first, the drawing compiled
// into the program when the theme has none; checked by pixels at known places of each picture.
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "shell/app_icon.h"

namespace velmar::shell {
namespace app_icon_test {

// Puts the icon theme back as the test found it: the theme is global to the process.
class AppIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedName_ = QIcon::themeName();
        savedPaths_ = QIcon::themeSearchPaths();
        ASSERT_TRUE(folder_.isValid());
    }
    void TearDown() override {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setThemeName(savedName_);
    }
    // A theme "velmar-test" holding `svg` as the application's icon, or nothing.
    void useTheme(const QString& svg) {
        const QString root = folder_.filePath(QStringLiteral("icons/velmar-test"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/scalable/apps")));
        QFile index(root + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=velmar-test\nDirectories=scalable/apps\n\n"
                    "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        index.close();
        if (!svg.isEmpty()) {
            QFile icon(root + QStringLiteral("/scalable/apps/") + QString::fromLatin1(APPLICATION_ID) +
                       QStringLiteral(".svg"));
            ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
            icon.write(svg.toUtf8());
        }
        QIcon::setThemeSearchPaths({folder_.filePath(QStringLiteral("icons"))});
        QIcon::setThemeName(QStringLiteral("velmar-test"));
    }

    QTemporaryDir folder_;
    QString savedName_;
    QStringList savedPaths_;
};

TEST_F(AppIconTest, TheThemesIconComesFirst) {
    useTheme(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                            "<rect width=\"64\" height=\"64\" fill=\"#ff0000\"/></svg>"));
    const QImage picture = applicationIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(16, 16), QColor(255, 0, 0));
}

TEST_F(AppIconTest, WithoutAThemedIconTheCompiledInDrawingStands) {
    useTheme(QString());
    const QIcon icon = applicationIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage picture = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(64, 64));
    // The corner lies outside the rounded tile.
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    // Between the tile's edge and its ring: the dark tile, opaque.
    const QColor tile = picture.pixelColor(12, 32);
    EXPECT_EQ(tile.alpha(), 255);
    EXPECT_LT(tile.red(), 70);
    EXPECT_LT(tile.blue(), 90);
    // The middle of the waveform's central bar: light.
    const QColor bar = picture.pixelColor(32, 32);
    EXPECT_EQ(bar.alpha(), 255);
    EXPECT_GT(bar.red(), 190);
    EXPECT_GT(bar.blue(), 230);
}

}  // namespace app_icon_test
}  // namespace velmar::shell
