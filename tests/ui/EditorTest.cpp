// The editor the processor makes: its size, its limits, and the panel and web view that
// cover it.

#include "EditorParts.h"
#include "UiFixture.h"
#include "ui/Vantro500Editor.h"
#include "web/ResourceTable.h"
#include "webview/WebBrowserComponent.h"

using namespace osk::ui;
using uitest::childOfType;

namespace
{
class Editor : public UiFixture
{
protected:
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };

    // Shown, as a host shows it: the panel opens its web view on the first showing.
    void SetUp() override { showOnScreen (*editor); }

    void expectCovered (const char* when)
    {
        SCOPED_TRACE (when);
        auto* panel = childOfType<Vantro500WebPanel> (*editor);
        ASSERT_NE (panel, nullptr);
        auto* browser = childOfType<osk::web::WebBrowserComponent> (*panel);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (panel->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (browser->getBounds(), panel->getLocalBounds());
        EXPECT_TRUE (panel->isVisible());
        EXPECT_TRUE (browser->isVisible());
    }
};
} // namespace

TEST_F (Editor, TheProcessorMakesTheWebEditorAt640By880)
{
    EXPECT_TRUE (processor.hasEditor());
    ASSERT_NE (dynamic_cast<Vantro500Editor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 880);
    EXPECT_TRUE (editor->isResizable());
    expectCovered ("fresh");

    auto* panel = childOfType<Vantro500WebPanel> (*editor);
    EXPECT_EQ (panel->getLastValues().size(), processor.getParameters().size());
}

TEST_F (Editor, UntilItIsShownThePanelHasNoWebViewAndHasReadNothing)
{
    std::unique_ptr<juce::AudioProcessorEditor> unseen (processor.createEditor());
    auto* panel = childOfType<Vantro500WebPanel> (*unseen);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (childOfType<osk::web::WebBrowserComponent> (*panel), nullptr);
    EXPECT_TRUE (panel->getLastValues().isEmpty());

    // Resized and made visible inside a window that is not on screen: still nothing.
    unseen->setSize (700, 900);
    unseen->setVisible (true);
    EXPECT_EQ (childOfType<osk::web::WebBrowserComponent> (*panel), nullptr);

    showOnScreen (*unseen);
    auto* browser = childOfType<osk::web::WebBrowserComponent> (*panel);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getBounds(), panel->getLocalBounds());
    EXPECT_EQ (panel->getLastValues().size(), processor.getParameters().size());

    // Hidden and shown again, the panel keeps the web view it opened.
    unseen->setVisible (false);
    unseen->setVisible (true);
    EXPECT_EQ (childOfType<osk::web::WebBrowserComponent> (*panel), browser);
}

TEST_F (Editor, TheDefaultConstrainerHoldsTheLimitsInAnyProportion)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 520);
    EXPECT_EQ (constrainer->getMinimumHeight(), 680);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 3400);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);

    struct Case { int w, h, expectedW, expectedH; };
    const Case cases[] = {
        { 100, 100, 520, 680 },   { 5000, 5000, 2400, 3400 }, { 2400, 680, 2400, 680 },
        { 520, 3400, 520, 3400 }, { 1000, 700, 1000, 700 },    { 519, 3401, 520, 3400 },
        { 640, 880, 640, 880 },
    };

    for (const auto& c : cases)
    {
        editor->setBoundsConstrained ({ 0, 0, c.w, c.h });
        EXPECT_EQ (editor->getWidth(), c.expectedW) << c.w << "x" << c.h;
        EXPECT_EQ (editor->getHeight(), c.expectedH) << c.w << "x" << c.h;
        expectCovered ("after a resize");
    }
}

TEST_F (Editor, EveryOpeningIsAPanelOfItsOwn)
{
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());
    auto* firstPanel = childOfType<Vantro500WebPanel> (*editor);
    auto* secondPanel = childOfType<Vantro500WebPanel> (*second);
    ASSERT_NE (secondPanel, nullptr);
    EXPECT_NE (firstPanel, secondPanel);
    EXPECT_TRUE (Vantro500WebPanel::getPageAddress().startsWith ("juce://juce.backend/index.html?v="));
    EXPECT_TRUE (Vantro500WebPanel::getPageAddress().endsWith (getResourceVersion()));
}

TEST_F (Editor, ClosingMidDragEndsTheGesturesThePageLeftOpen)
{
    using Kind = HostCall::Kind;
    auto* panel = childOfType<Vantro500WebPanel> (*editor);
    ASSERT_NE (panel, nullptr);

    // "drive" and "mix" begun, "mix" ended by the page; "sat" begun twice; an unknown id
    // and an end without a begin are passed on or ignored as before.
    for (const char* json : { R"({"id":"drive","begin":true})", R"({"id":"mix","begin":true})",
                              R"({"id":"mix","begin":false})",  R"({"id":"sat","begin":true})",
                              R"({"id":"sat","begin":true})",   R"({"id":"nope","begin":true})",
                              R"({"id":"lf_q","begin":false})" })
        panel->onPageGesture (payload (json));

    hostCalls.clear();
    editor.reset();

    // Only the two brackets still open are closed, each once.
    ASSERT_EQ (hostCalls.size(), 2u);
    EXPECT_EQ (hostCalls[0].kind, Kind::gestureEnd);
    EXPECT_EQ (hostCalls[0].index, indexOf ("drive"));
    EXPECT_EQ (hostCalls[1].kind, Kind::gestureEnd);
    EXPECT_EQ (hostCalls[1].index, indexOf ("sat"));
}
