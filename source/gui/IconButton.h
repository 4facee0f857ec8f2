#pragma once

#include "Icons.h"
#include "LeftButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace belro
{
/** A square button showing one icon, optionally on a raised body, that the left mouse button
    alone presses; its owner handles the click. */
class IconButton : public LeftButtonOnly
{
public:
    IconButton (icons::Id icon, const juce::String& tooltip, bool drawBackground, float iconScale);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    icons::Id icon;
    bool drawBackground;
    float iconScale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
} // namespace belro
