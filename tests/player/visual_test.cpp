// The visualisation's drawing core: six different pictures, a tone's peak where the frequency axis
// says, the scale only where it belongs, and an empty block clearing the picture.
#include "components/visual/Visualizer.h"

#include <QImage>
#include <QtMath>
#include <gtest/gtest.h>

using tonvera::visual::Mode;
using tonvera::visual::Visualizer;

namespace {

const QSize PictureSize(440, 260);

QVector<qint16> tone(double hz, int frames, qint64 first = 0, int channels = 2)
{
    QVector<qint16> out(frames * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = qint16(std::lround(16000 * std::sin(2 * M_PI * hz * double(first + i) / 44100)));
    return out;
}

// A visualiser as the player sets it up, in mode, after `blocks` pictures of samples.
QImage draw(Visualizer& v, Mode mode, const std::function<QVector<qint16>(int)>& block, int blocks = 8)
{
    v.setMode(mode);
    v.setScaleXVisible(mode != Mode::Analog);
    v.setGridRange(0, 100);
    v.setFrameSize(1024);
    v.setInputFormat(44100, 2);
    for (int k = 0; k < blocks; ++k)
        v.showSamples(block(k));
    return v.picture(PictureSize);
}

// The x of the plot's column with the most light in it.
int brightestColumn(const QImage& image, const QRect& plot)
{
    int best = -1;
    double bestSum = -1;
    for (int x = plot.left(); x <= plot.right(); ++x) {
        double sum = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            sum += qGray(image.pixel(x, y));
        if (sum > bestSum) {
            bestSum = sum;
            best = x;
        }
    }
    return best;
}

const Mode AllModes[] = {Mode::Analog, Mode::Linear, Mode::Normal, Mode::Fire, Mode::Glass, Mode::Kryptonite};

} // namespace

TEST(Visualizer, EveryModeDrawsADifferentPicture)
{
    std::vector<QImage> pictures;
    for (Mode mode : AllModes) {
        Visualizer v;
        pictures.push_back(draw(v, mode, [](int k) {
            return tonvera::visual::referenceSignal(44100, 2, qint64(k) * 2205, 1024);
        }));
    }
    for (size_t a = 0; a < pictures.size(); ++a) {
        EXPECT_GT(std::count_if(pictures[a].constBits(), pictures[a].constBits() + pictures[a].sizeInBytes(),
                                [](uchar b) { return b > 40; }),
                  2000)
            << "mode " << a << " draws next to nothing";
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << "modes " << a << " and " << b;
    }
}

TEST(Visualizer, AToneOfOneKilohertzPeaksAtOneKilohertz)
{
    for (Mode mode : {Mode::Linear, Mode::Normal, Mode::Fire, Mode::Glass, Mode::Kryptonite}) {
        SCOPED_TRACE(int(mode));
        Visualizer v;
        const QImage image = draw(v, mode, [](int k) { return tone(1000, 1024, qint64(k) * 2205); });
        const QRect plot = v.plotRect(image.rect());
        const double hz = v.frequencyAtX(brightestColumn(image, plot) + 0.5, plot);
        // Within a bar of the linear axis (230 Hz), within 15 % on the logarithmic ones.
        EXPECT_NEAR(hz, 1000, mode == Mode::Linear ? 240 : 150);
    }
}

TEST(Visualizer, TheFrequencyAxisGoesBothWays)
{
    Visualizer v;
    const QRect plot(10, 10, 400, 200);
    for (Mode mode : {Mode::Linear, Mode::Normal}) {
        v.setMode(mode);
        for (double hz : {100.0, 1000.0, 15000.0})
            EXPECT_NEAR(v.frequencyAtX(v.xForFrequency(hz, plot), plot), hz, hz * 1e-9);
        EXPECT_NEAR(v.xForFrequency(22050, plot), plot.left() + plot.width(), 1e-9);
    }
    v.setMode(Mode::Normal);
    EXPECT_LT(v.xForFrequency(1000, plot), plot.left() + plot.width() * 0.6);   // logarithmic: 1 kHz near the middle
    v.setMode(Mode::Linear);
    EXPECT_LT(v.xForFrequency(1000, plot), plot.left() + plot.width() * 0.05);
}

TEST(Visualizer, TheScaleShowsOnlyWhereAsked)
{
    for (bool visible : {false, true}) {
        Visualizer v;
        v.setMode(Mode::Normal);
        v.setScaleXVisible(visible);
        const QImage image = v.picture(PictureSize);
        const QRect plot = v.plotRect(image.rect());
        int lit = 0;
        for (int y = plot.bottom() + 2; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qGray(image.pixel(x, y)) > 60;
        EXPECT_EQ(lit > 50, visible);
    }
}

TEST(Visualizer, AnEmptyBlockClearsThePicture)
{
    for (Mode mode : AllModes) {
        SCOPED_TRACE(int(mode));
        Visualizer fresh, used;
        const QImage empty = draw(fresh, mode, [](int) { return QVector<qint16>(); }, 1);
        const QImage full = draw(used, mode, [](int k) { return tone(3000, 1024, qint64(k) * 1024); });
        EXPECT_NE(full, empty);
        EXPECT_FALSE(used.isClear());
        used.showSamples({});
        EXPECT_TRUE(used.isClear());
        EXPECT_EQ(used.picture(PictureSize), empty);
    }
}

TEST(Visualizer, ShortAndMonoBlocksAreDrawn)
{
    Visualizer v;
    v.setMode(Mode::Kryptonite);
    v.setInputFormat(22050, 1);
    v.showSamples(tone(1000, 300, 0, 1));   // fewer than a picture's frames, and an odd sample count below
    EXPECT_FALSE(v.isClear());
    v.showSamples({1});
    EXPECT_FALSE(v.isClear());
    EXPECT_FALSE(v.picture(PictureSize).isNull());
}

TEST(Visualizer, EveryModeFollowsEveryOtherWithOrWithoutAPicture)
{
    // A picture taken in one mode is drawn in the next at once, before any new samples arrive, and the
    // next block is drawn too; a cleared picture stays clear across the change.
    for (Mode from : AllModes)
        for (Mode to : AllModes)
            for (bool playing : {true, false}) {
                SCOPED_TRACE(testing::Message() << int(from) << " -> " << int(to) << (playing ? " playing" : " cleared"));
                Visualizer v;
                draw(v, from, [playing](int k) { return playing ? tone(1000, 1024, qint64(k) * 1024) : QVector<qint16>(); });
                v.setMode(to);
                v.setScaleXVisible(to != Mode::Analog);
                const QImage switched = v.picture(PictureSize);
                EXPECT_EQ(v.isClear(), !playing);
                Visualizer blank;
                const QImage empty = draw(blank, to, [](int) { return QVector<qint16>(); }, 1);
                EXPECT_EQ(switched != empty, playing) << "the picture kept is drawn in the new mode";
                v.showSamples(tone(1000, 1024, 9 * 1024));
                EXPECT_NE(v.picture(PictureSize), empty);
            }
}

TEST(Visualizer, AFormatChangeDropsThePictureOfTheOldFormat)
{
    for (Mode mode : AllModes) {
        SCOPED_TRACE(int(mode));
        Visualizer v;
        v.setMode(mode);
        v.setInputFormat(44100, 1);
        v.showSamples(tone(440, 1024, 0, 1));
        v.setInputFormat(44100, 2);   // a stereo file after a mono one: no reading past the mono picture
        EXPECT_TRUE(v.isClear());
        EXPECT_FALSE(v.picture(PictureSize).isNull());
        v.showSamples(tone(440, 1024, 0, 2));
        EXPECT_FALSE(v.isClear());
        EXPECT_FALSE(v.picture(PictureSize).isNull());
    }
}
