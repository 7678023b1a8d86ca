#pragma once

#include "HelperProcess.h"
#include "MessagePump.h"
#include "WebBrowserComponent.h"

#include <map>
#include <memory>

namespace osk::web
{

/**
    The Linux back end of WebBrowserComponent: it runs the helper program, embeds the
    helper's window with XEmbed, keeps that window's bounds and visibility in step with
    the component, and turns the helper's messages into calls of the resource provider,
    the event listeners and the evaluation callbacks, on the message thread.
*/
class WebBrowserComponent::Backend : private juce::ComponentMovementWatcher
{
public:
    Backend (WebBrowserComponent& owner, const Options& options);
    ~Backend() override;

    void goToURL (const juce::String& url);
    void emitEvent (const juce::Identifier& eventId, const juce::var& object);
    void evaluateJavascript (const juce::String& script, EvaluationCallback callback);
    void setAreaLeftUncovered (juce::Rectangle<int> area);

    void paint (juce::Graphics& g);
    void resized();

    int getProcessId() const noexcept    { return (int) process.getProcessId(); }

private:
    class EmbeddedView;

    struct Incoming
    {
        bool closed = false;
        wire::Frame frame;
        std::string howHelperEnded;   // when closed
    };

    // ComponentMovementWatcher
    void componentMovedOrResized (bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void start();
    void updateEmbedding();
    void handleIncoming (Incoming&& incoming);
    void handleMessage (const juce::var& message);
    void serveResource (juce::int64 id, const juce::String& path);
    void deliverPageEvent (const juce::String& json);
    void finishEvaluation (const juce::var& message);
    void helperClosed (const juce::String& howItEnded);
    void keepHelperWindowSized();
    void removeEmbeddedView();
    void send (wire::Frame frame);

    WebBrowserComponent& owner;
    const Options options;
    const juce::Colour background;

    std::unique_ptr<EmbeddedView> embeddedView;
    MessagePump<Incoming> pump;
    HelperProcess process;

    std::map<juce::int64, EvaluationCallback> pendingEvaluations;
    juce::int64 nextEvaluationId = 1;
    juce::String lastURL;
    juce::Rectangle<int> areaLeftUncovered;
    bool wasShowing = false, pageUnloadedWhileHidden = false, startAttempted = false;

    // Cleared first thing in the destructor; callbacks that may outlive a call check it.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (Backend)
};

} // namespace osk::web
