#pragma once

#include "BootEchoes.h"
#include "FirstShowing.h"
#include "PageRestartPolicy.h"
#include "PageStoppedNotice.h"
#include "engine/Vantro500Processor.h"
#include "webview/WebBrowserComponent.h"
#include "webview/WindowViewabilityWatch.h"

#include <memory>

namespace osk::ui
{

// Hosts the control page in a web view that covers the panel, hands the page the
// processor's values when it opens (when the panel is first shown), and keeps it in step
// every 33 ms from then on: moved parameters, meter levels and MIDI learn status. A page
// whose process dies, or whose web view helper ends, is started again, within the limits
// of a PageRestartPolicy; past them the panel shows a PageStoppedNotice and its tick stops.
// The user starts a stopped page again with the notice's button, or by hiding the editor's
// window and showing it again (how most hosts reopen an editor they only hid); either way
// with the restarts counted from zero. Lives on the message thread only.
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

    // The page's "setParam" event. A starting page hands back the values it was opened
    // with; one the host has changed since keeps the host's value.
    void onPageSetParam (const juce::var& payload);

    // The page's "gesture" event: passed to the host, and the brackets left open are
    // remembered, so that a page that goes mid-drag (the editor closed, its process
    // ended) does not leave the host waiting for an end that never comes.
    void onPageGesture (const juce::var& payload);

    // Leaves area (the panel's coordinates) to the editor: the page neither draws nor takes
    // the pointer there. The editor keeps its corner resizer's square clear with it.
    void setAreaLeftUncovered (juce::Rectangle<int> area);

    // Whether the 33 ms tick runs: it stops with a page that has stopped for good.
    bool isTicking() const noexcept                               { return isTimerRunning(); }

private:
    void timerCallback() override;
    void openPage();
    void pageLoaded();
    void endOpenGestures();
    bool isHeldWhileHidden (const juce::Identifier& eventId) const;
    static const juce::Identifier& meterEventId();
    void showPageStopped();
    void startStoppedPageAgain();

    Vantro500Processor& processorRef;
    std::unique_ptr<osk::web::WebBrowserComponent> browser;
    juce::Array<float> lastValues;
    juce::String lastStatusJson;

    // The values the page now in the web view was opened with.
    BootEchoes bootEchoes;

    // The last "meter" pushed; empty where the page may not have it, so that the next
    // tick sends the meter whatever it reads.
    juce::String lastMeterJson;

    // Ids of the parameters whose gesture the page began and has not ended.
    juce::StringArray openGestures;

    // Set when the page's process has ended; the next tick loads the page afresh.
    bool pageNeedsReload = false;

    // The web view's word for why the page's process last ended.
    juce::String lastPageEndReason;

    PageRestartPolicy restartPolicy;
    std::unique_ptr<PageStoppedNotice> stoppedNotice;

    // While the page is stopped: follows whether the editor's window can be seen, so that
    // showing it again after it was hidden starts the page.
    std::unique_ptr<osk::web::WindowViewabilityWatch> stoppedWindowWatch;
    bool hiddenSinceStop = false;
    juce::Rectangle<int> areaLeftUncovered;

    // Last member: opens the page once the panel is on screen.
    FirstShowing firstShowing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vantro500WebPanel)
};

} // namespace osk::ui
