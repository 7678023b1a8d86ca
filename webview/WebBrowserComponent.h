#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace osk::web
{

/**
    A component that shows a web page in an embedded web view, serves the page's
    resources from memory and lets page and native code exchange events.

    The calls carry the same names and meaning as the framework's newer web browser
    component, so code written against this class needs no change when the framework
    provides it. On Linux the view is WebKitGTK in a helper program embedded by XEmbed.

    All calls are made on the message thread; every callback (resource provider, event
    listeners, evaluation results) is also called there, one at a time, in order.
    Where the helper program or the web engine cannot be started, the component simply
    paints its background colour and every call is harmless.

    The web view starts when the component is first shown on screen (a component that is
    never shown costs no process), and a page whose window is not viewable (the component
    hidden, or the host's window unmapped) is hidden too, so that it draws nothing.
*/
class WebBrowserComponent : public juce::Component
{
public:
    /** A resource for the page, given by a ResourceProvider. */
    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };

    /** Answers a request for a path under getResourceProviderRoot(). The path starts with
        "/" and keeps the URL's query; an empty result is a "not found" the page can see. */
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String&)>;

    /** Receives the payload of one page event, parsed from its JSON. */
    using NativeEventListener = std::function<void (juce::var)>;

    //==============================================================================
    /** Settings taken once, when the component is constructed. */
    class Options
    {
    public:
        enum class Backend { defaultBackend, ie, webview2 };

        /** Options named after the Windows back end; the user data folder and the background
            colour are honoured on every platform. */
        class WinWebView2
        {
        public:
            [[nodiscard]] WinWebView2 withDLLLocation (const juce::File& location) const         { return with (&WinWebView2::dllLocation, location); }
            [[nodiscard]] WinWebView2 withUserDataFolder (const juce::File& folder) const         { return with (&WinWebView2::userDataFolder, folder); }
            [[nodiscard]] WinWebView2 withStatusBarDisabled() const                                { return with (&WinWebView2::statusBarDisabled, true); }
            [[nodiscard]] WinWebView2 withBuiltInErrorPageDisabled() const                         { return with (&WinWebView2::builtInErrorPageDisabled, true); }
            [[nodiscard]] WinWebView2 withBackgroundColour (const juce::Colour& colour) const      { return with (&WinWebView2::backgroundColour, colour); }

            juce::File getDLLLocation() const                       { return dllLocation; }
            juce::File getUserDataFolder() const                    { return userDataFolder; }
            bool getIsStatusBarDisabled() const noexcept            { return statusBarDisabled; }
            bool getIsBuiltInErrorPageDisabled() const noexcept     { return builtInErrorPageDisabled; }
            juce::Colour getBackgroundColour() const                { return backgroundColour; }

        private:
            template <typename Member, typename Value>
            WinWebView2 with (Member member, Value&& value) const
            {
                auto copy = *this;
                copy.*member = std::forward<Value> (value);
                return copy;
            }

            juce::File dllLocation, userDataFolder;
            bool statusBarDisabled = false, builtInErrorPageDisabled = false;
            juce::Colour backgroundColour { juce::Colours::white };
        };

        [[nodiscard]] Options withBackend (Backend) const;
        [[nodiscard]] Options withWinWebView2Options (const WinWebView2&) const;

        /** Gives the page window.__JUCE__: initialisation data and the event back end. */
        [[nodiscard]] Options withNativeIntegrationEnabled (bool enabled = true) const;

        /** Keeps the page running while the component is hidden (otherwise it is unloaded
            and loaded again when the component is shown). */
        [[nodiscard]] Options withKeepPageLoadedWhenBrowserIsHidden() const;

        /** Serves every request under getResourceProviderRoot(); allowedOrigin, when given,
            is sent as the responses' Access-Control-Allow-Origin. */
        [[nodiscard]] Options withResourceProvider (ResourceProvider provider,
                                                    std::optional<juce::String> allowedOrigin = std::nullopt) const;

        /** Appends value to the list the page finds at window.__JUCE__.initialisationData[name]. */
        [[nodiscard]] Options withInitialisationData (juce::StringRef name, const juce::var& value) const;

        /** Calls listener for every page event of this name. */
        [[nodiscard]] Options withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const;

        Backend getBackend() const noexcept                               { return backend; }
        const WinWebView2& getWinWebView2BackendOptions() const noexcept  { return winWebView2; }
        bool getNativeIntegrationsEnabled() const noexcept                { return nativeIntegrationEnabled; }
        bool keepsPageLoadedWhenBrowserIsHidden() const noexcept          { return keepPageLoaded; }
        const ResourceProvider& getResourceProvider() const noexcept      { return resourceProvider; }
        const std::optional<juce::String>& getAllowedOrigin() const noexcept { return allowedOrigin; }
        const std::vector<std::pair<juce::String, juce::var>>& getInitialisationData() const noexcept   { return initialisationData; }
        const std::vector<std::pair<juce::Identifier, NativeEventListener>>& getEventListeners() const noexcept { return eventListeners; }

    private:
        Backend backend = Backend::defaultBackend;
        WinWebView2 winWebView2;
        bool nativeIntegrationEnabled = false;
        bool keepPageLoaded = false;
        ResourceProvider resourceProvider;
        std::optional<juce::String> allowedOrigin;
        std::vector<std::pair<juce::String, juce::var>> initialisationData;
        std::vector<std::pair<juce::Identifier, NativeEventListener>> eventListeners;
    };

    //==============================================================================
    /** The outcome of evaluateJavascript: a value, or an error saying why there is none. */
    class EvaluationResult
    {
    public:
        struct Error
        {
            enum class Type { unknown, javascriptException, unsupportedReturnType };

            Type type;
            juce::String message;
        };

        explicit EvaluationResult (const juce::var& r) : result (r) {}
        explicit EvaluationResult (const Error& e) : error (e) {}

        /** The value (undefined and null both give a void var), or nullptr after an error. */
        const juce::var* getResult() const   { return result.has_value() ? &*result : nullptr; }

        /** The error, or nullptr when there is a value. */
        const Error* getError() const        { return error.has_value() ? &*error : nullptr; }

    private:
        std::optional<juce::var> result;
        std::optional<Error> error;
    };

    using EvaluationCallback = std::function<void (EvaluationResult)>;

    //==============================================================================
    WebBrowserComponent();
    explicit WebBrowserComponent (const Options& options);
    ~WebBrowserComponent() override;

    /** Loads a page; for pages under getResourceProviderRoot() every request goes to the
        resource provider. Extra headers and post data are not supported by this back end
        and are ignored. */
    void goToURL (const juce::String& url,
                  const juce::StringArray* headers = nullptr,
                  const juce::MemoryBlock* postData = nullptr);

    /** Sends an event to the page's listeners of that name, with object written as one line
        of JSON. Nothing is sent while this component's own visible flag is clear. */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

    /** Runs script in the page; the callback (if any) gets its value, on the message thread.
        It is not called once the component has been destroyed. An object's properties may
        come back in another order than the page holds them (the value is copied between
        processes); have the script return JSON.stringify (...) where order matters. */
    void evaluateJavascript (const juce::String& script, EvaluationCallback callback = nullptr);

    /** Leaves area (in this component's coordinates) to what the framework paints there,
        such as a resizer above this component: the web view neither draws nor takes
        pointer input inside it, while the page keeps the component's whole size. An empty
        area, the default, lets the view cover the whole component. */
    void setAreaLeftUncovered (juce::Rectangle<int> area);

    /** The address under which the resource provider serves: "juce://juce.backend/". */
    static juce::String getResourceProviderRoot();

    /** Called when a page has finished loading (after its load event). */
    virtual void pageFinishedLoading (const juce::String& url);

    /** Called when a page could not be loaded. The result is kept for compatibility: this
        back end always lets the web view show its own error page. */
    virtual bool pageLoadHadNetworkError (const juce::String& errorInfo);

    /** Called when the web view's page process has ended (it crashed, was killed or went
        over its memory limit). The page is gone and stays blank until a page is loaded
        again; by default nothing is done. */
    virtual void pageProcessTerminated (const juce::String& reason);

    /** Called when the helper program that runs the web view has ended by itself (it
        crashed, was killed, or exited) while this component still wanted it, with how it
        ended in a user's words. The component stays blank from then on: nothing starts
        the helper again, so an owner that wants a page back makes a new component. By
        default nothing is done. */
    virtual void helperProcessEnded (const juce::String& howItEnded);

    /** Called when the page is hidden because its window cannot be seen (the component
        hidden, or a window above it unmapped by the host), and when it is visible again.
        A hidden page draws nothing but still runs and takes events; by default nothing is
        done. */
    virtual void pageVisibilityChanged (bool pageIsVisible);

    /** Diagnostics: the helper program's process id while it runs, otherwise 0. */
    int getBrowserProcessId() const noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    class Backend;
    std::unique_ptr<Backend> backend;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};

} // namespace osk::web
