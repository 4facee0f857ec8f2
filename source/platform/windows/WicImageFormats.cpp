// JUCE's PNG and JPEG formats for the Windows build, on the Windows Imaging Component that every
// Windows (and Wine) ships; JuceGraphicsWithoutCodecs.cpp leaves JUCE's own codecs out.

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_CORE_INCLUDE_COM_SMART_PTR 1

#include "WicBufferSize.h"

#include <juce_graphics/juce_graphics.h>

#include <shlwapi.h>
#include <wincodec.h>

namespace juce
{
namespace
{
    /** COM for the calling thread while the object lives, unless the thread already has it. */
    class ScopedComInitialiser
    {
    public:
        // Both success codes count, the one for a first initialisation and the one for a thread
        // that already has COM in the same mode, because each needs a matching CoUninitialize. A
        // thread set up in the other mode makes the call fail; its COM is still usable, and the
        // destructor must not end it.
        ScopedComInitialiser()
            : initialised (SUCCEEDED (CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED)))
        {
        }

        ~ScopedComInitialiser()
        {
            if (initialised)
                CoUninitialize();
        }

    private:
        const bool initialised;
    };

    // Leaves the pointer null when COM cannot create the factory, so callers test it before use.
    // COM must already be running on the calling thread.
    ComSmartPtr<IWICImagingFactory> createFactory()
    {
        ComSmartPtr<IWICImagingFactory> factory;
        factory.CoCreateInstance (CLSID_WICImagingFactory);
        return factory;
    }

    // Compares byte by byte, where a negative entry accepts any value but still needs a byte to be
    // there. A stream shorter than the signature fails. The bytes read are consumed; the position
    // is not put back.
    bool startsWith (InputStream& in, std::initializer_list<int> signature)
    {
        for (const int expected : signature)
        {
            uint8 byte = 0;
            if (in.read (&byte, 1) != 1 || (expected >= 0 && byte != expected))
                return false;
        }
        return true;
    }

    Image decodeWithWic (InputStream& in)
    {
        MemoryBlock data;
        in.readIntoMemoryBlock (data);
        if (data.isEmpty())
            return {};

        ScopedComInitialiser com;
        auto factory = createFactory();
        if (factory == nullptr)
            return {};

        ComSmartPtr<IStream> stream;
        stream = SHCreateMemStream (static_cast<const BYTE*> (data.getData()), (UINT) data.getSize());
        ComSmartPtr<IWICBitmapDecoder> decoder;
        ComSmartPtr<IWICBitmapFrameDecode> frame;
        ComSmartPtr<IWICFormatConverter> converter;
        if (stream == nullptr
            || FAILED (factory->CreateDecoderFromStream (stream, nullptr, WICDecodeMetadataCacheOnDemand, decoder.resetAndGetPointerAddress()))
            || FAILED (decoder->GetFrame (0, frame.resetAndGetPointerAddress()))
            || FAILED (factory->CreateFormatConverter (converter.resetAndGetPointerAddress()))
            // JUCE's ARGB pixels are premultiplied BGRA in memory.
            || FAILED (converter->Initialize (frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0, WICBitmapPaletteTypeCustom)))
            return {};

        UINT width = 0, height = 0;
        // A picture whose pixels would not fit in one buffer that WIC can address is refused
        // before anything is allocated for it.
        if (FAILED (converter->GetSize (&width, &height)) || ! wicPixelBufferSize (width, height).has_value())
            return {};

        Image image (Image::ARGB, (int) width, (int) height, false);
        {
            const Image::BitmapData pixels (image, Image::BitmapData::writeOnly);
            const auto size = wicBufferSize (pixels.lineStride, pixels.height);
            if (! size.has_value() || FAILED (converter->CopyPixels (nullptr, (UINT) pixels.lineStride, *size, pixels.data)))
                return {};
        }
        return image;
    }

    /** Encodes as the container format; quality in 0 … 1 for JPEG, negative for the encoder's own. */
    bool encodeWithWic (const Image& source, OutputStream& out, const GUID& container, float quality)
    {
        if (! source.isValid())
            return false;

        ScopedComInitialiser com;
        auto factory = createFactory();
        if (factory == nullptr)
            return false;

        const auto image = source.convertedToFormat (Image::ARGB);
        const Image::BitmapData pixels (image, Image::BitmapData::readOnly);
        const auto size = wicBufferSize (pixels.lineStride, pixels.height);
        if (! size.has_value())
            return false;

        ComSmartPtr<IWICBitmap> bitmap;
        ComSmartPtr<IStream> stream;
        stream = SHCreateMemStream (nullptr, 0);
        ComSmartPtr<IWICBitmapEncoder> encoder;
        ComSmartPtr<IWICBitmapFrameEncode> frame;
        ComSmartPtr<IPropertyBag2> options;
        if (stream == nullptr
            || FAILED (factory->CreateBitmapFromMemory ((UINT) pixels.width, (UINT) pixels.height, GUID_WICPixelFormat32bppPBGRA, (UINT) pixels.lineStride, *size, pixels.data, bitmap.resetAndGetPointerAddress()))
            || FAILED (factory->CreateEncoder (container, nullptr, encoder.resetAndGetPointerAddress()))
            || FAILED (encoder->Initialize (stream, WICBitmapEncoderNoCache))
            || FAILED (encoder->CreateNewFrame (frame.resetAndGetPointerAddress(), options.resetAndGetPointerAddress())))
            return false;

        if (quality >= 0.0f)
        {
            PROPBAG2 option {};
            option.pstrName = const_cast<LPOLESTR> (L"ImageQuality");
            VARIANT value {};
            value.vt = VT_R4;
            value.fltVal = jlimit (0.0f, 1.0f, quality);
            if (FAILED (options->Write (1, &option, &value)))
                return false;
        }

        // The frame picks the nearest pixel format it can store; WriteSource converts to it.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        if (FAILED (frame->Initialize (options))
            || FAILED (frame->SetSize ((UINT) pixels.width, (UINT) pixels.height))
            || FAILED (frame->SetPixelFormat (&format))
            || FAILED (frame->WriteSource (bitmap, nullptr))
            || FAILED (frame->Commit())
            || FAILED (encoder->Commit()))
            return false;

        STATSTG stats {};
        if (FAILED (stream->Stat (&stats, STATFLAG_NONAME)))
            return false;

        MemoryBlock encoded ((size_t) stats.cbSize.QuadPart);
        const LARGE_INTEGER start {};
        ULONG read = 0;
        if (FAILED (stream->Seek (start, STREAM_SEEK_SET, nullptr))
            || FAILED (stream->Read (encoded.getData(), (ULONG) encoded.getSize(), &read))
            || read != encoded.getSize())
            return false;

        return out.write (encoded.getData(), encoded.getSize());
    }
} // namespace

PNGImageFormat::PNGImageFormat() = default;
PNGImageFormat::~PNGImageFormat() = default;

String PNGImageFormat::getFormatName() { return "PNG"; }
bool PNGImageFormat::usesFileExtension (const File& f) { return f.hasFileExtension ("png"); }
// The first byte may have any value, but it must exist: four bytes ending in "PNG" match, and a
// three-byte stream does not.
bool PNGImageFormat::canUnderstand (InputStream& in) { return startsWith (in, { -1, 'P', 'N', 'G' }); }
Image PNGImageFormat::decodeImage (InputStream& in) { return decodeWithWic (in); }

bool PNGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    // The negative quality leaves the encoder's options untouched.
    return encodeWithWic (image, out, GUID_ContainerFormatPng, -1.0f);
}

// Starts negative, so the encoder's own quality applies until setQuality is given a value of zero
// or more.
JPEGImageFormat::JPEGImageFormat()
    : quality (-1.0f)
{
}

JPEGImageFormat::~JPEGImageFormat() = default;

void JPEGImageFormat::setQuality (float newQuality) { quality = newQuality; }
String JPEGImageFormat::getFormatName() { return "JPEG"; }
bool JPEGImageFormat::usesFileExtension (const File& f) { return f.hasFileExtension ("jpeg;jpg"); }
bool JPEGImageFormat::canUnderstand (InputStream& in) { return startsWith (in, { 0xff, 0xd8 }); }
Image JPEGImageFormat::decodeImage (InputStream& in) { return decodeWithWic (in); }

bool JPEGImageFormat::writeImageToStream (const Image& image, OutputStream& out)
{
    return encodeWithWic (image, out, GUID_ContainerFormatJpeg, quality);
}
} // namespace juce
