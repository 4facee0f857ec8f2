/*
 * Draws two audio buffers as waveform lanes in one image and stores an image as a PNG.
 * plotWaveforms splits a canvas of 1400 by 656 pixels into two equal halves, and drawLane fills
 * each with caption, frame, level lines and one bar per pixel column. writePng encodes in memory
 * first, so a failed encoding never reaches the file.
 */
#include "WaveformPlot.h"

#include "CheckedWrite.h"

namespace belro::render
{
namespace
{
    constexpr int width = 1400;
    constexpr int laneHeight = 300;
    constexpr int captionHeight = 28;
    const juce::Colour background { 0xff14171c };
    const juce::Colour grid { 0xff2c323b };
    const juce::Colour text { 0xffd8dee9 };

    // Min/max of every channel per pixel column, so peaks stay visible at any zoom.
    void drawLane (juce::Graphics& g, const juce::AudioBuffer<float>& audio, juce::Rectangle<int> area, juce::Colour colour, const juce::String& caption)
    {
        g.setColour (text);
        g.setFont (15.0f);
        // removeFromTop also shrinks area, so what remains below the caption is the lane.
        g.drawText (caption, area.removeFromTop (captionHeight).reduced (10, 0), juce::Justification::centredLeft);

        const auto lane = area.reduced (10, 6).toFloat();
        g.setColour (grid);
        g.drawRect (lane);
        // Half scale lies a quarter of the lane height from the centre: 72 pixels in a lane 288
        // high.
        for (float level : { -0.5f, 0.0f, 0.5f })
            g.drawHorizontalLine (juce::roundToInt (lane.getCentreY() - level * lane.getHeight() * 0.5f), lane.getX(), lane.getRight());

        const int samples = audio.getNumSamples();
        if (samples == 0)
            return;

        g.setColour (colour);
        const int columns = (int) lane.getWidth();
        for (int x = 0; x < columns; ++x)
        {
            // The product needs 64 bits: 2,880,000 samples times column 1379 is beyond an int.
            const int from = (int) ((juce::int64) samples * x / columns);
            // At least one sample per column, for audio shorter than the lane is wide. With 100
            // samples in 1380 columns, column 1 would otherwise span 0 to 0.
            const int to = juce::jmax (from + 1, (int) ((juce::int64) samples * (x + 1) / columns));
            float low = 1.0f, high = -1.0f;
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (ch, from), juce::jmin (to, samples) - from);
                low = juce::jmin (low, range.getStart());
                high = juce::jmax (high, range.getEnd());
            }

            // Pixel rows count downwards, so the highest sample gives the top edge. Limiting keeps
            // samples beyond full scale inside the lane.
            const float top = lane.getCentreY() - juce::jlimit (-1.0f, 1.0f, high) * lane.getHeight() * 0.5f;
            const float bottom = lane.getCentreY() - juce::jlimit (-1.0f, 1.0f, low) * lane.getHeight() * 0.5f;
            // The minimum height of one pixel keeps silence visible as a line.
            g.fillRect (lane.getX() + (float) x, top, 1.0f, juce::jmax (1.0f, bottom - top));
        }
    }
} // namespace

juce::Image plotWaveforms (const juce::AudioBuffer<float>& input,
                           const juce::AudioBuffer<float>& output,
                           const juce::String& inputCaption,
                           const juce::String& outputCaption)
{
    juce::Image image (juce::Image::RGB, width, 2 * (laneHeight + captionHeight), true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto area = image.getBounds();
    drawLane (g, input, area.removeFromTop (laneHeight + captionHeight), juce::Colour (0xff5fa8d3), inputCaption);
    drawLane (g, output, area, juce::Colour (0xfff2a541), outputCaption);
    return image;
}

juce::Result writePng (const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream encoded;
    if (! juce::PNGImageFormat().writeImageToStream (image, encoded))
        return juce::Result::fail ("cannot encode " + file.getFullPathName());

    return replaceFileWith (file, encoded.getMemoryBlock());
}
} // namespace belro::render
