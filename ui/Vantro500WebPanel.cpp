#include "Vantro500WebPanel.h"

#include "BrowserOptions.h"
#include "PageBrowser.h"
#include "PageEvents.h"
#include "PanelTick.h"
#include "web/ResourceTable.h"
#include "webview/XEventBacklog.h"

namespace osk::ui
{

Vantro500WebPanel::Vantro500WebPanel (Vantro500Processor& processor)
    : processorRef (processor),
      firstShowing (*this, [this] { openPage(); startTimer (panelTickIntervalMs); })
{
    // The page, its boot data and the panel's ticks all begin when the panel is first
    // shown: an editor the host makes and deletes unseen reads nothing and starts nothing.
}

Vantro500WebPanel::~Vantro500WebPanel()
{
    // First, so that no tick runs on a panel being taken apart.
    stopTimer();
    endOpenGestures();
}

juce::String Vantro500WebPanel::getPageAddress()
{
    return osk::web::WebBrowserComponent::getResourceProviderRoot() + "index.html?v=" + getResourceVersion();
}

void Vantro500WebPanel::openPage()
{
    // One reading of the parameters gives both the page's boot data and the record the
    // first tick compares with: a host change between two readings would otherwise count
    // as already sent and never reach the page.
    const auto& parameters = processorRef.getParameters();
    lastValues.clearQuick();
    for (auto* parameter : parameters)
        lastValues.add (parameter->getValue());

    bootEchoes.expect (lastValues);

    // A push made before the page's scripts run is lost: the page's first meter is the
    // first push after its load, even when the level has not changed since; and a new
    // page has no learn status yet.
    lastMeterJson.clear();
    lastStatusJson.clear();

    std::unique_ptr<osk::web::WebBrowserComponent> fresh = std::make_unique<PageBrowser> (
        buildBrowserOptions (*this), [this] (const juce::String& reason)
        {
            pageNeedsReload = true;
            lastPageEndReason = reason;
        },
        [this] { pageLoaded(); });

    if (browser != nullptr)
        removeChildComponent (browser.get());

    // The earlier web view, if any, goes when fresh (now holding it) leaves this scope.
    std::swap (browser, fresh);
    browser->setBounds (getLocalBounds());
    browser->setAreaLeftUncovered (areaLeftUncovered);
    addAndMakeVisible (*browser);
    browser->goToURL (getPageAddress());
}

void Vantro500WebPanel::pageLoaded()
{
    // The page's module has run: it listens from here on, and holds what arrives until it
    // has started, after the values its start-up hands back. A push before now found no
    // listener, such as one for a host change since the boot data was read: the page holds
    // the boot values, so the next tick sends every value that differs from them, and the
    // meter and learn status whatever they are.
    lastValues = bootEchoes.getBootValues();
    lastMeterJson.clear();
    lastStatusJson.clear();
}

const juce::Identifier& Vantro500WebPanel::meterEventId()
{
    static const juce::Identifier meter ("meter");
    return meter;
}

bool Vantro500WebPanel::isHeldWhileHidden (const juce::Identifier& eventId) const
{
    // A hidden page draws no meter; at 30 pushes a second the meter is most of what a
    // hidden page costs. Its next push after the return comes within a tick. Parameter
    // and learn pushes always go: the page takes them hidden and shows them on return.
    auto* page = dynamic_cast<PageBrowser*> (browser.get());
    return eventId == meterEventId() && page != nullptr && ! page->isPageVisible();
}

void Vantro500WebPanel::setAreaLeftUncovered (juce::Rectangle<int> area)
{
    areaLeftUncovered = area;

    if (browser != nullptr)
        browser->setAreaLeftUncovered (area);
}

void Vantro500WebPanel::showPageStopped()
{
    // With no page there is nothing to keep in step: the tick ends, and an editor left
    // open costs the message thread nothing more.
    stopTimer();

    if (browser != nullptr)
    {
        removeChildComponent (browser.get());
        browser.reset();
    }

    // Both ways back run after the call that asked for them has returned: the button and
    // the watch are deleted by the restart.
    juce::Component::SafePointer<Vantro500WebPanel> safeThis (this);
    auto startAgainSoon = [safeThis]
    {
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->startStoppedPageAgain();
        });
    };

    stoppedNotice = std::make_unique<PageStoppedNotice> (lastPageEndReason, startAgainSoon);
    stoppedNotice->setBounds (getLocalBounds());
    addAndMakeVisible (*stoppedNotice);

    // A host whose close button only hides the window shows this same editor when it is
    // reopened: that counts as asking for the page again. The watch reads the X server
    // only when it has news, so a stopped editor still runs nothing of its own.
    hiddenSinceStop = false;
    stoppedWindowWatch = std::make_unique<osk::web::WindowViewabilityWatch> (*this, [this, startAgainSoon] (bool isSeen)
    {
        if (! isSeen)
            hiddenSinceStop = true;
        else if (hiddenSinceStop)
            startAgainSoon();
    });
}

void Vantro500WebPanel::startStoppedPageAgain()
{
    if (stoppedNotice == nullptr)
        return;

    stoppedWindowWatch.reset();
    removeChildComponent (stoppedNotice.get());
    stoppedNotice.reset();

    // The user asked: whatever stopped the page may be gone, so the restarts count from
    // zero again. A fresh reading of the values goes with the new page.
    restartPolicy = PageRestartPolicy();
    pageNeedsReload = false;
    lastPageEndReason.clear();
    openPage();
    startTimer (panelTickIntervalMs);
}

void Vantro500WebPanel::onPageSetParam (const juce::var& payload)
{
    onSetParamEvent (processorRef, payload, bootEchoes);
}

void Vantro500WebPanel::onPageGesture (const juce::var& payload)
{
    onGestureEvent (processorRef, payload);

    if (auto* parameter = findParameter (processorRef, payload["id"]))
    {
        if ((bool) payload["begin"])
            openGestures.addIfNotAlreadyThere (parameter->paramID);
        else
            openGestures.removeString (parameter->paramID);
    }
}

void Vantro500WebPanel::endOpenGestures()
{
    for (const auto& id : openGestures)
        if (auto* parameter = processorRef.apvts.getParameter (id))
            parameter->endChangeGesture();

    openGestures.clear();
}

void Vantro500WebPanel::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());

    if (stoppedNotice != nullptr)
        stoppedNotice->setBounds (getLocalBounds());
}

void Vantro500WebPanel::timerCallback()
{
    // The framework may have read X events ahead (an Expose of the corner resizer) that
    // its event callback, woken only by new data, would leave unhandled; the tick runs
    // anyway while the page does, so it looks at no cost at rest.
    osk::web::handleXEventBacklogSoon();

    // A page to be loaded again waits until the panel is on screen, where its web view
    // starts: until then a reading would be taken, and changes sent, for no running page.
    if (pageNeedsReload && ! isShowing())
        return;

    // A page whose process died is loaded again in a new web view, with boot data read
    // now: reloading the old view would hand the page the values of the editor's opening,
    // and the page sends what it boots with back to the host.
    if (pageNeedsReload)
    {
        pageNeedsReload = false;
        // The dead page cannot end the drag it was in the middle of.
        endOpenGestures();

        // A page that keeps dying would otherwise be started again and again, a helper
        // and a web process each time, for as long as the editor is open.
        if (! restartPolicy.shouldRestart (juce::Time::getMillisecondCounterHiRes()))
        {
            showPageStopped();
            return;
        }

        openPage();
    }

    bool meterNotDelivered = false;

    runPanelTick (processorRef, lastValues, lastMeterJson, lastStatusJson,
                  [this, &meterNotDelivered] (const juce::Identifier& eventId, const juce::var& payload)
                  {
                      if (eventId == meterEventId() && ! browser->isVisible())
                          meterNotDelivered = true;

                      if (isHeldWhileHidden (eventId))
                      {
                          meterNotDelivered = true;
                          return;
                      }

                      browser->emitEventIfBrowserIsVisible (eventId, payload);
                  });

    // A meter held back (or dropped by a web view not on screen) is not the page's last:
    // the first tick after the page is shown again sends the meter, changed or not.
    if (meterNotDelivered)
        lastMeterJson.clear();
}

} // namespace osk::ui
