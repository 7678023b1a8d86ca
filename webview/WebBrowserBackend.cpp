#include "WebBrowserBackend.h"

#include "HelperLocation.h"
#include "HelperMessages.h"
#include "WindowShape.h"
#include "XErrorTrap.h"

namespace osk::web
{

/** The embedding of the helper's window, filled with the background colour where the page
    has not drawn yet (the framework's own class paints light grey).

    It takes no keyboard focus, and ignores the helper's requests for it: the host keeps
    its keys, and the helper moves the focus into its window itself while the page takes
    typed keys (helper/KeyboardFocus.h).

    Its X window is a child of the component's native window, so it covers everything the
    framework paints there, components above this one included. An area left uncovered is
    cut out of that window's shape, which clips the helper's windows inside it as well.
*/
class WebBrowserComponent::Backend::EmbeddedView : public juce::XEmbedComponent
{
public:
    explicit EmbeddedView (juce::Colour c)
        : juce::XEmbedComponent (false, false), colour (c)
    {
        setOpaque (colour.isOpaque());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colour);
    }

    void setAreaLeftUncovered (juce::Rectangle<int> area)
    {
        if (area == uncovered)
            return;

        uncovered = area;
        updateShape();
    }

    // The shape is set before the framework moves the X window to the new size (which it
    // does after this call), so a grown window never shows the page in the hole.
    void resized() override                 { updateShape(); }
    void parentHierarchyChanged() override  { updateShape(); }

private:
    void updateShape()
    {
        // The X window's pixels, as the framework places it: this component's area in its
        // native window, times that window's scale.
        auto* peer = getPeer();
        auto* top = peer != nullptr ? &peer->getComponent() : static_cast<juce::Component*> (this);
        const auto scale = peer != nullptr ? peer->getPlatformScaleFactor() * top->getDesktopScaleFactor() : 1.0;

        const auto window = top->getLocalArea (this, getLocalBounds()) * scale;
        const auto hole = uncovered.isEmpty() ? juce::Rectangle<int>()
                                              : (top->getLocalArea (this, uncovered) * scale) - window.getPosition();

        // A hole that moves along with a resize (a resizer at the corner does) needs no
        // redraw of what it gives back: the resized page draws itself whole anyway, and
        // asking again on every step of a drag would make a large page draw twice.
        const bool resizedSinceHoleWasSet = window.getWidth() != holeSetAtSize.x || window.getHeight() != holeSetAtSize.y;
        setWindowShapeWithHole (getHostWindowID(), window.withZeroOrigin(), hole,
                                resizedSinceHoleWasSet ? juce::Rectangle<int>() : holeInWindow);

        if (hole != holeInWindow)
        {
            holeInWindow = hole;
            holeSetAtSize = { window.getWidth(), window.getHeight() };
        }
    }

    juce::Colour colour;
    juce::Rectangle<int> uncovered, holeInWindow;
    juce::Point<int> holeSetAtSize;
};

//==============================================================================
WebBrowserComponent::Backend::Backend (WebBrowserComponent& o, const Options& opts)
    : juce::ComponentMovementWatcher (&o),
      owner (o),
      options (opts),
      background (opts.getWinWebView2BackendOptions().getBackgroundColour()),
      pump ([this] (Incoming&& incoming) { handleIncoming (std::move (incoming)); })
{
    owner.setOpaque (background.isOpaque());

    // Nothing runs yet: hosts make editors they never show (to learn that there is one,
    // or while a session loads), and a helper with its web engine costs a process and
    // half a second. It starts when the component is first shown (updateEmbedding).
}

WebBrowserComponent::Backend::~Backend()
{
    *alive = false;

    // The window is taken out while the helper still owns it, so the embedding is undone
    // cleanly; then the helper is told to quit, and reaped.
    removeEmbeddedView();
    process.stop();
    pump.clear();
}

void WebBrowserComponent::Backend::start()
{
    // Without an X display (a headless host) there is nothing to embed into.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    embeddedView = std::make_unique<EmbeddedView> (background);
    embeddedView->setAreaLeftUncovered (areaLeftUncovered);
    const auto hostWindow = embeddedView->getHostWindowID();

    HelperProcess::Callbacks callbacks;
    callbacks.onFrame = [this] (wire::Frame&& frame) { pump.post ({ false, std::move (frame) }); };
    callbacks.onClosed = [this] (const std::string& howItEnded) { pump.post ({ true, {}, howItEnded }); };

    if (hostWindow == 0 || ! process.start (getHelperProgramPath(), {}, std::move (callbacks)))
    {
        removeEmbeddedView();
        return;
    }

    messages::InitSettings settings;
    settings.hostWindow = (juce::uint64) hostWindow;
    settings.background = background;
    settings.userDataFolder = options.getWinWebView2BackendOptions().getUserDataFolder();
    settings.nativeIntegration = options.getNativeIntegrationsEnabled();
    settings.initialisationJson = messages::makeInitialisationJson (options.getInitialisationData());
    settings.allowedOrigin = options.getAllowedOrigin().value_or (juce::String());
    send (messages::makeInit (settings));

    // A page asked for before the start is loaded now.
    if (lastURL.isNotEmpty())
        send (messages::makeNavigate (lastURL));

    updateEmbedding();
}

void WebBrowserComponent::Backend::send (wire::Frame frame)
{
    process.send (std::move (frame));
}

//==============================================================================
void WebBrowserComponent::Backend::goToURL (const juce::String& url)
{
    lastURL = url;
    pageUnloadedWhileHidden = false;
    send (messages::makeNavigate (url));
}

void WebBrowserComponent::Backend::emitEvent (const juce::Identifier& eventId, const juce::var& object)
{
    if (! owner.isVisible() || ! process.isConnected())
        return;

    send (messages::makeEmit (eventId.toString(), juce::JSON::toString (object, true)));
}

void WebBrowserComponent::Backend::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
{
    juce::int64 id = 0;

    if (callback != nullptr)
    {
        id = nextEvaluationId++;
        pendingEvaluations.emplace (id, std::move (callback));
    }

    if (process.send (messages::makeEvaluate (id, script)) || id == 0)
        return;

    // Not running, or a script too large for a frame: the callback still gets its answer,
    // asynchronously like a real one, and never after destruction.
    auto found = pendingEvaluations.find (id);
    auto failed = std::move (found->second);
    pendingEvaluations.erase (found);

    std::weak_ptr<bool> stillAlive = alive;
    juce::MessageManager::callAsync ([stillAlive, failed]
    {
        if (auto flag = stillAlive.lock(); flag != nullptr && *flag)
            failed (EvaluationResult (EvaluationResult::Error { EvaluationResult::Error::Type::unknown,
                                                                "The web view is not running" }));
    });
}

void WebBrowserComponent::Backend::setAreaLeftUncovered (juce::Rectangle<int> area)
{
    // Kept for the view made when the helper starts, if it has not yet.
    areaLeftUncovered = area;

    if (embeddedView != nullptr)
        embeddedView->setAreaLeftUncovered (area);
}

//==============================================================================
void WebBrowserComponent::Backend::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void WebBrowserComponent::Backend::resized()
{
    // Detached first if the area became empty, so the X window is never given a zero size.
    updateEmbedding();

    if (embeddedView != nullptr && embeddedView->getParentComponent() != nullptr)
        embeddedView->setBounds (owner.getLocalBounds());
}

void WebBrowserComponent::Backend::componentMovedOrResized (bool wasMoved, bool)
{
    // A move of any ancestor moves our area inside the window; the embedded X window
    // has to follow explicitly.
    if (wasMoved && embeddedView != nullptr && embeddedView->getParentComponent() != nullptr)
        embeddedView->updateEmbeddedBounds();
}

void WebBrowserComponent::Backend::componentPeerChanged()
{
    updateEmbedding();
}

void WebBrowserComponent::Backend::componentVisibilityChanged()
{
    updateEmbedding();
}

void WebBrowserComponent::Backend::updateEmbedding()
{
    const bool showing = owner.isShowing();

    if (showing && ! startAttempted)
    {
        // Once only: a helper that could not start or has ended is not started again.
        startAttempted = true;
        start();   // which ends by coming back here
        return;
    }

    if (showing != wasShowing)
    {
        wasShowing = showing;

        if (! showing && ! options.keepsPageLoadedWhenBrowserIsHidden() && lastURL.isNotEmpty())
        {
            pageUnloadedWhileHidden = true;
            send (messages::makeNavigate ("about:blank"));
        }
        else if (showing && pageUnloadedWhileHidden)
        {
            pageUnloadedWhileHidden = false;
            send (messages::makeNavigate (lastURL));
        }
    }

    if (embeddedView == nullptr)
        return;

    // Attaching moves the embedding window into the component's native window and maps it;
    // detaching unmaps it, so a hidden component leaves nothing on screen. An empty area
    // counts as hidden: X windows cannot have a zero size.
    const bool shouldBeAttached = showing && ! owner.getLocalBounds().isEmpty();
    const bool attached = embeddedView->getParentComponent() != nullptr;

    // The framework leaves the map, unmap and reparent requests in its connection's buffer;
    // they are sent at once (runWithXErrorsIgnored ends with a round trip), since the
    // helper hides the page only when it sees its window go.
    if (shouldBeAttached && ! attached)
    {
        // Sized first: attaching configures the X window at the current size.
        embeddedView->setBounds (owner.getLocalBounds());
        runWithXErrorsIgnored ([this] { owner.addAndMakeVisible (*embeddedView); });
    }
    else if (! shouldBeAttached && attached)
    {
        runWithXErrorsIgnored ([this] { owner.removeChildComponent (embeddedView.get()); });
    }
}

void WebBrowserComponent::Backend::keepHelperWindowSized()
{
    // Seen on a loaded two-core machine: a page that started at GTK's first 200 by 200 and
    // stayed so. The framework sizes the helper's window when it appears and follows its
    // changes from then on, but a resize of the helper's own that lands between the two
    // goes unseen. A page load comes after the window appeared; checking the size then
    // costs a round trip to the X server and resizes only a window that is wrong.
    if (embeddedView != nullptr && embeddedView->getParentComponent() != nullptr)
        runWithXErrorsIgnored ([this] { embeddedView->updateEmbeddedBounds(); });
}

void WebBrowserComponent::Backend::removeEmbeddedView()
{
    if (embeddedView == nullptr)
        return;

    runWithXErrorsIgnored ([this]
    {
        // Undo the embedding now, while the helper's window still exists; from here on no
        // event of that window reaches the embedding.
        embeddedView->removeClient();

        if (embeddedView->getParentComponent() != nullptr)
            owner.removeChildComponent (embeddedView.get());
    });

    // The framework's embedding posts messages that refer to itself whenever the embedded
    // window is reconfigured (after every resize). It is deleted only after any such
    // message has run; if the message loop ends first it is let go rather than deleted
    // against a display that may already be closed.
    struct Parked
    {
        std::unique_ptr<EmbeddedView> view;
        ~Parked()   { (void) view.release(); }
    };

    auto parked = std::make_shared<Parked>();
    parked->view = std::move (embeddedView);

    juce::MessageManager::callAsync ([parked]
    {
        runWithXErrorsIgnored ([&] { parked->view.reset(); });
    });
}

//==============================================================================
void WebBrowserComponent::Backend::handleIncoming (Incoming&& incoming)
{
    if (incoming.closed)
    {
        helperClosed (juce::String::fromUTF8 (incoming.howHelperEnded.c_str()));
        return;
    }

    const auto message = messages::parse (incoming.frame);

    if (message.isObject())
        handleMessage (message);
}

void WebBrowserComponent::Backend::handleMessage (const juce::var& message)
{
    const auto type = message["type"].toString();

    if (type == "event")
        deliverPageEvent (message["json"].toString());
    else if (type == "resourceRequest")
        serveResource ((juce::int64) message["id"], message["path"].toString());
    else if (type == "evalResult")
        finishEvaluation (message);
    else if (type == "loadFinished")
    {
        keepHelperWindowSized();
        owner.pageFinishedLoading (message["url"].toString());
    }
    else if (type == "loadFailed")
        owner.pageLoadHadNetworkError (message["error"].toString());
    else if (type == "webProcessTerminated")
        owner.pageProcessTerminated (message["reason"].toString());
    else if (type == "visibility")
        owner.pageVisibilityChanged ((bool) message["visible"]);
}

void WebBrowserComponent::Backend::deliverPageEvent (const juce::String& json)
{
    const auto event = messages::parseValue (json);
    const auto name = event["name"].toString();

    if (name.isEmpty())
        return;

    const auto payload = event["payload"];
    const auto stillAlive = alive;

    for (auto& [eventId, listener] : options.getEventListeners())
    {
        if (eventId.toString() != name || listener == nullptr)
            continue;

        // Called through a copy: if it destroys the component, the original goes with it.
        auto call = listener;
        call (payload);

        // A listener may have destroyed the component.
        if (! *stillAlive)
            return;
    }
}

void WebBrowserComponent::Backend::serveResource (juce::int64 id, const juce::String& path)
{
    std::optional<std::pair<std::vector<std::byte>, juce::String>> answer;
    const auto stillAlive = alive;

    if (auto provider = options.getResourceProvider())
    {
        // A provider that throws gets the same answer as one that has nothing.
        try
        {
            if (auto resource = provider (path))
                answer.emplace (std::move (resource->data), resource->mimeType);
        }
        catch (...)
        {
            answer.reset();
        }
    }

    if (*stillAlive)
        send (messages::makeResourceAnswer (id, std::move (answer)));
}

void WebBrowserComponent::Backend::finishEvaluation (const juce::var& message)
{
    const auto found = pendingEvaluations.find ((juce::int64) message["id"]);

    if (found == pendingEvaluations.end())
        return;

    auto callback = std::move (found->second);
    pendingEvaluations.erase (found);

    if ((bool) message["ok"])
    {
        const auto value = (bool) message["undefined"] ? juce::var() : messages::parseValue (message["json"].toString());
        callback (EvaluationResult (value));
        return;
    }

    using Error = EvaluationResult::Error;
    const auto errorType = message["errorType"].toString();
    const auto type = errorType == "javascriptException"   ? Error::Type::javascriptException
                    : errorType == "unsupportedReturnType" ? Error::Type::unsupportedReturnType
                                                           : Error::Type::unknown;
    callback (EvaluationResult (Error { type, message["error"].toString() }));
}

void WebBrowserComponent::Backend::helperClosed (const juce::String& howItEnded)
{
    // The helper exited or broke the protocol: reap it now, drop its window, and leave a
    // plain background. Waiting evaluations are told, then the owner, which may start a
    // new web view in place of this one.
    removeEmbeddedView();
    process.stop (std::chrono::milliseconds (0));

    auto waiting = std::move (pendingEvaluations);
    pendingEvaluations.clear();
    const auto stillAlive = alive;

    for (auto& [id, callback] : waiting)
    {
        callback (EvaluationResult (EvaluationResult::Error { EvaluationResult::Error::Type::unknown,
                                                              "The web view has closed" }));

        if (! *stillAlive)
            return;
    }

    owner.repaint();
    owner.helperProcessEnded (howItEnded);
}

} // namespace osk::web
