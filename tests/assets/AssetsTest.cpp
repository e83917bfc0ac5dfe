// Checks the images compiled into morvando_assets: each one is reachable under its resource
// path, has the size the windows lay out for, and keeps the transparency or tone it needs.

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// One expected image. transparentCorners decides two checks: whether the file has an alpha channel
// at all, and whether its four corner pixels are fully transparent or fully opaque.
struct AssetCase
{
    const char* path;
    int width;
    int height;
    bool transparentCorners;
};

// The sizes are in pixels and must match the files exactly. The two JPEG groups are the opaque
// rows; the PNG icons and glyphs are the transparent ones.
const AssetCase kAssets[] = {
    {":/icons/morvando-16.png", 16, 16, true},      {":/icons/morvando-24.png", 24, 24, true},
    {":/icons/morvando-32.png", 32, 32, true},      {":/icons/morvando-48.png", 48, 48, true},
    {":/icons/morvando-64.png", 64, 64, true},      {":/icons/morvando-128.png", 128, 128, true},
    {":/icons/morvando-256.png", 256, 256, true},   {":/icons/tools-48.png", 48, 48, true},
    {":/icons/help-16.png", 16, 16, true},          {":/icons/help-24.png", 24, 24, true},
    {":/icons/help-32.png", 32, 32, true},          {":/icons/help-48.png", 48, 48, true},
    {":/icons/drive-16.png", 16, 16, true},         {":/icons/folder-16.png", 16, 16, true},
    {":/icons/folder-open-16.png", 16, 16, true},   {":/glyphs/ok.png", 18, 18, true},
    {":/glyphs/ok-disabled.png", 18, 18, true},     {":/glyphs/ignore.png", 18, 18, true},
    {":/glyphs/ignore-disabled.png", 18, 18, true}, {":/pictures/background.jpg", 1100, 690, false},
    {":/pictures/banner.jpg", 628, 130, false},     {":/pictures/portrait1.jpg", 100, 134, false},
    {":/pictures/portrait2.jpg", 100, 134, false},
};

// An image that cannot be loaded stays null through the conversion, so the caller can still test
// the result with isNull.
QImage load(const char* path)
{
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
}

TEST(Assets, EveryImageLoadsWithItsSizeAndTransparency)
{
    for (const AssetCase& c : kAssets) {
        SCOPED_TRACE(c.path);
        const QImage raw(QString::fromLatin1(c.path));
        // A missing image ends the whole test here, so the rows after it are not checked in that
        // run; the size and corner checks below let the loop go on.
        ASSERT_FALSE(raw.isNull());
        EXPECT_EQ(raw.width(), c.width);
        EXPECT_EQ(raw.height(), c.height);
        // Asked of the image as loaded, because the ARGB32 copy made below has an alpha channel
        // whatever the file holds.
        EXPECT_EQ(raw.hasAlphaChannel(), c.transparentCorners);
        const QImage img = raw.convertToFormat(QImage::Format_ARGB32);
        // The last column and row are one less than the size: for the 1100 by 690 background the
        // far corner is (1099, 689).
        const int corners[4][2] = {
            {0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}};
        for (const auto& xy : corners)
            EXPECT_EQ(qAlpha(img.pixel(xy[0], xy[1])), c.transparentCorners ? 0 : 255);
    }
}

// Disabled glyphs are grey only, with a light and a dark tone; enabled ones are green.
TEST(Assets, DisabledGlyphsAreGreyEmbossedAndEnabledOnesGreen)
{
    for (const char* name : {"ok", "ignore"}) {
        SCOPED_TRACE(name);
        const QString base = QStringLiteral(":/glyphs/") + QString::fromLatin1(name);
        const QImage enabled(base + QStringLiteral(".png"));
        const QImage disabled(base + QStringLiteral("-disabled.png"));
        ASSERT_FALSE(enabled.isNull());
        ASSERT_FALSE(disabled.isNull());

        int greenish = 0;
        int light = 0;
        int dark = 0;
        // 18 is the glyph size listed in kAssets; a glyph of another size needs both places
        // changed.
        for (int y = 0; y < 18; ++y) {
            for (int x = 0; x < 18; ++x) {
                const QColor e = enabled.pixelColor(x, y);
                // Green has to lead both other channels by more than 30 in a nearly opaque pixel:
                // (40, 140, 60) counts, (120, 140, 60) does not.
                if (e.alpha() > 200 && e.green() > e.red() + 30 && e.green() > e.blue() + 30)
                    ++greenish;
                const QColor d = disabled.pixelColor(x, y);
                // Pixels with an alpha below 250, such as soft edges, are held to no tone and
                // counted in none.
                if (d.alpha() < 250)
                    continue;
                EXPECT_LE(std::abs(d.red() - d.green()), 2) << x << "," << y;
                EXPECT_LE(std::abs(d.green() - d.blue()), 2) << x << "," << y;
                // Tones from 150 to 200 count as neither light nor dark, so a flat mid-grey glyph
                // fails both minimums below.
                if (d.red() > 200)
                    ++light;
                else if (d.red() < 150)
                    ++dark;
            }
        }
        EXPECT_GE(greenish, 10);
        EXPECT_GE(light, 3);
        EXPECT_GE(dark, 10);
    }
}

// White and aqua labels sit on the main window's background, so it has to stay dark.
TEST(Assets, BackgroundIsDarkEnoughForLightText)
{
    const QImage img = load(":/pictures/background.jpg");
    ASSERT_FALSE(img.isNull());
    double sum = 0.0;
    int brightest = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // qGray weighs the channels 11, 16 and 5 out of 32, so (100, 60, 40) gives 2260 / 32,
            // cut to 70.
            const int luma = qGray(img.pixel(x, y));
            sum += luma;
            brightest = std::max(brightest, luma);
        }
    }
    // The average alone would let a small bright patch through, so the brightest single pixel is
    // bounded as well.
    EXPECT_LT(sum / (img.width() * img.height()), 70.0);
    EXPECT_LT(brightest, 160);
}

} // namespace
