// A page that exists only in the resource provider: modules, a font, a large binary and
// a few paths that do not exist.

#include "WebViewTestSupport.h"

using namespace webtest;

TEST (ResourceProvider, ServesAWholePageFromMemory)
{
    ASSERT_TRUE (testFontFile().existsAsFile()) << "needs the Debian package fonts-dejavu-core";

    TestSite site;
    const auto big = randomBytes (2 * 1024 * 1024 + 3, 42);
    site.add ("data/big.bin", big, "application/octet-stream");
    site.add ("fonts/test.ttf", fileBytes (testFontFile()), "font/ttf");

    juce::var report;
    TestBrowser browser (WebBrowserComponent::Options()
                             .withNativeIntegrationEnabled()
                             .withResourceProvider (site.provider())
                             .withEventListener ("report", [&] (juce::var v) { report = v; }));
    showOnDesktop (browser);

    const auto page = WebBrowserComponent::getResourceProviderRoot() + "index.html?v=1a2b";
    browser.goToURL (page);
    ASSERT_TRUE (runUntil ([&] { return report.isObject(); })) << "the page never reported";

    EXPECT_EQ (report["sibling"].toString(), "from sibling");
    EXPECT_EQ (report["text"].toString(), juce::String::fromUTF8 ("Ünïcödé ✓ 音"));   // no <meta charset>: UTF-8 from the MIME type
    EXPECT_TRUE ((bool) report["secureContext"]);
    EXPECT_TRUE ((bool) report["fontLoaded"]);
    EXPECT_EQ ((int) report["bigLength"], (int) big.size());
    EXPECT_EQ ((juce::int64) report["bigHash"], (juce::int64) fnv1a (big));

    // Paths the provider has no answer for, or throws on, are failed loads the page sees.
    EXPECT_EQ (json (report["failedScripts"]), R"(["missing.js", "throws.js"])");
    EXPECT_EQ ((int) report["missingFetch"], 404);
    EXPECT_EQ (report["missingImport"].toString(), "failed");

    // The provider gets the path after the root, with its query.
    const auto requests = site.requests();
    EXPECT_TRUE (requests.contains ("/index.html?v=1a2b")) << requests.joinIntoString (" ");
    EXPECT_TRUE (requests.contains ("/sibling.js"));
    EXPECT_TRUE (requests.contains ("/data/big.bin?x=1"));
    EXPECT_TRUE (requests.contains ("/fonts/test.ttf"));

    ASSERT_TRUE (runUntil ([&] { return browser.loaded.contains (page); }));
    EXPECT_TRUE (browser.errors.isEmpty());
}

TEST (ResourceProvider, RequestsForTheRootAndOtherHostsAreAnsweredSafely)
{
    TestSite site;
    site.add ("index.html", std::vector<std::byte> { std::byte ('o'), std::byte ('k') }, "text/plain");

    TestBrowser browser (WebBrowserComponent::Options()
                             .withNativeIntegrationEnabled()
                             .withResourceProvider (site.provider()));
    showOnDesktop (browser);

    ASSERT_TRUE (loadPage (browser, ""));
    EXPECT_EQ (evaluateValue (browser, "document.body.textContent").toString(), "ok");
    EXPECT_TRUE (site.requests().contains ("/"));

    // Another host under the same scheme never reaches the provider.
    const auto status = evaluate (browser, "fetch('juce://elsewhere/index.html').then(r => r.status, () => 'rejected')");
    ASSERT_TRUE (status.has_value());
    EXPECT_FALSE (site.requests().joinIntoString (" ").contains ("elsewhere"));
}
