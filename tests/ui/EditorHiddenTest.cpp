// A hidden editor is idle: when its window cannot be seen the page is hidden and draws
// nothing; shown again it shows what changed meanwhile in its first frame and goes on.
// The editor sits inside a window of the test's making, as a host's plug-in window holds
// it, so that the host's side can be hidden behind the framework's back.

#include "EditorRig.h"
#include "HostWindow.h"
#include "XScreen.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace uitest;

namespace
{
class HiddenEditor : public ::testing::Test
{
protected:
    EditorRig rig;
    std::unique_ptr<HostWindow> hostWindow;

    void SetUp() override
    {
        ASSERT_NE (testDisplay(), nullptr);
        hostWindow = std::make_unique<HostWindow> (40, 40);

        rig.editor.reset (rig.processor.createEditor());
        hostWindow->embed (*rig.editor);
        ASSERT_TRUE (rig.waitForPageStarted()) << "the page did not start";
    }

    void TearDown() override
    {
        // The editor's window lives inside the host's: it goes first.
        rig.close();
        hostWindow.reset();
    }

    void setHostWindowMapped (bool mapped)  { hostWindow->setMapped (mapped); }

    int framesDrawn()                { return (int) rig.page ("window.VANTRO500_PAGE.framesDrawn"); }
    juce::String visibility()        { return rig.page ("document.visibilityState").toString(); }
    juce::String driveText()         { return rig.page ("window.VANTRO500_PAGE.valueText('drive')").toString(); }
    double driveKnob()               { return (double) rig.page ("window.VANTRO500_PAGE.controlStates().drive"); }

    double meterIn()                 { return (double) rig.page ("window.VANTRO500_PAGE.liveMeter.in"); }
    juce::var introState()           { return juce::JSON::parse (rig.page ("JSON.stringify(window.VANTRO500_PAGE.introState())").toString()); }

    // The page's longest step of its clock in one frame (frameClock.js), with a margin.
    static constexpr double maxFrameStep = 0.051;

    static void runMessageLoopFor (int ms)    { EditorRig::waitUntil ([] { return false; }, ms); }
};

struct HidingCase
{
    const char* name;
    std::function<void()> hide, show;
};
} // namespace

TEST_F (HiddenEditor, AHiddenPageDrawsNothingAndShowsWhatChangedInItsFirstFrameBack)
{
    const HidingCase cases[] = {
        // Ardour's close button: the host unmaps its window, the editor stays as it was.
        { "the host unmaps its window",
          [this] { setHostWindowMapped (false); },
          [this] { setHostWindowMapped (true); } },
        // The editor itself hidden inside a window still on screen.
        { "the editor is hidden",
          [this] { rig.editor->setVisible (false); },
          [this] { rig.editor->setVisible (true); } },
    };

    // Drive values in decibels, one per case, each shown while the page is hidden.
    const float driveValues[] = { 9.0f, -4.5f };
    int caseIndex = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float drive = driveValues[caseIndex++];

        // Silence first: the meter rests at the floor.
        rig.processAudio (400, 0.0f);
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return meterIn() < 0.05; })) << meterIn();

        // The tour is running: the page draws frame after frame.
        ASSERT_TRUE ((bool) rig.page ("window.VANTRO500_PAGE.introActive"));
        const auto framesBefore = framesDrawn();
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return framesDrawn() > framesBefore + 2; }));
        ASSERT_EQ (visibility(), "visible");

        c.hide();
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return visibility() == "hidden"; })) << "the page still says it is visible";
        EXPECT_TRUE ((bool) rig.page ("document.hidden"));

        const auto framesHidden = framesDrawn();
        const auto introWhenHidden = introState();
        rig.processAudio (2, 0.5f);   // a signal the hidden page cannot show
        runMessageLoopFor (3000);
        EXPECT_EQ (framesDrawn(), framesHidden) << "frames drawn while hidden";
        EXPECT_EQ (juce::JSON::toString (introState(), true), juce::JSON::toString (introWhenHidden, true)) << "the tour moved while hidden";

        // A change the host makes meanwhile reaches the page, which takes it without a frame.
        auto& parameter = *rig.processor.apvts.getParameter ("drive");
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (drive));
        const auto expectedKnob = (double) parameter.getValue();
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return std::abs (driveKnob() - expectedKnob) < 1.0e-4; }))
            << "the hidden page did not take the host's change: " << driveKnob();
        EXPECT_EQ (framesDrawn(), framesHidden);

        // What the first frame after the return shows, noted by the page itself.
        rig.page ("window.__firstFrameBack = null;"
                  "requestAnimationFrame (() => { const p = window.VANTRO500_PAGE;"
                  "  window.__firstFrameBack = JSON.stringify ({ knob: p.controlStates().drive, text: p.valueText('drive'),"
                  "                                              intro: p.introState() }); }); 0");

        c.show();
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return visibility() == "visible"; }));
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return rig.page ("window.__firstFrameBack").isString(); }))
            << "no frame after the return";

        const auto first = juce::JSON::parse (rig.page ("window.__firstFrameBack").toString());
        EXPECT_NEAR ((double) first["knob"], expectedKnob, 1.0e-4);
        EXPECT_EQ (first["text"].toString(), driveText());

        // The tour goes on from where it stood: at most one frame's step further (that
        // frame may have run just before the note was taken), perhaps into the next shot.
        const auto intro = first["intro"];
        EXPECT_TRUE ((bool) intro["active"]);
        const auto step = (double) intro["timer"] - (double) introWhenHidden["timer"];

        if ((int) intro["idx"] == (int) introWhenHidden["idx"])
            EXPECT_TRUE (step >= 0.0 && step <= maxFrameStep) << juce::JSON::toString (intro, true);
        else
            EXPECT_TRUE ((int) intro["idx"] == (int) introWhenHidden["idx"] + 1 && (double) intro["timer"] <= maxFrameStep)
                << juce::JSON::toString (intro, true);

        // And frames go on, the meter with them (its pushes may have been held meanwhile).
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return framesDrawn() > framesHidden + 2; }));
        EXPECT_TRUE (EditorRig::waitUntil ([&] { return meterIn() > 0.3; })) << meterIn();
    }
}
