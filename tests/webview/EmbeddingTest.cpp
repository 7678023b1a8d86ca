// What ends up on screen: the helper's window inside the component, at the component's
// bounds, with the chosen background, and nothing while the component is hidden.
// Colours are read back from the X server.

#include "WebViewTestSupport.h"

using namespace webtest;
using Options = WebBrowserComponent::Options;

namespace
{
    const juce::Colour pageColour (0xffd01c2e);
    const juce::Colour viewBackground (0xff1f7a4d);

    std::vector<std::byte> text (const char* s)
    {
        auto* p = reinterpret_cast<const std::byte*> (s);
        return { p, p + std::strlen (s) };
    }

    Options coloured (const TestSite& site)
    {
        return Options().withNativeIntegrationEnabled()
                        .withKeepPageLoadedWhenBrowserIsHidden()
                        .withWinWebView2Options (Options::WinWebView2().withBackgroundColour (viewBackground))
                        .withResourceProvider (site.provider());
    }

    juce::Point<int> centreOnScreen (juce::Component& c)
    {
        return c.localPointToGlobal (c.getLocalBounds().getCentre());
    }
}

TEST (Embedding, ThePageFillsTheComponentAndFollowsItsBounds)
{
    TestSite site;
    site.add ("red.html", text ("<!doctype html><style>html,body{margin:0;height:100%;background:#d01c2e}</style>"), "text/html");

    juce::Component parent;
    TestBrowser browser (coloured (site));
    parent.addAndMakeVisible (browser);
    browser.setBounds (40, 30, 300, 200);
    showOnDesktop (parent, 500, 400);
    ASSERT_TRUE (loadPage (browser, "red.html"));

    auto centre = centreOnScreen (browser);
    EXPECT_TRUE (waitForScreenColour (centre.x, centre.y, pageColour));
    const auto corner = browser.localPointToGlobal (juce::Point<int> (2, 2));
    EXPECT_TRUE (waitForScreenColour (corner.x, corner.y, pageColour)) << "the view starts at the component's corner";

    // Moved inside its parent, and resized: the view goes along.
    browser.setBounds (150, 120, 320, 260);
    centre = centreOnScreen (browser);
    EXPECT_TRUE (waitForScreenColour (centre.x, centre.y, pageColour));
    const auto farCorner = browser.localPointToGlobal (juce::Point<int> (browser.getWidth() - 3, browser.getHeight() - 3));
    EXPECT_TRUE (waitForScreenColour (farCorner.x, farCorner.y, pageColour));

    // Moved alone, without a resize.
    browser.setTopLeftPosition (170, 100);
    centre = centreOnScreen (browser);
    EXPECT_TRUE (waitForScreenColour (centre.x, centre.y, pageColour));
    const auto nearCorner = browser.localPointToGlobal (juce::Point<int> (2, 2));
    EXPECT_TRUE (waitForScreenColour (nearCorner.x, nearCorner.y, pageColour));

    // Where the view was and no longer is, the parent shows through.
    const auto formerCentre = parent.localPointToGlobal (juce::Point<int> (60, 50));
    EXPECT_TRUE (runUntil ([&] { return ! closeTo (screenColourAt (formerCentre.x, formerCentre.y), pageColour); }));

    // The whole window moves: so does the view.
    parent.setTopLeftPosition (200, 160);
    centre = centreOnScreen (browser);
    EXPECT_TRUE (waitForScreenColour (centre.x, centre.y, pageColour));
}

TEST (Embedding, TheBackgroundColourShowsWhereThePageDrawsNothing)
{
    TestSite site;
    site.add ("empty.html", text ("<!doctype html><title>empty</title>"), "text/html");

    TestBrowser browser (coloured (site));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "empty.html"));

    const auto centre = centreOnScreen (browser);
    EXPECT_TRUE (waitForScreenColour (centre.x, centre.y, viewBackground)) << screenColourAt (centre.x, centre.y).toDisplayString (false);
}

TEST (Embedding, AHiddenComponentLeavesNothingOnScreen)
{
    TestSite site;
    site.add ("red.html", text ("<!doctype html><style>html,body{margin:0;height:100%;background:#d01c2e}</style>"), "text/html");

    juce::Component parent;
    TestBrowser browser (coloured (site));
    parent.addAndMakeVisible (browser);
    browser.setBounds (0, 0, 300, 200);
    showOnDesktop (parent, 400, 300);
    ASSERT_TRUE (loadPage (browser, "red.html"));

    const auto centre = centreOnScreen (browser);
    ASSERT_TRUE (waitForScreenColour (centre.x, centre.y, pageColour));

    browser.setVisible (false);
    EXPECT_TRUE (runUntil ([&] { return ! closeTo (screenColourAt (centre.x, centre.y), pageColour); }));

    browser.setVisible (true);
    EXPECT_TRUE (waitForScreenColour (centre.x, centre.y, pageColour));

    // An empty area is treated like a hidden one (an X window cannot be empty).
    browser.setSize (0, 0);
    EXPECT_TRUE (runUntil ([&] { return ! closeTo (screenColourAt (centre.x, centre.y), pageColour); }));
    browser.setSize (300, 200);
    EXPECT_TRUE (waitForScreenColour (centre.x, centre.y, pageColour));
}

TEST (Embedding, AnAreaLeftUncoveredShowsWhatIsPaintedThereAndNoMore)
{
    TestSite site;
    site.add ("red.html", text ("<!doctype html><style>html,body{margin:0;height:100%;background:#d01c2e}</style>"), "text/html");

    // A square above the browser, painted by the framework into the same window, as a
    // resizer is.
    struct Marker : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffe8d020)); }
    };

    const juce::Colour markerColour (0xffe8d020);
    juce::Component parent;
    TestBrowser browser (coloured (site));
    Marker marker;
    parent.addAndMakeVisible (browser);
    parent.addAndMakeVisible (marker);
    marker.setAlwaysOnTop (true);
    browser.setBounds (0, 0, 300, 200);
    marker.setBounds (280, 180, 20, 20);
    browser.setAreaLeftUncovered (marker.getBounds());
    showOnDesktop (parent, 300, 200);
    ASSERT_TRUE (loadPage (browser, "red.html"));

    const auto expectAt = [&] (int x, int y, juce::Colour colour, const char* what)
    {
        const auto at = parent.localPointToGlobal (juce::Point<int> (x, y));
        EXPECT_TRUE (waitForScreenColour (at.x, at.y, colour)) << what << " at " << x << "," << y << ": "
                                                               << screenColourAt (at.x, at.y).toDisplayString (false);
    };

    // The square's own pixels show the marker; the pixels beside it, the page.
    expectAt (150, 100, pageColour, "middle");
    expectAt (280, 180, markerColour, "square's first pixel");
    expectAt (299, 199, markerColour, "square's last pixel");
    expectAt (279, 190, pageColour, "left of the square");
    expectAt (290, 179, pageColour, "above the square");

    // The page keeps the component's whole size.
    EXPECT_EQ (evaluateValue (browser, "innerWidth + 'x' + innerHeight").toString(), "300x200");

    // Grown, with the square moved to the new corner: the old one is the page's again.
    parent.setSize (420, 260);
    browser.setBounds (0, 0, 420, 260);
    marker.setBounds (400, 240, 20, 20);
    browser.setAreaLeftUncovered (marker.getBounds());
    expectAt (410, 250, markerColour, "new square");
    expectAt (290, 190, pageColour, "old square");
    expectAt (399, 250, pageColour, "left of the new square");
    EXPECT_TRUE (runUntil ([&] { return evaluateValue (browser, "innerWidth + 'x' + innerHeight").toString() == "420x260"; }));

    // Nothing left uncovered: the page covers the marker.
    browser.setAreaLeftUncovered ({});
    expectAt (410, 250, pageColour, "square given back");
}

// Website data lives in the folder given as the user data folder, and stays there.
TEST (Embedding, TheUserDataFolderHoldsThePagesStorage)
{
    const juce::TemporaryFile folder;
    const auto dataFolder = folder.getFile();
    TestSite site;

    auto options = Options().withNativeIntegrationEnabled()
                            .withResourceProvider (site.provider())
                            .withWinWebView2Options (Options::WinWebView2().withUserDataFolder (dataFolder));

    {
        TestBrowser browser (options);
        showOnDesktop (browser);
        ASSERT_TRUE (loadPage (browser, "bridge.html"));
        evaluateValue (browser, "localStorage.setItem('preset', 'warm'), 1");
    }

    EXPECT_TRUE (dataFolder.isDirectory());
    EXPECT_GT (dataFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    {
        TestBrowser browser (options);
        showOnDesktop (browser);
        ASSERT_TRUE (loadPage (browser, "bridge.html"));
        EXPECT_EQ (evaluateValue (browser, "localStorage.getItem('preset')").toString(), "warm");
    }

    dataFolder.deleteRecursively();
}
