// Two editors of the built VST3 bundle open side by side in the framework's VST3 hosting,
// whose plug-in windows all hand their views one shared run loop, as a DAW's do. When one
// editor goes (its window closed and its view removed, or its instance removed with it), the
// other must keep talking to its instance both ways: the plug-in's framework runs its
// messages, timers and the helper's pipe on that run loop, and losing it froze every page.

#include "XScreen.h"
#include "XTestInput.h"
#include "tests/host/HostedPlugin.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace
{
bool pump (const std::function<bool()>& done, int timeoutMs = 60000)
{
    return HostedPlugin::pumpMessagesUntil (done, timeoutMs);
}

void pumpFor (int milliseconds)
{
    pump ([] { return false; }, milliseconds);
}

// The lit module shows thousands of colours; a plain fill or the splash a few hundred.
constexpr int moduleColours = 1500;

// How long a change may take to cross between host and page. A working page answers in
// well under a second; a frozen one never does.
constexpr int crossingTimeoutMs = 20000;

struct OpenEditor
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    ScreenArea area() const
    {
        const auto r = editor->getScreenBounds();
        return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
    }

    // A point the in-process tests found on the page, on the screen.
    juce::Point<int> spot (const char* name) const
    {
        const auto spots = juce::JSON::parse (juce::File (VANTRO500_CONTROL_SPOTS_FILE).loadFileAsString());
        return editor->localPointToGlobal (juce::Point<int> (juce::roundToInt ((double) spots[name]["x"]),
                                                             juce::roundToInt ((double) spots[name]["y"])));
    }
};

OpenEditor openEditorAt (int x, int y)
{
    OpenEditor open;
    juce::String error;
    open.plugin = HostedPlugin::create (error);
    EXPECT_NE (open.plugin, nullptr) << error;
    if (open.plugin == nullptr)
        return open;

    open.editor.reset (open.plugin->createEditorIfNeeded());
    EXPECT_NE (open.editor, nullptr);
    if (open.editor == nullptr)
        return open;

    open.editor->setTopLeftPosition (x, y);
    open.editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    open.editor->setVisible (true);
    return open;
}

// The page's tour ends at a click on its skip button; then the camera glides to rest.
void skipIntro (OpenEditor& open)
{
    const auto skip = open.spot ("introSkip");
    movePointerTo (skip.x, skip.y);
    pressButton (1);
    releaseButton (1);
}

bool cameraAtRest (OpenEditor& open, int timeoutMs = 240000)
{
    const auto drive = open.spot ("drive");
    return waitForStillScreen ({ drive.x - 60, drive.y - 60, 120, 120 }, pumpFor, timeoutMs);
}

// A click on the skip button that lands before the page takes it (two pages starting side
// by side on a busy machine) leaves the tour running; a click after the tour has ended
// starts one more short glide. Either way the camera comes to rest after another click.
bool skipIntroToRest (OpenEditor& open, int pointerRestY)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        skipIntro (open);
        movePointerTo (20, pointerRestY);

        if (cameraAtRest (open, 80000))
            return true;
    }

    return false;
}
} // namespace

TEST (Vst3TwoEditors, WhenTheFirstGoesTheSecondStillTalksToItsInstanceBothWays)
{
    auto first = openEditorAt (40, 40);
    auto second = openEditorAt (740, 40);
    ASSERT_TRUE (first.editor != nullptr && second.editor != nullptr);

    for (auto* open : { &first, &second })
    {
        int colours = 0;
        ASSERT_TRUE (pump ([&] { return (colours = countDistinctColours (open->area())) > moduleColours; }))
            << colours << " colours on screen";
    }

    // Both tours end, so that only the changes made here move anything on the second page.
    // The pointer then rests below both editors.
    const auto pointerRestY = second.area().y + second.area().height + 60;
    ASSERT_TRUE (skipIntroToRest (first, pointerRestY));
    ASSERT_TRUE (skipIntroToRest (second, pointerRestY));

    // A host change turns the second page's LF GAIN knob.
    auto& lfGain = HostedPlugin::parameter (*second.plugin, "Lf Gain");
    const auto lfKnob = second.spot ("lf_gain");
    const ScreenArea lfArea { lfKnob.x - 50, lfKnob.y - 50, 100, 100 };
    const auto knobTurns = [&] (float value)
    {
        const auto before = captureScreenPpm (lfArea);
        lfGain.setValueNotifyingHost (value);
        return pump ([&] { return captureScreenPpm (lfArea) != before; }, crossingTimeoutMs);
    };
    ASSERT_TRUE (knobTurns ((6.0f + 15.0f) / 30.0f)) << "the page did not answer even before the first editor went";
    ASSERT_TRUE (waitForStillScreen (lfArea, pumpFor));

    // The first editor goes as a host lets it go: its window is deleted, which removes the
    // plug-in's view from the shared run loop (a host that destroys a view when its window
    // closes does this on every close). A host change still reaches the second page.
    first.editor.reset();
    EXPECT_TRUE (knobTurns ((-7.5f + 15.0f) / 30.0f)) << "the host's change did not reach the page";
    ASSERT_TRUE (waitForStillScreen (lfArea, pumpFor));

    // Then its instance goes too, as when the plug-in is removed from a track, and a drag on
    // the second page's DRIVE (real X input) still reaches the host: up by about two decibels.
    first.plugin.reset();
    auto& drive = HostedPlugin::parameter (*second.plugin, "Drive");
    const auto driveAt = second.spot ("drive");
    dragPointer (driveAt.x, driveAt.y, driveAt.x, driveAt.y - 32, 2);
    EXPECT_TRUE (pump ([&] { return drive.getValue() > (1.0f + 18.0f) / 36.0f; }, crossingTimeoutMs))
        << "the page's drag did not reach the host: DRIVE " << drive.getValue() * 36.0f - 18.0f << " dB";
}
