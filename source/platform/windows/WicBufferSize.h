#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace juce
{
/** The size in bytes of height rows of lineStride bytes each, as the Windows Imaging Component
    takes a pixel buffer's size: a 32-bit count. Nothing when either is not positive or the total
    does not fit, so a picture too large for it is refused instead of its size wrapping around. */
inline std::optional<std::uint32_t> wicBufferSize (std::int64_t lineStride, std::int64_t height)
{
    if (lineStride <= 0 || height <= 0 || lineStride > std::numeric_limits<std::uint32_t>::max() / height)
        return std::nullopt;

    return (std::uint32_t) (lineStride * height);
}

/** The size of the 32-bit pixel buffer of a decoded picture, whose sides JUCE takes as int. */
inline std::optional<std::uint32_t> wicPixelBufferSize (std::uint32_t width, std::uint32_t height)
{
    if (width > (std::uint32_t) std::numeric_limits<int>::max() / 4 || height > (std::uint32_t) std::numeric_limits<int>::max())
        return std::nullopt;

    return wicBufferSize ((std::int64_t) width * 4, height);
}
} // namespace juce
