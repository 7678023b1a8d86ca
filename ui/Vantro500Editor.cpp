#include "Vantro500Editor.h"

#include "webview/XErrorShield.h"

Vantro500Editor::Vantro500Editor (Vantro500Processor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner),
      webPanel (owner)
{
    // From the first editor on, an X error of the plug-in's connections never reaches the
    // host's handler: the host sends the editor's window focus messages as soon as it has
    // one, and the framework answers them with requests about windows that can be going.
    osk::web::XErrorShield::install();

    addAndMakeVisible (webPanel);

    // Any proportion between the limits, held by the editor's default constrainer, for the
    // host and for the corner resizer alike.
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (initialWidth, initialHeight);

    // Watched once the limits are set: the framework makes a new resizer for each change
    // of limits or constrainer.
    resizerWatch.watch (resizableCorner.get());
}

Vantro500Editor::~Vantro500Editor() = default;

void Vantro500Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundArgb));
}

void Vantro500Editor::resized()
{
    webPanel.setBounds (getLocalBounds());
}
