// The Windows bundle in a Windows host: where its presets go, how it sounds and what its state
// says next to the Linux build, and its editor on screen. scripts/test-windows.sh runs this under
// Wine, with BELRO_EXCHANGE_DIR holding what the Linux build wrote (belro-platform-exchange).

#include "MessageLoop.h"
#include "PlatformExchange.h"
#include "presets/FactoryBank.h"

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

using namespace belro::test;

namespace
{
// The variable has to hold an absolute path, as juce::File expects one. Whether the folder exists
// is checked in SetUp.
juce::File exchangeFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("BELRO_EXCHANGE_DIR", {}));
}

class WindowsHost : public HostTest
{
protected:
    ParameterUnits units;
    juce::File folder = exchangeFolder();

    void SetUp() override
    {
        HostTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // folder without checking it again.
        ASSERT_TRUE (folder.isDirectory()) << "BELRO_EXCHANGE_DIR names no folder";
    }
};

TEST_F (WindowsHost, factoryPresetsAreInstalledUnderTheRoamingApplicationData)
{
    // The instance is created before the folder is listed, so that files installed along the way
    // are there to be found.
    auto instance = createPrepared();
    ASSERT_NE (instance, nullptr);

    const juce::File appData (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}));
    ASSERT_TRUE (appData.isDirectory());
    const auto factory = appData.getChildFile ("Ostrel Works").getChildFile ("Belro").getChildFile ("Factory");
    juce::StringArray installed;
    for (const auto& file : factory.findChildFiles (juce::File::findFiles, false, "*.blro"))
        installed.add (file.getFileName());
    // Directory order and bank order need not agree, so both lists get the same case-sensitive
    // sort before they are compared.
    installed.sort (false);

    juce::StringArray embedded;
    for (const auto& preset : belro::getEmbeddedFactoryPresets())
        embedded.add (preset.fileName);
    embedded.sort (false);

    // The comparison alone would also pass for two lists that are both empty or equally short; the
    // count rules that out.
    EXPECT_EQ (installed.size(), 30);
    EXPECT_EQ (installed, embedded);
}

TEST_F (WindowsHost, drumRenderMatchesTheLinuxBuildWithinAMillionthOfFullScale)
{
    const auto fromLinux = exchange::readRender (exchange::renderFile (folder));
    ASSERT_GT (fromLinux.getNumSamples(), 0);
    const auto windows = exchange::render (bundle, units);

    // Two silent renders would agree perfectly, so the Windows one must first prove audible.
    EXPECT_GT (windows.getMagnitude (0, windows.getNumSamples()), 0.1f);
    const float difference = maxDifference (windows, fromLinux);
    // 1.0e-6 of full scale is -120 dB.
    EXPECT_LE (difference, 1.0e-6f);
    // Stored in the test report with ten decimals, also when the limit above is exceeded, because
    // EXPECT lets the test go on.
    RecordProperty ("maxDifference", juce::String (difference, 10).toStdString());
}

TEST_F (WindowsHost, stateChunkSavedByTheLinuxBuildGivesTheSameParameterValues)
{
    EXPECT_EQ (exchange::loadStateAndCompare (bundle, exchange::stateFile (folder, "linux")), juce::StringArray());
}

// The Linux half of this check runs after the suite, on the chunk saved here.
TEST_F (WindowsHost, stateChunkForTheLinuxBuildIsSavedAndReadsBackHere)
{
    const auto file = exchange::stateFile (folder, "windows");
    // ASSERT, because after a failed save the next line could be reading a file left by an earlier
    // run.
    ASSERT_TRUE (exchange::saveState (bundle, units, exchange::windowsState, file));
    EXPECT_EQ (exchange::loadStateAndCompare (bundle, file), juce::StringArray());
}

/** The editor window's client area as the screen shows it, read back through GDI. */
juce::Image captureWindow (juce::Component& component)
{
    // A component has a native handle only while it is on the desktop, so addToDesktop must come
    // before this call.
    auto* window = static_cast<HWND> (component.getWindowHandle());
    RECT area {};
    GetClientRect (window, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    // area starts zeroed, so a failed GetClientRect also ends here, with a null image that the
    // caller detects through isValid.
    if (width <= 0 || height <= 0)
        return {};

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down bitmap. With a positive one, row 0 of bits would be
    // the bottom row and the copy would come out upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row takes exactly 4 * width bytes with no padding, which the pixel index below
    // relies on.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    HDC windowContext = GetDC (window);
    HDC copyContext = CreateCompatibleDC (windowContext);
    void* bits = nullptr;
    // The bitmap owns the memory bits points to, so the pixels must be copied out before
    // DeleteObject.
    HBITMAP bitmap = CreateDIBSection (windowContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (copyContext, bitmap);
    BitBlt (copyContext, 0, 0, width, height, windowContext, 0, 0, SRCCOPY);
    // GDI may batch drawing calls; without the flush, the direct read of bits could come before
    // the copy has happened.
    GdiFlush();

    // Left uncleared, since the loop below writes every pixel.
    juce::Image image (juce::Image::ARGB, width, height, false);
    const auto* pixels = static_cast<const juce::uint8*> (bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // GDI stores blue, green, red and an unused byte, so bytes 10, 20, 30 become red 30,
            // green 20, blue 10. The three-argument Colour is opaque, which keeps the fourth byte
            // out of the image.
            const auto* p = pixels + 4 * (y * width + x);
            image.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
        }

    // A bitmap can't be deleted properly while selected into a context, so the previous object
    // goes back first. The created context is deleted, the borrowed one released.
    SelectObject (copyContext, previous);
    DeleteObject (bitmap);
    DeleteDC (copyContext);
    ReleaseDC (window, windowContext);
    return image;
}

// A pixel counts as different when its red, green and blue differences add up to more than 6: 2 +
// 2 + 2 still passes, 2 + 2 + 3 does not. Alpha is ignored. Unequal sizes give 1.0, which fails
// both limits used below. The first image must not be empty, as its area is the divisor.
double fractionOfDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 1.0;

    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            if (std::abs (pa.getRed() - pb.getRed()) + std::abs (pa.getGreen() - pb.getGreen()) + std::abs (pa.getBlue() - pb.getBlue()) > 6)
                ++different;
        }
    return different / (double) (a.getWidth() * a.getHeight());
}

juce::Image writeAndReadPng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an older picture has to go first.
    file.deleteFile();
    juce::PNGImageFormat png;
    {
        // The inner scope closes the stream, and so flushes it, before the file is opened for
        // reading.
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return {};
    }
    juce::FileInputStream in (file);
    return png.decodeImage (in);
}

// Under Xvfb no window manager runs, so the borderless window JUCE opens is exactly the editor.
TEST_F (WindowsHost, editorWindowShowsWhatTheEditorPaintsAndSurvivesAPngRoundTrip)
{
    auto instance = createPrepared();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 580);
    // The host's window only embeds the plug-in's own window, so the reference is the editor of
    // the processor linked into this program, painted off screen.
    BelroAudioProcessor linked;
    std::unique_ptr<juce::AudioProcessorEditor> linkedEditor (linked.createEditor());
    juce::Image painted (juce::Image::ARGB, linkedEditor->getWidth(), linkedEditor->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (painted);
        linkedEditor->paintEntireComponent (g, true);
    }
    // The window shows the editor once the system has had it painted.
    juce::Image onScreen;
    EXPECT_TRUE (runMessageLoopUntil ([&]
                                      {
                                          onScreen = captureWindow (*editor);
                                          return onScreen.isValid() && onScreen.getBounds() == painted.getBounds()
                                                 && fractionOfDifferentPixels (onScreen, painted) < 0.01; }));
    ASSERT_TRUE (onScreen.isValid());
    const auto decoded = writeAndReadPng (onScreen, folder.getChildFile ("editor-windows.png"));
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (fractionOfDifferentPixels (decoded, onScreen), 0.0);
    EXPECT_TRUE (writeAndReadPng (painted, folder.getChildFile ("editor-windows-painted.png")).isValid());
    EXPECT_EQ (onScreen.getBounds(), painted.getBounds());
    EXPECT_LT (fractionOfDifferentPixels (onScreen, painted), 0.01);
    editor.reset();
}
} // namespace
