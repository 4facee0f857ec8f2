// JUCE's graphics module for the Windows build, compiled in place of juce_graphics.cpp: the same
// parts except the PNG and JPEG codecs, whose libraries Debian has no mingw build of.
// WicImageFormats.cpp implements both formats on the Windows Imaging Component.

#define JUCE_CORE_INCLUDE_OBJC_HELPERS 1
#define JUCE_CORE_INCLUDE_COM_SMART_PTR 1
#define JUCE_CORE_INCLUDE_JNI_HELPERS 1
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GRAPHICS_INCLUDE_COREGRAPHICS_HELPERS 1

#include <juce_graphics/juce_graphics.h>

#if ! (JUCE_WINDOWS && JUCE_MINGW)
#error "This file replaces juce_graphics.cpp only in the mingw build"
#endif

// JUCE renders text with GDI under mingw.
#undef JUCE_USE_DIRECTWRITE
#include <cstdio>
#include <malloc.h>

#undef SIZEOF
#define JUCE_USING_COREIMAGE_LOADER 0

// JUCE's order, in which each part sees the ones before it.
// clang-format off
#include <juce_graphics/colour/juce_Colour.cpp>
#include <juce_graphics/colour/juce_ColourGradient.cpp>
#include <juce_graphics/colour/juce_Colours.cpp>
#include <juce_graphics/colour/juce_FillType.cpp>
#include <juce_graphics/geometry/juce_AffineTransform.cpp>
#include <juce_graphics/geometry/juce_EdgeTable.cpp>
#include <juce_graphics/geometry/juce_Path.cpp>
#include <juce_graphics/geometry/juce_PathIterator.cpp>
#include <juce_graphics/geometry/juce_PathStrokeType.cpp>
#include <juce_graphics/placement/juce_RectanglePlacement.cpp>
#include <juce_graphics/contexts/juce_GraphicsContext.cpp>
#include <juce_graphics/contexts/juce_LowLevelGraphicsPostScriptRenderer.cpp>
#include <juce_graphics/contexts/juce_LowLevelGraphicsSoftwareRenderer.cpp>
#include <juce_graphics/images/juce_Image.cpp>
#include <juce_graphics/images/juce_ImageCache.cpp>
#include <juce_graphics/images/juce_ImageConvolutionKernel.cpp>
#include <juce_graphics/images/juce_ImageFileFormat.cpp>
#include <juce_graphics/image_formats/juce_GIFLoader.cpp>
#include <juce_graphics/fonts/juce_AttributedString.cpp>
#include <juce_graphics/fonts/juce_Typeface.cpp>
#include <juce_graphics/fonts/juce_CustomTypeface.cpp>
#include <juce_graphics/fonts/juce_Font.cpp>
#include <juce_graphics/fonts/juce_GlyphArrangement.cpp>
#include <juce_graphics/fonts/juce_TextLayout.cpp>
#include <juce_graphics/effects/juce_DropShadowEffect.cpp>
#include <juce_graphics/effects/juce_GlowEffect.cpp>

#include <juce_graphics/native/juce_win32_DirectWriteTypeface.cpp>
#include <juce_graphics/native/juce_win32_DirectWriteTypeLayout.cpp>
#include <juce_graphics/native/juce_win32_Fonts.cpp>
#include <juce_graphics/native/juce_win32_IconHelpers.cpp>
// clang-format on
