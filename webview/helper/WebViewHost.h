#pragma once

#include "HelperChannel.h"
#include "HelperJson.h"
#include "ViewabilityWatch.h"
#include "KeyboardFocus.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace osk::web::helper
{

/**
    The WebKitWebView inside a GtkPlug, and everything the component asks of it.

    Messages from the component (JSON "type"):
      "init"      hostWindow, background {r,g,b,a}, userDataFolder, nativeIntegration,
                  initialisationData (JSON text), allowedOrigin; must come first
      "navigate"  url
      "eval"      id, script; id 0 wants no answer
      "emit"      name, json: delivers a native event to the page
      "resource"  id, status, mime; the frame's body is the resource's bytes

    Messages to the component:
      "ready"                  the view exists and is embedded in hostWindow
      "resourceRequest"        id, path (everything after "juce://juce.backend", query included)
      "event"                  json: the page's {name, payload} as JSON text
      "evalResult"             id, ok, and either json / undefined, or errorType and error
      "loadFinished"           url
      "loadFailed"             url, error
      "webProcessTerminated"   reason
      "visibility"             visible: false when the view was hidden because its window
                               cannot be seen (the page is then hidden), true when shown again

    The page's own word on whether it takes typed keys (see makeKeyboardWatchScript) stays
    in the helper: it moves the X keyboard focus (KeyboardFocus) and never reaches the component.
*/
class WebViewHost
{
public:
    explicit WebViewHost (HelperChannel& channel);
    ~WebViewHost();

    WebViewHost (const WebViewHost&) = delete;
    WebViewHost& operator= (const WebViewHost&) = delete;

    void handle (wire::Frame&& frame);

private:
    void initialise (const JsonValue& message);
    void navigate (const std::string& url);
    void evaluate (std::int64_t id, const std::string& script);
    void answerResource (const JsonValue& message, std::vector<std::byte>&& body);
    void followViewability (bool viewable);
    void finishRequest (WebKitURISchemeRequest* request, int status, const std::string& mimeType,
                        std::vector<std::byte>&& body);

    static void schemeRequested (WebKitURISchemeRequest* request, gpointer self);
    static void scriptMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void keyboardMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean loadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static void webProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static GtkWidget* createRequested (WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean plugDeleteRequested (GtkWidget*, GdkEvent*, gpointer);
    static void plugDestroyed (GtkWidget*, gpointer self);
    static void evaluationFinished (GObject* source, GAsyncResult* result, gpointer data);
    static gboolean endPageProcessForTests (gpointer self);

    HelperChannel& channel;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    GtkWidget* plug = nullptr;
    WebKitWebView* view = nullptr;
    std::unique_ptr<ViewabilityWatch> viewability;
    KeyboardFocus keyboard;

    std::map<std::uint64_t, WebKitURISchemeRequest*> pendingRequests;
    std::uint64_t nextRequestId = 1;
    std::string allowedOrigin;
    bool currentLoadFailed = false;
    bool viewFocusedWhenHidden = false;

    // Test switch: with VANTRO500_WEBVIEW_TEST_CRASH_PAGE=1 in the environment, every page
    // load ends the page's process as soon as it starts, as a page that dies at every start
    // (a broken graphics driver, a missing library) would. Used by the editor's tests.
    const bool crashPageForTests;
    guint pendingPageEnd = 0;
};

} // namespace osk::web::helper
