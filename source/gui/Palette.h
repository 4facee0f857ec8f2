/*
 * Holds the colours as 0xAARRGGBB values, defined inline so that every source file including them
 * shares one definition.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours, used by name in every component. */
namespace belro::palette
{
inline const juce::Colour accent { 0xFF35D2E6 };
inline const juce::Colour text { 0xFFAAC3CE };
inline const juce::Colour textDim { 0xFF6B8794 };
inline const juce::Colour background { 0xFF050B11 };
inline const juce::Colour amber { 0xFFE9C15A };
inline const juce::Colour highlight { 0xFFF2F8FA };
inline const juce::Colour outline { 0xFF1C3D4B };
inline const juce::Colour panel { 0xFF0B1922 };
inline const juce::Colour inset { 0xFF03090E };
inline const juce::Colour panelLight { 0xFF122933 };
inline const juce::Colour textBright { 0xFFE8F4F9 };
inline const juce::Colour accentDark { 0xFF12707F };
inline const juce::Colour accentLight { 0xFF9DF5FF };
inline const juce::Colour white { 0xFFFFFFFF };
inline const juce::Colour black { 0xFF000000 };
inline const juce::Colour red { 0xFFFF6A5A };
// The accent colour at alpha 0x66, or 40%. Callers scale that further with withMultipliedAlpha, so
// a factor of 0.5 gives 20%.
inline const juce::Colour accentGlow { 0x6635D2E6 };
inline const juce::Colour panelMid { 0xFF0F2530 };
} // namespace belro::palette
