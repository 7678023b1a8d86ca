// window.__JUCE__ in a real WebKitGTK page: initialisation data, events both ways and
// evaluateJavascript.

#include "WebViewTestSupport.h"

using namespace webtest;
using Options = WebBrowserComponent::Options;

namespace
{
    // Wraps a new DynamicObject in a var, which holds the object by reference count. The
    // properties are set in the order given.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* o = new juce::DynamicObject();

        for (auto& p : properties)
            o->setProperty (p.first, p.second);

        return juce::var (o);
    }

    juce::var array (std::initializer_list<juce::var> items)
    {
        // The Array converts to a var holding a JSON array.
        return juce::Array<juce::var> (items);
    }

    // Keeping the page loaded while hidden lets a test hide and show the browser without losing
    // the page's state; the test at WithoutKeepPageLoadedHidingUnloadsAndShowingReloads uses plain
    // options to see the opposite.
    Options bridgeOptions (const TestSite& site)
    {
        return Options().withNativeIntegrationEnabled()
                        .withKeepPageLoadedWhenBrowserIsHidden()
                        .withResourceProvider (site.provider());
    }

    // Runs script in the page and waits until the page has emitted "done".
    struct PageDriver
    {
        bool done = false;
        // The listener captures this, so the driver must outlive the browser; in each test it is
        // declared before the browser and so is destroyed after it.
        Options add (Options o)   { return o.withEventListener ("done", [this] (juce::var) { done = true; }); }
    };
}

TEST (NativeIntegration, InitialisationDataArrivesIntactAndFrozen)
{
    // The data covers every JSON type, including escapes and non-ASCII text. 9007199254740991 is
    // 2^53 - 1, the largest integer a JavaScript number holds exactly.
    const auto boot = object ({
        { "params", array ({ object ({ { "id", "drive" }, { "value", 6.5 } }), object ({ { "id", "eq_in" }, { "value", 1 } }) }) },
        { "nested", object ({ { "deep", array ({ 1, "two", 3.25, array ({}), object ({}) }) } }) },
        { "unicode", juce::String::fromUTF8 ("é 音 \xf0\x9f\x8e\x9b \"quoted\" back\\slash\nline\ttab") },
        { "integer", 42 },
        { "negative", -17 },
        { "big", (juce::int64) 9007199254740991LL },
        { "fraction", 0.1 },
        { "tiny", 1.0e-7 },
        { "huge", 1.5e300 },
        { "flag", true },
        { "off", false },
        { "nothing", juce::var() },
        { "empty", "" } });

    TestSite site;
    // A key given twice does not overwrite: both values are kept in an array in the order they
    // were added, so "vantro500" becomes [boot, "second"].
    TestBrowser browser (bridgeOptions (site)
                             .withInitialisationData ("vantro500", boot)
                             .withInitialisationData ("other", 7)
                             .withInitialisationData ("vantro500", "second"));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "bridge.html"));

    // Read as the page sees it (its own JSON text, so key order counts too).
    const auto expected = object ({ { "vantro500", array ({ boot, "second" }) }, { "other", array ({ 7 }) } });
    const auto seen = evaluateValue (browser, "JSON.stringify(window.__JUCE__.initialisationData)").toString();
    // Both sides go through parse and json(), so the comparison covers key order and value types,
    // not text layout.
    EXPECT_EQ (json (juce::JSON::parse (seen)), json (expected));
    EXPECT_EQ (evaluateValue (browser, "window.__JUCE__.initialisationData['vantro500'][0].unicode").toString(),
               boot["unicode"].toString());
    // The 64-bit value must reach the page as a number, not as a string.
    EXPECT_EQ (evaluateValue (browser, "typeof window.__JUCE__.initialisationData.vantro500[0].big").toString(), "number");

    // Neither the object nor anything in it can be replaced or changed by the page.
    const auto frozen = evaluateValue (browser, R"JS((() => {
        'use strict';
        const j = window.__JUCE__, results = [];
        try { window.__JUCE__ = null; } catch (e) {}
        try { j.backend.emitEvent = null; } catch (e) {}
        try { j.initialisationData.vantro500[0].nested.deep.push(9); } catch (e) {}
        results.push(window.__JUCE__ === j, typeof j.backend.emitEvent === 'function',
                     j.initialisationData.vantro500[0].nested.deep.length === 5,
                     Object.isFrozen(j), Object.isFrozen(j.backend), Object.isFrozen(j.initialisationData));
        return results;
    })())JS");
    // The six flags: the global could not be replaced, emitEvent could not be replaced, the nested
    // array did not grow, and the three objects report themselves frozen.
    EXPECT_EQ (json (frozen), "[true, true, true, true, true, true]");
}

TEST (NativeIntegration, WithoutNativeIntegrationThePageHasNoBridge)
{
    TestSite site;
    // Initialisation data is given here, yet without native integration none of it must reach the
    // page.
    TestBrowser browser (Options().withResourceProvider (site.provider()).withInitialisationData ("k", 1));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "bridge.html"));

    EXPECT_EQ (evaluateValue (browser, "typeof window.__JUCE__").toString(), "undefined");
}

TEST (NativeIntegration, PageEventsReachTheirListenersInOrderWithEveryJsonType)
{
    juce::StringArray log;
    TestSite site;
    PageDriver driver;

    // Two listeners share "typed". Each event reaches A and then B, in the order the listeners
    // were added.
    TestBrowser browser (driver.add (bridgeOptions (site)
        .withEventListener ("typed", [&] (juce::var v) { log.add ("A " + json (v)); })
        .withEventListener ("other", [&] (juce::var v) { log.add ("other " + json (v)); })
        .withEventListener ("typed", [&] (juce::var v) { log.add ("B " + json (v)); })));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "bridge.html"));

    browser.evaluateJavascript (juce::String::fromUTF8 (R"JS(
        const b = window.__JUCE__.backend;
        b.emitEvent('typed', null);
        b.emitEvent('nobody', 'is listening');
        b.emitEvent('typed', true);
        b.emitEvent('typed', 0);
        b.emitEvent('other', 'x');
        b.emitEvent('typed', -2.5);
        b.emitEvent('Typed', 'wrong case');
        b.emitEvent('typed', 'é 音 🎛 "q"');
        b.emitEvent('typed', [1, 'a', null, [2, false]]);
        b.emitEvent('typed', { id: 'drive', value: 6, nested: { ok: true } });
        b.emitEvent('typed', 12345678901234);
        b.emitEvent('typed');
        b.emitEvent('done', 0);
    )JS"));
    ASSERT_TRUE (runUntil ([&] { return driver.done; }));

    // 'nobody' and 'Typed' do not appear, so names with no listener are dropped and names match
    // case-sensitively. The final emitEvent('typed') with no value arrives as null.
    const juce::StringArray expected {
        "A null", "B null", "A true", "B true", "A 0", "B 0", "other \"x\"", "A -2.5", "B -2.5",
        "A " + json (juce::String::fromUTF8 ("é 音 \xf0\x9f\x8e\x9b \"q\"")), "B " + json (juce::String::fromUTF8 ("é 音 \xf0\x9f\x8e\x9b \"q\"")),
        "A [1, \"a\", null, [2, false]]", "B [1, \"a\", null, [2, false]]",
        "A {\"id\": \"drive\", \"value\": 6, \"nested\": {\"ok\": true}}", "B {\"id\": \"drive\", \"value\": 6, \"nested\": {\"ok\": true}}",
        "A 12345678901234", "B 12345678901234",
        "A null", "B null" };

    EXPECT_EQ (log.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

// 10 000 events in one go: all arrive, in order, and the message thread stays responsive
// (other messages are handled in between, not after the whole burst).
TEST (NativeIntegration, ABurstOfTenThousandEventsArrivesCompleteAndInOrder)
{
    constexpr int count = 10000;
    int received = 0, outOfOrder = 0, receivedWhenOtherMessageRan = -1;
    TestSite site;
    PageDriver driver;

    TestBrowser browser (driver.add (bridgeOptions (site).withEventListener ("burst", [&] (juce::var v)
    {
        // The page emits the loop index, so any value that differs from the running count marks an
        // event out of order.
        if ((int) v != received)
            ++outOfOrder;

        // At the first event, another message is queued. The count seen when it runs shows how
        // many events were delivered before the message thread handled anything else.
        if (received++ == 0)
            juce::MessageManager::callAsync ([&] { receivedWhenOtherMessageRan = received; });
    })));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "bridge.html"));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    browser.evaluateJavascript ("for (let i = 0; i < 10000; i++) window.__JUCE__.backend.emitEvent('burst', i);"
                                "window.__JUCE__.backend.emitEvent('done', 0);");
    ASSERT_TRUE (runUntil ([&] { return driver.done; }));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (received, count);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_GE (receivedWhenOtherMessageRan, 1);
    // At most 128 events, two slices of 64, may arrive before the queued message runs.
    EXPECT_LE (receivedWhenOtherMessageRan, 2 * 64);   // within a round of the event loop
    std::cout << "[ figures  ] 10000 page events delivered in " << juce::roundToInt (elapsed) << " ms\n";
}

TEST (NativeIntegration, NativeEventsReachEveryPageListenerInOrderOnlyWhileVisible)
{
    TestSite site;
    TestBrowser browser (bridgeOptions (site));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "bridge.html"));

    browser.emitEventIfBrowserIsVisible ("ping", object ({ { "n", 1 } }));
    browser.emitEventIfBrowserIsVisible ("ping", "two");
    browser.emitEventIfBrowserIsVisible ("pong", array ({ 3 }));
    browser.emitEventIfBrowserIsVisible ("nobodyListens", 0);
    browser.emitEventIfBrowserIsVisible ("ping", 4.5);
    browser.emitEventIfBrowserIsVisible ("ping", juce::var());

    // As the expected log shows, the page logs each "ping" twice, once for each of its listeners
    // "a" and "b". It logs "pong" once, and "nobodyListens" not at all.
    EXPECT_EQ (json (evaluateValue (browser, "window.log")),
               R"([["a", {"n": 1}], ["b", {"n": 1}], ["a", "two"], ["b", "two"], ["pong", [3]], )"
               R"(["a", 4.5], ["b", 4.5], ["a", null], ["b", null]])");

    evaluateValue (browser, "window.log = []; window.stillTheSamePage = true");

    browser.setVisible (false);
    // This event is dropped, because the browser is hidden when it is emitted.
    browser.emitEventIfBrowserIsVisible ("ping", "while hidden");
    browser.setVisible (true);
    browser.emitEventIfBrowserIsVisible ("ping", "shown again");

    EXPECT_EQ (json (evaluateValue (browser, "window.log")), R"([["a", "shown again"], ["b", "shown again"]])");
    // The marker set before hiding survives, so hiding kept the same page loaded instead of
    // reloading it.
    EXPECT_TRUE ((bool) evaluateValue (browser, "window.stillTheSamePage === true"));
}

TEST (NativeIntegration, WithoutKeepPageLoadedHidingUnloadsAndShowingReloads)
{
    TestSite site;
    TestBrowser browser (Options().withNativeIntegrationEnabled().withResourceProvider (site.provider()));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "bridge.html"));
    evaluateValue (browser, "window.marker = 1");

    browser.setVisible (false);
    // Without the keep-page-loaded option, hiding replaces the page with about:blank.
    ASSERT_TRUE (runUntil ([&] { return evaluateValue (browser, "location.href").toString() == "about:blank"; }));

    const auto loadsBefore = browser.loaded.size();
    browser.setVisible (true);
    ASSERT_TRUE (runUntil ([&] { return browser.loaded.size() > loadsBefore; }));

    EXPECT_EQ (browser.loaded.strings.getLast(), WebBrowserComponent::getResourceProviderRoot() + "bridge.html");
    // A marker from the first load is gone, so showing really reloaded the page rather than
    // restoring it.
    EXPECT_EQ (evaluateValue (browser, "typeof window.marker").toString(), "undefined");
}

TEST (NativeIntegration, EvaluateJavascriptReturnsValuesAndErrors)
{
    using Type = WebBrowserComponent::EvaluationResult::Error::Type;

    TestSite site;
    TestBrowser browser (bridgeOptions (site));
    showOnDesktop (browser);
    ASSERT_TRUE (loadPage (browser, "bridge.html"));

    const std::pair<const char*, const char*> values[] = {
        { "1 + 2", "3" },
        { "'é' + '\xf0\x9f\x8e\x9b'", "\"\\u00e9\\ud83c\\udf9b\"" },
        { "({ a: [1, { b: null }], c: 'd' })", R"({"a": [1, {"b": null}], "c": "d"})" },
        { "[true, false, 0.5]", "[true, false, 0.5]" },
        { "null", "null" },
        { "undefined", "null" },
    };

    for (auto& [script, expected] : values)
    {
        const auto r = evaluate (browser, juce::String::fromUTF8 (script));
        ASSERT_TRUE (r.has_value()) << script;
        ASSERT_NE (r->getResult(), nullptr) << script;
        EXPECT_EQ (r->getError(), nullptr) << script;
        EXPECT_EQ (json (*r->getResult()), expected) << script;
    }

    // A thrown error and a syntax error both count as exceptions. A promise and a function cannot
    // be turned into JSON and are reported as unsupported return types.
    const std::pair<const char*, Type> errors[] = {
        { "throw new Error('boom')", Type::javascriptException },
        { "syntax error (", Type::javascriptException },
        { "Promise.resolve(1)", Type::unsupportedReturnType },
        { "(() => 1)", Type::unsupportedReturnType },
    };

    for (auto& [script, type] : errors)
    {
        const auto r = evaluate (browser, script);
        ASSERT_TRUE (r.has_value()) << script;
        EXPECT_EQ (r->getResult(), nullptr) << script;
        ASSERT_NE (r->getError(), nullptr) << script;
        EXPECT_EQ (r->getError()->type, type) << script;
    }

    // The message text of the thrown error is passed through.
    EXPECT_TRUE (evaluate (browser, "throw new Error('boom')")->getError()->message.contains ("boom"));
}

// A listener may close the editor, and with it the browser, in the middle of a stream of
// events: nothing more is delivered and nothing is touched afterwards.
TEST (NativeIntegration, AListenerMayDestroyTheComponentMidStream)
{
    int received = 0;
    bool evaluationAnswered = false;
    TestSite site;
    std::unique_ptr<TestBrowser> browser;

    // The listener resets the browser while it is handling the tenth event, in the middle of
    // delivering the burst.
    browser = std::make_unique<TestBrowser> (bridgeOptions (site).withEventListener ("burst", [&] (juce::var)
    {
        if (++received == 10)
            browser.reset();
    }));
    showOnDesktop (*browser);
    ASSERT_TRUE (loadPage (*browser, "bridge.html"));

    browser->evaluateJavascript ("for (let i = 0; i < 1000; i++) window.__JUCE__.backend.emitEvent('burst', i);");
    // The promise never settles, so no answer can arrive before destruction; the callback must not
    // run after it either.
    browser->evaluateJavascript ("new Promise(() => {})", [&] (WebBrowserComponent::EvaluationResult) { evaluationAnswered = true; });
    ASSERT_TRUE (runUntil ([&] { return browser == nullptr; }));

    bool drained = false;
    // This marker runs after anything already queued, so events or answers left over from the
    // destroyed browser would have shown up by then.
    juce::MessageManager::callAsync ([&] { drained = true; });
    ASSERT_TRUE (runUntil ([&] { return drained; }));

    EXPECT_EQ (received, 10);
    EXPECT_FALSE (evaluationAnswered);
}
