#include "PageStoppedNotice.h"

namespace osk::ui
{

PageStoppedNotice::PageStoppedNotice (const juce::String& reason)
    : message ("The control page stopped. Close and reopen the editor to start it again."),
      detail (describeReason (reason))
{
    setOpaque (true);

    // The notice only informs: clicks go through to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

juce::String PageStoppedNotice::describeReason (const juce::String& reason)
{
    if (reason == "crashed")      return "Last error: the page's process crashed.";
    if (reason == "memoryLimit")  return "Last error: the page's process went over its memory limit.";
    if (reason == "terminated")   return "Last error: the page's process was ended.";

    // A word this editor does not know still tells more than nothing; kept to one short line.
    const auto trimmed = reason.trim().replaceCharacters ("\r\n\t", "   ");
    return trimmed.isEmpty() ? juce::String() : "Last error: " + trimmed.substring (0, 120);
}

void PageStoppedNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillArgb));

    // Small enough that the line fits the editor's narrowest width; squeezed a little
    // further if a larger font setting makes it wider than that.
    const auto lineHeight = 20;
    auto area = getLocalBounds().withSizeKeepingCentre (getWidth() - 24, detail.isEmpty() ? lineHeight : 2 * lineHeight);

    g.setColour (juce::Colour (textArgb));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (message, area.removeFromTop (lineHeight), juce::Justification::centred, 1, 0.8f);

    if (detail.isNotEmpty())
    {
        g.setColour (juce::Colour (textArgb).withMultipliedAlpha (0.6f));
        g.drawFittedText (detail, area.removeFromTop (lineHeight), juce::Justification::centred, 1, 0.8f);
    }
}

} // namespace osk::ui
