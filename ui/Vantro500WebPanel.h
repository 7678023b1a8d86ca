#pragma once

#include "FirstShowing.h"
#include "engine/Vantro500Processor.h"
#include "webview/WebBrowserComponent.h"

#include <memory>

namespace osk::ui
{

// Hosts the control page in a web view that covers the panel, hands the page the
// processor's values when it opens (when the panel is first shown), and keeps it in step
// every 33 ms from then on: moved parameters, meter levels and MIDI learn status. Lives on
// the message thread only.
class Vantro500WebPanel : public juce::Component,
                          private juce::Timer
{
public:
    explicit Vantro500WebPanel (Vantro500Processor& processor);
    ~Vantro500WebPanel() override;

    void resized() override;

    Vantro500Processor& getProcessor() const noexcept           { return processorRef; }

    // The normalised parameter values of the panel's last reading, in parameter order
    // (empty until the panel is first shown and opens the page).
    const juce::Array<float>& getLastValues() const noexcept     { return lastValues; }

    // The page's address: the provider root, "index.html?v=" and the content version.
    static juce::String getPageAddress();

    // The page's "gesture" event: passed to the host, and the brackets left open are
    // remembered, so that a page that goes mid-drag (the editor closed, its process
    // ended) does not leave the host waiting for an end that never comes.
    void onPageGesture (const juce::var& payload);

private:
    void timerCallback() override;
    void openPage();
    void endOpenGestures();
    bool isHeldWhileHidden (const juce::Identifier& eventId) const;

    Vantro500Processor& processorRef;
    std::unique_ptr<osk::web::WebBrowserComponent> browser;
    juce::Array<float> lastValues;
    juce::String lastStatusJson;

    // Ids of the parameters whose gesture the page began and has not ended.
    juce::StringArray openGestures;

    // Set when the page's process has ended; the next tick loads the page afresh.
    bool pageNeedsReload = false;

    // Last member: opens the page once the panel is on screen.
    FirstShowing firstShowing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vantro500WebPanel)
};

} // namespace osk::ui
