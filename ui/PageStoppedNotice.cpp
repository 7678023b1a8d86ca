#include "PageStoppedNotice.h"

namespace osk::ui
{

PageStoppedNotice::PageStoppedNotice (const juce::String& reason, std::function<void()> onStartAgain)
    : message ("The control page stopped."),
      detail (describeReason (reason))
{
    setOpaque (true);

    // Only the button takes clicks; elsewhere they go through to whatever lies behind.
    setInterceptsMouseClicks (false, true);

    // Plain, in the notice's own colours. A click must not take the keyboard from the
    // host: in a plug-in window the host's shortcuts live on its own windows.
    const juce::Colour text (textArgb), fill (fillArgb);
    startAgain.setColour (juce::TextButton::buttonColourId, fill.brighter (0.12f));
    startAgain.setColour (juce::TextButton::buttonOnColourId, fill.brighter (0.25f));
    startAgain.setColour (juce::TextButton::textColourOffId, text);
    startAgain.setColour (juce::TextButton::textColourOnId, text);
    startAgain.setColour (juce::ComboBox::outlineColourId, text.withMultipliedAlpha (0.35f));
    startAgain.setWantsKeyboardFocus (false);
    startAgain.setMouseClickGrabsKeyboardFocus (false);
    startAgain.onClick = std::move (onStartAgain);
    addAndMakeVisible (startAgain);
}

juce::String PageStoppedNotice::describeReason (const juce::String& reason)
{
    if (reason == "crashed")      return "Last error: the page's process crashed.";
    if (reason == "memoryLimit")  return "Last error: the page's process went over its memory limit.";
    if (reason == "terminated")   return "Last error: the page's process was ended.";

    // A word this editor does not know still tells more than nothing; kept to one short line.
    const auto trimmed = reason.trim().replaceCharacters ("\r\n\t", "   ");
    return trimmed.isEmpty() ? juce::String() : "Last error: " + trimmed.substring (0, 120) + ".";
}

juce::Rectangle<int> PageStoppedNotice::getContentArea() const
{
    // Message, button and, where there is one, the error line, as one centred block.
    const auto height = lineHeight + gap + buttonHeight + (detail.isEmpty() ? 0 : gap + lineHeight);
    return getLocalBounds().withSizeKeepingCentre (getWidth() - 24, height);
}

void PageStoppedNotice::resized()
{
    auto area = getContentArea();
    area.removeFromTop (lineHeight + gap);
    startAgain.setBounds (area.removeFromTop (buttonHeight).withSizeKeepingCentre (buttonWidth, buttonHeight));
}

void PageStoppedNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillArgb));

    // Small enough that the lines fit the editor's narrowest width; squeezed a little
    // further if a larger font setting makes them wider than that.
    auto area = getContentArea();

    g.setColour (juce::Colour (textArgb));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (message, area.removeFromTop (lineHeight), juce::Justification::centred, 1, 0.8f);

    if (detail.isNotEmpty())
    {
        g.setColour (juce::Colour (textArgb).withMultipliedAlpha (0.6f));
        g.drawFittedText (detail, area.removeFromBottom (lineHeight), juce::Justification::centred, 1, 0.8f);
    }
}

} // namespace osk::ui
