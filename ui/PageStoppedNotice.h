#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace osk::ui
{

// What the panel shows in place of a page that kept dying: on the editor's fill colour,
// one plain line saying that the page stopped, a button that starts it again, and under
// them why the page ended, where the web view said.
class PageStoppedNotice : public juce::Component
{
public:
    // reason: the web view's word for the last death ("crashed", "memoryLimit",
    // "terminated", or how its helper ended), or empty. onStartAgain: the button's click.
    PageStoppedNotice (const juce::String& reason, std::function<void()> onStartAgain);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getMessage() const noexcept   { return message; }
    const juce::String& getDetail() const noexcept    { return detail; }
    juce::Button& getStartAgainButton() noexcept      { return startAgain; }

    // The line under the message for a reason; empty when there is nothing to say.
    static juce::String describeReason (const juce::String& reason);

    // The editor's own fill, so that the notice looks like the editor with nothing on it.
    static constexpr juce::uint32 fillArgb = 0xff050506;
    static constexpr juce::uint32 textArgb = 0xffc8ccd0;

private:
    static constexpr int lineHeight = 20, buttonWidth = 120, buttonHeight = 26, gap = 10;

    juce::Rectangle<int> getContentArea() const;

    juce::String message, detail;
    juce::TextButton startAgain { "Start again" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageStoppedNotice)
};

} // namespace osk::ui
