/*
 * Provides shared helpers for the web view tests. They serve pages from memory or from a test
 * folder through a resource provider, and they run JavaScript and wait for its answer on the
 * message loop. Other helpers build and hash test data. The rest read and cover screen pixels
 * through a separate X connection. A global test environment collects X errors for the whole run
 * and reports the unexpected ones as failures once every test has finished. TestSite keeps its
 * resources and request log in shared, locked state, so the provider closure it hands out stays
 * usable even after the TestSite itself is gone.
 */
#include "WebViewTestSupport.h"

#include "webview/XErrorShield.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <string>
#include <random>

namespace webtest
{

namespace
{
    // Outside a standalone app the framework installs no X error handler, and Xlib's
    // default one ends the program on the first error. Under a bare Xvfb without a window
    // manager the framework's own windows cause BadAtom errors (it asks for properties a
    // window manager would have set); any other error points at the embedding and fails
    // the run, since in a real host it would reach the host's handler.
    // The error shield keeps the errors of the component's own connections from the handler,
    // as it does from a host's; it hands them to the check as well.
    std::vector<std::string> unexpectedXErrors;

    // Keeps the errors other than BadAtom, tagged with the running test's name, or with "set-up"
    // when no test is running; the failures themselves are added later, in TearDown.
    void recordError (int errorCode, int requestCode, unsigned long)
    {
        if (errorCode != BadAtom)
        {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            unexpectedXErrors.push_back ("X error " + std::to_string (errorCode) + " for request "
                                         + std::to_string (requestCode) + " during "
                                         + (test != nullptr ? std::string (test->name()) : std::string ("set-up")));
        }
    }

    int recordXError (Display*, XErrorEvent* e)
    {
        recordError (e->error_code, e->request_code, e->resourceid);
        return 0;
    }

    // As a global environment, SetUp runs before the first test and TearDown after the last one,
    // so the handler and the observer cover the whole run.
    struct XErrorCheck : public ::testing::Environment
    {
        void SetUp() override
        {
            XSetErrorHandler (recordXError);
            osk::web::XErrorShield::setDroppedErrorObserver (recordError);
        }

        void TearDown() override
        {
            // The observer is cleared before the collected errors are reported.
            osk::web::XErrorShield::setDroppedErrorObserver (nullptr);

            for (auto& e : unexpectedXErrors)
                ADD_FAILURE() << e;
        }
    };

    [[maybe_unused]] auto* const xErrorCheck = ::testing::AddGlobalTestEnvironment (new XErrorCheck());

    juce::String mimeTypeFor (const juce::File& f)
    {
        const auto ext = f.getFileExtension().toLowerCase();

        if (ext == ".html") return "text/html";
        if (ext == ".js")   return "text/javascript";
        if (ext == ".ttf")  return "font/ttf";
        return "application/octet-stream";
    }
}

// The state is shared between TestSite and each provider closure, and the closures may be called
// from threads other than the test's, so every access takes the lock.
struct TestSite::State
{
    std::mutex lock;
    std::map<juce::String, WebBrowserComponent::Resource> memory;
    juce::StringArray requests;
};

TestSite::TestSite() : state (std::make_shared<State>()) {}

void TestSite::add (const juce::String& path, std::vector<std::byte> data, const juce::String& mimeType)
{
    std::lock_guard<std::mutex> l (state->lock);
    state->memory[path] = { std::move (data), mimeType };
}

WebBrowserComponent::ResourceProvider TestSite::provider() const
{
    // The closure copies the shared pointer, which keeps memory and requests alive for as long as
    // the browser holds the provider.
    return [s = state] (const juce::String& requested) -> std::optional<WebBrowserComponent::Resource>
    {
        std::lock_guard<std::mutex> l (s->lock);
        // The request is logged exactly as it arrived, with its leading slash and query, before
        // any lookup can throw or fail.
        s->requests.add (requested);

        // For example, "/data/big.bin?x=1" becomes "data/big.bin", and "/" becomes empty, which
        // then maps to index.html.
        auto path = requested.trimCharactersAtStart ("/").upToFirstOccurrenceOf ("?", false, false);

        if (path.isEmpty())
            path = "index.html";

        if (path == "throws.js")
            throw std::runtime_error ("provider failure");

        // Entries added in memory take precedence over files of the same name in the pages folder.
        if (auto found = s->memory.find (path); found != s->memory.end())
            return found->second;

        const juce::File pages (VANTRO500_TEST_PAGES_DIR);
        const auto file = pages.getChildFile (path);

        // A path containing ".." gets no file, so lookups stay inside the pages folder.
        if (! path.contains ("..") && file.existsAsFile())
            return WebBrowserComponent::Resource { fileBytes (file), mimeTypeFor (file) };

        return std::nullopt;
    };
}

juce::StringArray TestSite::requests() const
{
    std::lock_guard<std::mutex> l (state->lock);
    return state->requests;
}

void showOnDesktop (juce::Component& c, int width, int height)
{
    c.setBounds (20, 20, width, height);
    c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.setVisible (true);
}

std::optional<WebBrowserComponent::EvaluationResult> evaluate (WebBrowserComponent& browser, const juce::String& script)
{
    // The result lives on the heap, so a callback that arrives after runUntil gives up still
    // writes into a live object.
    auto result = std::make_shared<std::optional<WebBrowserComponent::EvaluationResult>>();
    browser.evaluateJavascript (script, [result] (WebBrowserComponent::EvaluationResult r) { result->emplace (r); });

    if (! runUntil ([&] { return result->has_value(); }))
        return std::nullopt;

    return *result;
}

juce::var evaluateValue (WebBrowserComponent& browser, const juce::String& script)
{
    const auto r = evaluate (browser, script);

    if (! r.has_value())
    {
        ADD_FAILURE() << "no answer to: " << script;
        return {};
    }

    // A missing result means the script failed, and getError is assumed to be set in that case.
    if (r->getResult() == nullptr)
    {
        ADD_FAILURE() << "error for: " << script << ": " << r->getError()->message;
        return {};
    }

    return *r->getResult();
}

bool loadPage (TestBrowser& browser, const juce::String& path)
{
    // Success means a new entry in loaded compared with the count before navigation, so earlier
    // loads of the same page are not counted again.
    const auto before = browser.loaded.size();
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot() + path);
    return runUntil ([&] { return browser.loaded.size() > before; });
}

std::vector<std::byte> randomBytes (std::size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a test can compare sizes and hashes
    // against what a page reports.
    std::vector<std::byte> v (size);
    std::mt19937 rng (seed);

    for (auto& b : v)
        b = (std::byte) (rng() & 0xff);

    return v;
}

std::vector<std::byte> fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    auto* p = static_cast<const std::byte*> (block.getData());
    return { p, p + block.getSize() };
}

std::uint32_t fnv1a (const std::vector<std::byte>& bytes)
{
    // This is 32-bit FNV-1a: each byte is XORed in first, then multiplied by the FNV prime, with
    // unsigned arithmetic wrapping mod 2^32.
    std::uint32_t h = 0x811c9dc5u;

    for (auto b : bytes)
    {
        h ^= (std::uint32_t) b;
        h *= 0x01000193u;
    }

    return h;
}

juce::String json (const juce::var& v)
{
    return juce::JSON::toString (v, true);
}

namespace
{
    // The tests' own connection to the display, apart from the framework's.
    Display* screenDisplay()
    {
        // Opened once on first use and shared by every screen helper; it stays null when no
        // display is reachable, and callers check for that.
        static Display* display = XOpenDisplay (nullptr);
        return display;
    }
}

juce::Colour screenColourAt (int x, int y)
{
    auto* display = screenDisplay();

    if (display == nullptr)
        return {};

    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    // Treats the pixel as 24-bit RGB with red in bits 16 to 23, and gives an opaque colour.
    return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff));
}

std::vector<std::uint32_t> screenPixels (juce::Rectangle<int> area)
{
    auto* display = screenDisplay();

    if (display == nullptr || area.isEmpty())
        return {};

    auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                             (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels;
    pixels.reserve ((size_t) (area.getWidth() * area.getHeight()));

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            pixels.push_back ((std::uint32_t) (XGetPixel (image, x, y) & 0xffffff));

    XDestroyImage (image);
    return pixels;
}

ScreenCover::ScreenCover (juce::Rectangle<int> area, juce::Colour colour)
{
    auto* display = screenDisplay();

    if (display == nullptr || area.isEmpty())
        return;

    XSetWindowAttributes attributes {};
    // Override-redirect keeps a window manager from moving or decorating the window. It is created
    // unmapped and only appears after setShown (true).
    attributes.override_redirect = True;
    attributes.background_pixel = (unsigned long) (colour.getARGB() & 0xffffff);

    window = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
                            (unsigned) area.getWidth(), (unsigned) area.getHeight(), 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    // XSync waits until the server has handled the request, so the screen is up to date when a
    // test reads it next.
    XSync (display, False);
}

ScreenCover::~ScreenCover()
{
    if (window != 0)
    {
        XDestroyWindow (screenDisplay(), window);
        XSync (screenDisplay(), False);
    }
}

void ScreenCover::setShown (bool shown)
{
    if (window == 0)
        return;

    if (shown)
        XMapRaised (screenDisplay(), window);
    else
        XUnmapWindow (screenDisplay(), window);

    XSync (screenDisplay(), False);
}

// Compares red, green and blue separately, each within tolerance, and ignores alpha.
bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance
        && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

bool waitForScreenColour (int x, int y, juce::Colour colour, int timeoutMs)
{
    // Polls the real screen until the pixel comes within the default tolerance, or the timeout
    // passes.
    return runUntil ([&] { return closeTo (screenColourAt (x, y), colour); }, timeoutMs);
}

juce::File testFontFile()
{
    return juce::File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

} // namespace webtest
