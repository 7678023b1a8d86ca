/*
 * Runs a WebKit view inside a GtkPlug that is embedded in the component's X window, and turns the
 * component's JSON frames into actions on that view while sending the view's events back over the
 * same HelperChannel. handle parses each frame and dispatches on "type". An "init" frame must come
 * first: it builds the web context, the content manager, the view and the plug, and until then
 * every other frame is dropped. Loads under the custom scheme wait in pendingRequests until a
 * "resource" frame answers them, and an evaluation's id travels in a heap record that its
 * completion callback frees. Keyboard focus and viewability belong to KeyboardFocus and
 * ViewabilityWatch, both stopped before the plug goes, and the plug's destruction quits the GTK
 * main loop.
 */
#include "WebViewHost.h"

#include "BridgeScript.h"
#include "WholeWindowRepaint.h"

#include <gtk/gtkx.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace osk::web::helper
{

namespace
{
    // The scheme is registered once per web context; every request under it arrives in
    // schemeRequested.
    constexpr const char* schemeName = "juce";
    constexpr const char* schemeRoot = "juce://juce.backend";

    // Heap record handed to WebKit as the async user data, holding the channel pointer so the
    // callback needs no host; deleted at the end of evaluationFinished.
    struct PendingEvaluation
    {
        HelperChannel* channel;
        std::int64_t id;
    };

    std::string numberText (std::int64_t v)
    {
        return std::to_string (v);   // integers only: unaffected by the locale GTK sets
    }

    // Reads one colour channel, clamps it to 0..255 and rounds it, e.g. 127.6 gives 128, 300 gives
    // 255 and -4 gives 0; a missing colour object or a non-finite number gives the fallback.
    int channelByte (const JsonValue* colour, const char* key, int fallback)
    {
        if (colour == nullptr)
            return fallback;

        const auto v = colour->getNumber (key, fallback);
        return std::isfinite (v) ? (int) std::lround (std::min (255.0, std::max (0.0, v))) : fallback;
    }

    // Text resources without a charset would be decoded as Latin-1 by default.
    std::string withCharset (const std::string& mimeType)
    {
        // An existing charset is kept as it is.
        if (mimeType.find ("charset=") != std::string::npos)
            return mimeType;

        // rfind at position 0 is a prefix test. Examples: "text/css" and "application/json" gain
        // "; charset=utf-8", while "image/png" stays unchanged.
        const bool textual = mimeType.rfind ("text/", 0) == 0
                          || mimeType.find ("javascript") != std::string::npos
                          || mimeType.find ("json") != std::string::npos
                          || mimeType.find ("xml") != std::string::npos;

        return textual ? mimeType + "; charset=utf-8" : mimeType;
    }
}

WebViewHost::WebViewHost (HelperChannel& c)
    : channel (c),
      crashPageForTests ([]
      {
          // Read once at construction; only the exact value "1" turns the switch on.
          const char* value = std::getenv ("VANTRO500_WEBVIEW_TEST_CRASH_PAGE");
          return value != nullptr && std::strcmp (value, "1") == 0;
      }())
{}

WebViewHost::~WebViewHost()
{
    // The idle source holds a raw pointer to this host, so it is removed before anything else.
    if (pendingPageEnd != 0)
        g_source_remove (pendingPageEnd);

    // Requests still waiting for an answer are released here without being finished.
    for (auto& pending : pendingRequests)
        g_object_unref (pending.second);

    pendingRequests.clear();

    viewability.reset();
    // Both watchers are stopped while the plug still exists.
    keyboard.detach();

    if (plug != nullptr)
    {
        // Disconnecting first keeps plugDestroyed from running during our own destroy, so it
        // cannot quit the main loop or write into a host that is being torn down. The view is the
        // plug's child and goes with it.
        g_signal_handlers_disconnect_by_data (plug, this);
        gtk_widget_destroy (plug);
    }

    if (contentManager != nullptr)
        g_object_unref (contentManager);

    if (context != nullptr)
        g_object_unref (context);
}

void WebViewHost::handle (wire::Frame&& frame)
{
    const auto message = parseJson (frame.json);

    // Frames that are not valid JSON objects are ignored without any reply.
    if (! message.has_value() || message->type != JsonValue::Type::object)
        return;

    const auto type = message->getString ("type");

    if (type == "init")
    {
        // A second "init" is ignored once the view exists.
        if (view == nullptr)
            initialise (*message);

        return;
    }

    // Anything that arrives before "init" is dropped.
    if (view == nullptr)
        return;

    // The eval id arrives as a double and is cast to an integer; an "emit" is fire-and-forget,
    // with no callback and no reply.
    if (type == "navigate")
        navigate (message->getString ("url"));
    else if (type == "eval")
        evaluate ((std::int64_t) message->getNumber ("id"), message->getString ("script"));
    else if (type == "emit")
        webkit_web_view_evaluate_javascript (view, makeEmitScript (message->getString ("name"), message->getString ("json")).c_str(),
                                             -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    else if (type == "resource")
        answerResource (*message, std::move (frame.body));
}

//==============================================================================
void WebViewHost::initialise (const JsonValue& message)
{
    // An empty value means finishRequest adds no Access-Control-Allow-Origin header.
    allowedOrigin = message.getString ("allowedOrigin");

    // Website data (storage, caches) lives in the folder the component names; without
    // one the session keeps nothing on disk.
    const auto folder = message.getString ("userDataFolder");
    WebKitWebsiteDataManager* dataManager = nullptr;

    if (! folder.empty())
    {
        // For example, a folder "/a/b" keeps its data in "/a/b" and its cache in "/a/b/Cache".
        const auto cache = folder + "/Cache";
        dataManager = webkit_website_data_manager_new ("base-data-directory", folder.c_str(),
                                                       "base-cache-directory", cache.c_str(),
                                                       nullptr);
    }
    else
    {
        dataManager = webkit_website_data_manager_new_ephemeral();
    }

    context = webkit_web_context_new_with_website_data_manager (dataManager);
    // The context holds its own reference to the data manager, so ours can be dropped here.
    g_object_unref (dataManager);

    // Passes this host as user data with no destroy notify, so the host must outlive the context;
    // the destructor unrefs the context last.
    webkit_web_context_register_uri_scheme (context, schemeName, schemeRequested, this, nullptr);

    // Our pages are local content: a secure context (so modern APIs work) whose module
    // imports, fonts and fetches are allowed like any same-origin load.
    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, schemeName);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, schemeName);

    contentManager = webkit_user_content_manager_new();

    // Every page says when it takes typed keys; the host keeps the keyboard otherwise.
    {
        // The detailed signal "script-message-received::<name>" delivers only the messages posted
        // to that handler, so keyboard and bridge messages reach separate callbacks.
        const std::string signal = std::string ("script-message-received::") + keyboardMessageHandlerName;
        g_signal_connect (contentManager, signal.c_str(), G_CALLBACK (keyboardMessageReceived), this);
        webkit_user_content_manager_register_script_message_handler (contentManager, keyboardMessageHandlerName);

        auto* script = webkit_user_script_new (makeKeyboardWatchScript().c_str(),
                                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               nullptr, nullptr);
        webkit_user_content_manager_add_script (contentManager, script);
        webkit_user_script_unref (script);
    }

    // The bridge exists only with nativeIntegration; without it the page has no way to send an
    // "event".
    if (message.getBool ("nativeIntegration"))
    {
        const std::string signal = std::string ("script-message-received::") + bridgeMessageHandlerName;
        g_signal_connect (contentManager, signal.c_str(), G_CALLBACK (scriptMessageReceived), this);
        webkit_user_content_manager_register_script_message_handler (contentManager, bridgeMessageHandlerName);

        const auto source = makeBridgeScript (message.getString ("initialisationData"));
        auto* script = webkit_user_script_new (source.c_str(),
                                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               nullptr, nullptr);
        webkit_user_content_manager_add_script (contentManager, script);
        webkit_user_script_unref (script);
    }

    view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                          "web-context", context,
                                          "user-content-manager", contentManager,
                                          nullptr));

    auto* settings = webkit_web_view_get_settings (view);
    // The page gets no inspector and no console output on stdout.
    webkit_settings_set_enable_developer_extras (settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout (settings, FALSE);

    // A missing "background" gives opaque white, since every channel falls back to 255.
    const auto* colour = message.find ("background");
    const int r = channelByte (colour, "r", 255), g = channelByte (colour, "g", 255),
              b = channelByte (colour, "b", 255), a = channelByte (colour, "a", 255);

    // WebKit draws either an opaque or a fully transparent background.
    GdkRGBA rgba { r / 255.0, g / 255.0, b / 255.0, a < 255 ? 0.0 : 1.0 };
    // Any alpha below 255 makes the background transparent, e.g. a=254 gives alpha 0.0; only 255
    // stays opaque.
    webkit_web_view_set_background_color (view, &rgba);

    g_signal_connect (view, "load-changed", G_CALLBACK (loadChanged), this);
    g_signal_connect (view, "load-failed", G_CALLBACK (loadFailed), this);
    g_signal_connect (view, "web-process-terminated", G_CALLBACK (webProcessTerminated), this);
    g_signal_connect (view, "create", G_CALLBACK (createRequested), this);

    // Host-initiated XEmbed: the plug goes straight into the component's window.
    const auto hostWindow = (Window) message.getNumber ("hostWindow");
    // The host window id arrives as a JSON number and is cast to an X Window.
    plug = gtk_plug_new (hostWindow);

    // Three integers of at most three digits each fit easily within 160 bytes. The plug is painted
    // in the page's colour wherever the view draws nothing, for example while the view is hidden.
    char css[160];
    std::snprintf (css, sizeof (css), "window { background-color: rgb(%d,%d,%d); }", r, g, b);
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data (provider, css, -1, nullptr);
    gtk_style_context_add_provider (gtk_widget_get_style_context (plug), GTK_STYLE_PROVIDER (provider),
                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref (provider);

    // Before the plug is shown, so that its first repaint already covers the whole view.
    repaintWholeWindowOnly (plug);

    // Returning TRUE from this handler keeps GTK from destroying the plug on a close request.
    g_signal_connect (plug, "delete-event", G_CALLBACK (plugDeleteRequested), this);
    g_signal_connect (plug, "destroy", G_CALLBACK (plugDestroyed), this);

    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));
    // Showing the plug realises it, and both the keyboard watcher and ViewabilityWatch need its
    // GdkWindow; without one the watch stays inert.
    gtk_widget_show_all (plug);
    keyboard.attach (plug);

    viewability = std::make_unique<ViewabilityWatch> (plug, [this] (bool viewable) { followViewability (viewable); });
    // The watch only calls back on changes, so its starting state is applied by hand.
    followViewability (viewability->isViewable());

    // Sent only once every part of the setup is in place.
    channel.sendJson (R"({"type":"ready"})");
}

void WebViewHost::followViewability (bool viewable)
{
    // A hidden view is what tells WebKit that the page cannot be seen: the document turns
    // "hidden" and requestAnimationFrame stops, so the page draws nothing while its window
    // is unmapped. Its scripts still run, so what it is sent meanwhile is shown on return.
    auto* widget = GTK_WIDGET (view);

    // Compares against the view's current visibility, so repeated reports of the same state send
    // nothing. The view starts visible after show_all, so an initially viewable window sends no
    // message.
    if (viewable == (bool) gtk_widget_get_visible (widget))
        return;

    // The component holds back what a hidden page cannot show.
    channel.sendJson (viewable ? R"({"type":"visibility","visible":true})" : R"({"type":"visibility","visible":false})");

    if (viewable)
    {
        gtk_widget_show (widget);

        // Focus is grabbed again only if the view had it when it was hidden.
        if (viewFocusedWhenHidden)
            gtk_widget_grab_focus (widget);
    }
    else
    {
        // Hiding drops the view's keyboard focus; it gets it back when shown.
        viewFocusedWhenHidden = gtk_widget_has_focus (widget);
        gtk_widget_hide (widget);
    }
}

void WebViewHost::navigate (const std::string& url)
{
    // The outcome comes back through loadChanged and loadFailed.
    webkit_web_view_load_uri (view, url.c_str());
}

void WebViewHost::evaluate (std::int64_t id, const std::string& script)
{
    // An id of 0 allocates no record and passes no callback, so the result is discarded.
    auto* pending = id != 0 ? new PendingEvaluation { &channel, id } : nullptr;
    webkit_web_view_evaluate_javascript (view, script.c_str(), (gssize) script.size(), nullptr, nullptr, nullptr,
                                         pending != nullptr ? evaluationFinished : nullptr, pending);
}

void WebViewHost::evaluationFinished (GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<PendingEvaluation*> (data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), result, &error);

    // The branches below each append their fields, and the closing brace is added once after them.
    std::string reply = R"({"type":"evalResult","id":)" + numberText (pending->id);

    // Appends ok:false, the error kind and the message quoted; a null text becomes an empty
    // string.
    auto fail = [&reply] (const char* errorType, const char* text)
    {
        reply += R"(,"ok":false,"errorType":")";
        reply += errorType;
        reply += R"(","error":)";
        appendQuoted (reply, text != nullptr ? text : "");
    };

    if (value == nullptr)
    {
        // The error code picks the kind: SCRIPT_FAILED gives "javascriptException", INVALID_RESULT
        // gives "unsupportedReturnType", and anything else gives "unknown".
        const bool exception = error != nullptr && error->domain == WEBKIT_JAVASCRIPT_ERROR
                            && error->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED;
        const bool unsupported = error != nullptr && error->domain == WEBKIT_JAVASCRIPT_ERROR
                              && error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT;
        fail (exception ? "javascriptException" : unsupported ? "unsupportedReturnType" : "unknown",
              error != nullptr ? error->message : nullptr);
    }
    else if (jsc_value_is_undefined (value))
    {
        // An undefined result is reported as a flag with no "json" field.
        reply += R"(,"ok":true,"undefined":true)";
    }
    else if (jsc_value_object_is_instance_of (value, "Promise"))
    {
        // A Promise is refused rather than awaited.
        fail ("unsupportedReturnType", "a Promise cannot be returned");
    }
    else if (char* json = jsc_value_to_json (value, 0))
    {
        // The JSON text is appended as a quoted string, not as nested JSON, so the component
        // parses it a second time.
        reply += R"(,"ok":true,"json":)";
        appendQuoted (reply, json);
        g_free (json);
    }
    else
    {
        // Functions, symbols and cyclic objects have no JSON form.
        if (auto* exception = jsc_context_get_exception (jsc_value_get_context (value)))
        {
            (void) exception;
            // Any exception the failed conversion left on the value's context is cleared before
            // the reply goes out.
            jsc_context_clear_exception (jsc_value_get_context (value));
        }

        fail ("unsupportedReturnType", "the result cannot be expressed as JSON");
    }

    reply += '}';
    // The reply goes through the channel saved in the record, not through a host pointer.
    pending->channel->sendJson (std::move (reply));

    if (value != nullptr)
        g_object_unref (value);

    if (error != nullptr)
        g_error_free (error);

    // This is the only place the record is freed, once per evaluation that asked for an answer.
    delete pending;
}

//==============================================================================
void WebViewHost::schemeRequested (WebKitURISchemeRequest* request, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    const std::string uri = webkit_uri_scheme_request_get_uri (request);
    const std::string root (schemeRoot);

    std::string path;

    if (uri.compare (0, root.size(), root) == 0)
        path = uri.substr (root.size());

    // The bare root URI is served as "/".
    if (path.empty() && uri == root)
        path = "/";

    if (path.empty() || (path[0] != '/' && path[0] != '?'))
    {
        // Another host under our scheme: nothing serves it.
        host.finishRequest (request, 404, "text/plain", {});
        return;
    }

    // A query right after the root, e.g. "?x=1", becomes "/?x=1", so every path sent starts with
    // "/".
    if (path[0] == '?')
        path.insert (0, "/");

    // Ids start at 1 and only count upward, so none is reused; the request is held by its own
    // reference until answerResource or the destructor releases it.
    const auto id = host.nextRequestId++;
    host.pendingRequests[id] = WEBKIT_URI_SCHEME_REQUEST (g_object_ref (request));

    std::string json = R"({"type":"resourceRequest","id":)" + numberText ((std::int64_t) id) + R"(,"path":)";
    appendQuoted (json, path);
    json += '}';
    host.channel.sendJson (std::move (json));
}

void WebViewHost::answerResource (const JsonValue& message, std::vector<std::byte>&& body)
{
    // An unknown id, or one that has already been answered, is ignored, so a duplicate answer does
    // nothing.
    const auto id = (std::uint64_t) message.getNumber ("id");
    const auto found = pendingRequests.find (id);

    if (found == pendingRequests.end())
        return;

    auto* request = found->second;
    pendingRequests.erase (found);

    // A missing status gives 404, and so does any value outside 100..599, e.g. 700.
    const auto status = (int) message.getNumber ("status", 404);
    finishRequest (request, status >= 100 && status < 600 ? status : 404, message.getString ("mime"), std::move (body));
    // Drops the reference taken in schemeRequested.
    g_object_unref (request);
}

void WebViewHost::finishRequest (WebKitURISchemeRequest* request, int status, const std::string& mimeType,
                                 std::vector<std::byte>&& body)
{
    // The bytes go to WebKit without another copy: the GBytes owns the vector.
    auto* owned = new std::vector<std::byte> (std::move (body));
    // The vector is deleted when the last reference to the GBytes goes, which is after the stream
    // has been read.
    auto* bytes = g_bytes_new_with_free_func (owned->data(), owned->size(),
                                              [] (gpointer p) { delete static_cast<std::vector<std::byte>*> (p); },
                                              owned);
    const auto length = (gint64) g_bytes_get_size (bytes);
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    g_bytes_unref (bytes);

    auto* response = webkit_uri_scheme_response_new (stream, length);
    // Only 200 gets a reason phrase; other statuses pass null.
    webkit_uri_scheme_response_set_status (response, (guint) status, status == 200 ? "OK" : nullptr);

    // With an empty mime type, no content type is set on the response.
    if (! mimeType.empty())
        webkit_uri_scheme_response_set_content_type (response, withCharset (mimeType).c_str());

    // The CORS header is added only when "init" named an origin.
    if (! allowedOrigin.empty())
    {
        auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append (headers, "Access-Control-Allow-Origin", allowedOrigin.c_str());
        webkit_uri_scheme_response_set_http_headers (response, headers);
    }

    // Our references to the response and the stream are dropped once the request is finished.
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
}

//==============================================================================
void WebViewHost::scriptMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    auto* value = webkit_javascript_result_get_js_value (result);

    // Bridge messages must be strings of JSON text; anything else is ignored.
    if (! jsc_value_is_string (value))
        return;

    char* text = jsc_value_to_string (value);
    std::string json = R"({"type":"event","json":)";
    appendQuoted (json, text != nullptr ? text : "");
    json += '}';
    g_free (text);
    host.channel.sendJson (std::move (json));
}

void WebViewHost::keyboardMessageReceived (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    auto* value = webkit_javascript_result_get_js_value (result);

    // Values that are not booleans leave the keyboard state untouched.
    if (jsc_value_is_boolean (value))
        host.keyboard.setPageTakesKeys (jsc_value_to_boolean (value));
}

void WebViewHost::loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);

    if (event == WEBKIT_LOAD_STARTED)
    {
        // The page that took keys is going: the host has them back until the next one asks.
        host.keyboard.setPageTakesKeys (false);
        // Each new load clears the failure flag that loadFailed sets.
        host.currentLoadFailed = false;

        // Ended from the main loop rather than inside WebKit's own signal.
        if (host.crashPageForTests && host.pendingPageEnd == 0)
            host.pendingPageEnd = g_idle_add (endPageProcessForTests, &host);
    }
    else if (event == WEBKIT_LOAD_FINISHED && ! host.currentLoadFailed)
    {
        // LOAD_FINISHED also follows a failed load, which is why the flag keeps a second report
        // from being sent.
        const char* uri = webkit_web_view_get_uri (view);
        std::string json = R"({"type":"loadFinished","url":)";
        appendQuoted (json, uri != nullptr ? uri : "");
        json += '}';
        host.channel.sendJson (std::move (json));
    }
}

gboolean WebViewHost::loadFailed (WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    host.currentLoadFailed = true;

    std::string json = R"({"type":"loadFailed","url":)";
    appendQuoted (json, uri != nullptr ? uri : "");
    json += R"(,"error":)";
    appendQuoted (json, error != nullptr ? error->message : "");
    json += '}';
    host.channel.sendJson (std::move (json));
    // Returning FALSE lets other handlers and WebKit's default handling run as well.
    return FALSE;
}

void WebViewHost::webProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    // Every reason other than a crash or the memory limit is reported as "terminated".
    const char* text = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                     : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memoryLimit"
                     : "terminated";
    host.channel.sendJson (std::string (R"({"type":"webProcessTerminated","reason":")") + text + "\"}");
}

gboolean WebViewHost::endPageProcessForTests (gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    // The id is cleared first so the destructor does not remove a source that has already run.
    host.pendingPageEnd = 0;

    if (host.view != nullptr)
        webkit_web_view_terminate_web_process (host.view);

    return G_SOURCE_REMOVE;
}

GtkWidget* WebViewHost::createRequested (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    // Returning null refuses every request to open a new window.
    return nullptr;   // the editor has no pop-up windows
}

gboolean WebViewHost::plugDeleteRequested (GtkWidget*, GdkEvent*, gpointer)
{
    // GTK asks to close a plug whose embedder let go of it; the component decides our life.
    return TRUE;
}

void WebViewHost::plugDestroyed (GtkWidget*, gpointer self)
{
    auto& host = *static_cast<WebViewHost*> (self);
    // The plug is gone, so the watchers stop and both pointers are forgotten; the view went with
    // the plug. Because plug is now null, the destructor destroys nothing more.
    host.viewability.reset();
    host.keyboard.detach();
    host.plug = nullptr;
    host.view = nullptr;
    // Losing the plug ends the helper's main loop.
    gtk_main_quit();
}

} // namespace osk::web::helper
