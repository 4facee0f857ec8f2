# The Windows build, cross-compiled with mingw-w64 (cmake/mingw-w64-x86_64.cmake). Included by
# the top-level CMakeLists.txt after the plug-in target exists.

# Debian's JUCE has no libpng or libjpeg for mingw: its graphics module is compiled without its
# two codecs, and the Windows Imaging Component reads and writes PNG and JPEG instead.
set(belro_windows_dir "${CMAKE_CURRENT_SOURCE_DIR}/source/platform/windows")
get_target_property(juce_graphics_sources juce_graphics INTERFACE_SOURCES)
list(FILTER juce_graphics_sources EXCLUDE REGEX "/juce_graphics\\.cpp$")
list(APPEND juce_graphics_sources "${belro_windows_dir}/JuceGraphicsWithoutCodecs.cpp")
set_target_properties(juce_graphics PROPERTIES INTERFACE_SOURCES "${juce_graphics_sources}")
target_sources(Belro PRIVATE "${belro_windows_dir}/WicImageFormats.cpp")
target_link_libraries(Belro PRIVATE windowscodecs)

# Debian's JUCE links zlib by name; the static archive keeps zlib1.dll out of the imports.
find_library(BELRO_ZLIB_STATIC NAMES libz.a REQUIRED)
get_target_property(juce_core_links juce_core INTERFACE_LINK_LIBRARIES)
list(TRANSFORM juce_core_links REPLACE "^z$" "${BELRO_ZLIB_STATIC}")
set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${juce_core_links}")
