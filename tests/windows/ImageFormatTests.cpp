// JUCE's PNG and JPEG formats in the Windows build, which the Windows Imaging Component provides.

#include "platform/windows/WicBufferSize.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
/** A gradient with a half-transparent disc on a transparent corner: colours, alpha and edges. */
juce::Image testPicture()
{
    // Clearing the image matters: whatever the two fills leave untouched must stay at alpha 0,
    // which the PNG test reads back.
    juce::Image image (juce::Image::ARGB, 64, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::darkcyan, 0.0f, 0.0f, juce::Colours::orange, 64.0f, 40.0f, false));
    // The fill stops at x = 48 of 64, while the disc spans x 30 to 58 and y 8 to 36, so its
    // half-transparent white lies partly over opaque gradient and partly over nothing.
    g.fillRect (0, 0, 48, 40);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillEllipse (30.0f, 8.0f, 28.0f, 28.0f);
    return image;
}

// A failed write is recorded under the format's name without ending the test, and whatever bytes
// reached the stream are still returned.
juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out)) << format.getFormatName();
    return out.getMemoryBlock();
}

// Walks the area of a, so callers first assert that both bounds match. With reds of 10 and 13 and
// alphas of 255 and 250, the result is 3 without alpha and 5 with it.
int largestChannelDifference (const juce::Image& a, const juce::Image& b, bool withAlpha)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()), std::abs (pa.getBlue() - pb.getBlue()) });
            if (withAlpha)
                largest = std::max (largest, std::abs (pa.getAlpha() - pb.getAlpha()));
        }
    return largest;
}

TEST (WicImageFormats, pngKeepsColoursAndTransparencyAndIsFoundByItsHeader)
{
    const auto picture = testPicture();
    juce::PNGImageFormat png;
    const auto data = encode (png, picture);

    // The stream reads data in place (false means no copy), so data has to outlive it.
    juce::MemoryInputStream probe (data, false);
    EXPECT_TRUE (png.canUnderstand (probe));
    // loadFrom chooses the decoder from the bytes alone. A failed load gives a null image with
    // empty bounds, which the ASSERT stops before pixels are compared.
    const auto decoded = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    ASSERT_EQ (decoded.getBounds(), picture.getBounds());
    EXPECT_TRUE (decoded.hasAlphaChannel());
    // Column 60 lies right of both the fill's edge at 48 and the disc's at 58.
    EXPECT_EQ (decoded.getPixelAt (60, 2).getAlpha(), 0);
    // Straight alpha in the file against premultiplied pixels in memory: rounding only.
    EXPECT_LE (largestChannelDifference (decoded, picture, true), 2);
}

// Wine's encoder ignores the quality setting, so only what every quality gives is checked here.
TEST (WicImageFormats, jpegOfASmoothPictureDecodesCloseToIt)
{
    // RGB, because JPEG stores no alpha; the comparison below leaves alpha out too.
    juce::Image smooth (juce::Image::RGB, 64, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (smooth);
        g.setGradientFill (juce::ColourGradient (juce::Colours::darkcyan, 0.0f, 0.0f, juce::Colours::orange, 64.0f, 40.0f, false));
        g.fillAll();
    }
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    const auto data = encode (jpeg, smooth);

    juce::MemoryInputStream probe (data, false);
    EXPECT_TRUE (jpeg.canUnderstand (probe));
    const auto decoded = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    ASSERT_EQ (decoded.getBounds(), smooth.getBounds());
    // JPEG is lossy, so a channel may be off by up to 12 of 255.
    EXPECT_LE (largestChannelDifference (decoded, smooth, false), 12);
}

TEST (WicImageFormats, dataOfNeitherFormatGivesNoImage)
{
    const char notAnImage[] = "\x89PNG but nothing of an image follows";
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    juce::MemoryInputStream forPng (notAnImage, sizeof (notAnImage), false);
    juce::MemoryInputStream forJpeg (notAnImage, sizeof (notAnImage), false);
    EXPECT_FALSE (png.decodeImage (forPng).isValid());
    EXPECT_FALSE (jpeg.decodeImage (forJpeg).isValid());
    juce::MemoryOutputStream out;
    EXPECT_FALSE (png.writeImageToStream ({}, out));
    EXPECT_EQ (out.getDataSize(), 0u);
}

struct BufferCase
{
    std::int64_t lineStride, height;
    std::optional<std::uint32_t> bytes;
};

// WIC counts a pixel buffer in 32 bits; a product that would wrap around is refused.
TEST (WicImageFormats, aPixelBufferSizeIsCheckedAgainstWhatWicCanAddress)
{
    const BufferCase cases[] {
        { 256, 40, 10240u },
        { 65536, 65535, 4294901760u },
        { 65536, 65536, std::nullopt },
        { 4 * 40000, 40000, std::nullopt },
        { 2147483647, 2, 4294967294u },
        { 2147483648, 2, std::nullopt },
        { 0, 10, std::nullopt },
        { 10, 0, std::nullopt },
        { -4, 10, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::wicBufferSize (c.lineStride, c.height), c.bytes) << c.lineStride << " x " << c.height;

    EXPECT_EQ (juce::wicPixelBufferSize (64, 40), 10240u);
    EXPECT_EQ (juce::wicPixelBufferSize (70000, 70000), std::nullopt) << "more than 4 GiB of pixels";
    EXPECT_EQ (juce::wicPixelBufferSize (0x40000000u, 1), std::nullopt) << "a width beyond what JUCE's int sides hold";
    EXPECT_EQ (juce::wicPixelBufferSize (1, 0x80000000u), std::nullopt);
}
} // namespace
