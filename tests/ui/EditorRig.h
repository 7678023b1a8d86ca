#pragma once

// One processor with its editor open in a window of its own, as a host shows it: the real
// helper program, WebKitGTK and the built page. The tests read the page through its test
// handle (window.VANTRO500_PAGE) and act on it with real X input.

#include "HostCallRecorder.h"
#include "engine/Vantro500Processor.h"
#include "webview/WebBrowserComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace uitest
{

class EditorRig
{
public:
    EditorRig();
    ~EditorRig();

    // Opens the editor on the screen (at 40, 40); closes it.
    void open();
    void close();
    bool isOpen() const noexcept { return editor != nullptr; }

    // The web view the editor's panel shows now (the panel may replace it).
    osk::web::WebBrowserComponent* browser() const;

    // Runs a script in the page and returns its value; a failure is a test failure.
    juce::var page (const juce::String& script);

    // The same, nothing when the page cannot answer (not loaded yet, no handle).
    juce::var tryPage (const juce::String& script);

    // Waits until the page's module has run and its splash is gone.
    bool waitForPageStarted();

    // A point of the page (CSS pixels of the web view) on the screen.
    juce::Point<int> toScreen (juce::Point<int> pagePoint) const;

    // Where the handle says a control (or its printed value) is, on the screen.
    juce::Point<int> controlOnScreen (const juce::String& id, const juce::String& where = "front");

    // Runs the message loop until done() holds (a failure guard, not a timing test).
    static bool waitUntil (const std::function<bool()>& done, int timeoutMs = 60000);

    // Processes blocks of a stereo sine of the given peak, with MIDI in the first block.
    void processAudio (int blocks, float peak, const juce::MidiBuffer& midi = {});

    Vantro500Processor processor;
    HostCallRecorder host { processor };
    std::unique_ptr<juce::AudioProcessorEditor> editor;

private:
    double phase = 0.0;
};

// The parameter's value in its own unit.
float realValue (Vantro500Processor& processor, const juce::String& id);

} // namespace uitest
