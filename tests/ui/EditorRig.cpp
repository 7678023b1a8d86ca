/*
 * Drives one processor and its on-screen editor for UI tests. The constructor prepares the
 * processor, open builds the editor and shows it on the desktop, and close destroys it, as the
 * destructor also does. Scripts run in whatever web view the editor's panel holds at the moment of
 * the call: tryPage returns an empty var when there is no view or no result, while page records a
 * test failure. processAudio feeds a sine whose phase carries over between calls.
 */
#include "EditorRig.h"

#include "EditorParts.h"
#include "tests/webview/WebViewTestSupport.h"

#include <cmath>

namespace uitest
{

EditorRig::EditorRig()
{
    // 48 kHz and 512 samples match the block size processAudio uses and the sine step it computes.
    processor.prepareToPlay (48000.0, 512);
}

EditorRig::~EditorRig()
{
    close();
}

void EditorRig::open()
{
    editor.reset (processor.createEditor());
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
}

void EditorRig::close()
{
    editor.reset();
}

osk::web::WebBrowserComponent* EditorRig::browser() const
{
    return editor != nullptr ? webViewOf (*editor) : nullptr;
}

juce::var EditorRig::tryPage (const juce::String& script)
{
    auto* view = browser();

    if (view == nullptr)
        return {};

    const auto result = webtest::evaluate (*view, script);

    if (! result.has_value() || result->getResult() == nullptr)
        return {};

    return *result->getResult();
}

juce::var EditorRig::page (const juce::String& script)
{
    auto* view = browser();

    if (view == nullptr)
    {
        ADD_FAILURE() << "no web view for: " << script;
        return {};
    }

    return webtest::evaluateValue (*view, script);
}

bool EditorRig::waitForPageStarted()
{
    return waitUntil ([this]
    {
        // An empty var casts to false, so the wait keeps polling until the handle exists and the
        // splash is hidden.
        return (bool) tryPage ("!!window.VANTRO500_PAGE && document.getElementById('loading').hidden");
    });
}

juce::Point<int> EditorRig::toScreen (juce::Point<int> pagePoint) const
{
    auto* view = browser();
    return view != nullptr ? view->localPointToGlobal (pagePoint) : pagePoint;
}

juce::Point<int> EditorRig::controlOnScreen (const juce::String& id, const juce::String& where)
{
    // The id and where are spliced inside single quotes; the page returns JSON text holding x and
    // y.
    const auto point = page ("JSON.stringify(window.VANTRO500_PAGE.screenPoint('" + id + "', '" + where + "'))");
    const auto parsed = juce::JSON::parse (point.toString());
    return toScreen ({ juce::roundToInt ((double) parsed["x"]), juce::roundToInt ((double) parsed["y"]) });
}

bool EditorRig::waitUntil (const std::function<bool()>& done, int timeoutMs)
{
    return webtest::runUntil (done, timeoutMs);
}

void EditorRig::processAudio (int blocks, float peak, const juce::MidiBuffer& midi)
{
    juce::AudioBuffer<float> buffer (2, 512);

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = peak * (float) std::sin (phase);
            // Each sample advances 2π·1000/48000 ≈ 0.131 rad, so 48 samples make one cycle, a 1
            // kHz tone.
            phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 48000.0;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        // Only the first block carries the MIDI; the later blocks get an empty buffer.
        auto blockMidi = b == 0 ? midi : juce::MidiBuffer();
        processor.processBlock (buffer, blockMidi);
    }
}

float realValue (Vantro500Processor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter (id);
    // getValue is normalised to 0..1, and convertFrom0to1 maps it back into the parameter's own
    // range.
    return parameter->convertFrom0to1 (parameter->getValue());
}

} // namespace uitest
