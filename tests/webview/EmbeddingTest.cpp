// What ends up on screen: the helper's window inside the component, at the component's
// bounds, with the chosen background, and nothing while the component is hidden.
// Colours are read back from the X server.

#include "WebViewTestSupport.h"

#include <algorithm>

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

// A window that goes over part of the page and away again (another program's window, a
// menu) leaves the page as it was, though the page itself draws nothing meanwhile: the
// uncovered part comes back from the page's last frame. Areas away from the view's middle
// row matter most, since a partial repaint has been seen to come back mirrored about it.
TEST (Embedding, AWindowPassingOverThePageLeavesItAsItWas)
{
    TestSite site;

    // Each row its own colour, and none like the row mirrored about the middle.
    site.add ("rows.html", text ("<!doctype html><style>html,body{margin:0;height:100%;"
                                 "background:linear-gradient(#d01c2e,#e8d020 35%,#1f7a4d 70%,#2040c0)}</style>"),
              "text/html");

    TestBrowser browser (coloured (site));
    showOnDesktop (browser, 400, 600);
    ASSERT_TRUE (loadPage (browser, "rows.html"));

    const auto view = browser.getScreenBounds();
    ASSERT_TRUE (waitForScreenColour (view.getCentreX(), view.getY(), pageColour)) << "the page's first frame";

    const juce::Colour coverColour (0xff808080);

    // Where the cover goes, in the view's coordinates.
    struct Case { const char* what; juce::Rectangle<int> area; };

    const Case cases[] =
    {
        { "a band across the upper part",            { 0, 60, 400, 140 } },
        { "a band across the lower part",            { 0, 420, 400, 150 } },
        { "a box in the top right corner",           { 250, 0, 150, 120 } },
        { "a box over the middle row, off-centre",   { 40, 220, 200, 260 } },
        { "a box reaching out past the view's edge", { -60, 480, 200, 200 } },
    };

    const auto before = screenPixels (view);
    ASSERT_EQ (before.size(), (size_t) (view.getWidth() * view.getHeight()));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto cover = c.area + view.getPosition();
        const auto uncovered = cover.getIntersection (view);

        // What the page showed there before any cover: each case stands on its own.
        std::vector<std::uint32_t> expected;

        for (int y = uncovered.getY(); y < uncovered.getBottom(); ++y)
        {
            const auto rowStart = before.begin() + (std::ptrdiff_t) ((y - view.getY()) * view.getWidth() + uncovered.getX() - view.getX());
            expected.insert (expected.end(), rowStart, rowStart + uncovered.getWidth());
        }

        ScreenCover window (cover, coverColour);
        window.setShown (true);
        ASSERT_TRUE (waitForScreenColour (uncovered.getCentreX(), uncovered.getCentreY(), coverColour));
        window.setShown (false);

        // The page at rest draws nothing by itself, so what is not back by now stays wrong.
        std::vector<std::uint32_t> shown;
        const bool restored = runUntil ([&] { shown = screenPixels (uncovered); return shown == expected; }, 200);

        // Which of the uncovered rows came back wrong, in the view's rows.
        int firstWrong = -1, lastWrong = -1;

        for (int row = 0; row < uncovered.getHeight() && shown.size() == expected.size(); ++row)
        {
            const auto offset = (std::ptrdiff_t) (row * uncovered.getWidth());

            if (! std::equal (shown.begin() + offset, shown.begin() + offset + uncovered.getWidth(), expected.begin() + offset))
            {
                firstWrong = firstWrong < 0 ? row : firstWrong;
                lastWrong = row;
            }
        }

        const auto top = uncovered.getY() - view.getY();
        EXPECT_TRUE (restored) << "uncovered rows " << top << "-" << top + uncovered.getHeight() - 1
                               << " of " << view.getHeight() << "; wrong rows " << top + firstWrong << "-" << top + lastWrong;
    }

    EXPECT_TRUE (screenPixels (view) == before) << "the whole view is as it was before the first cover";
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
