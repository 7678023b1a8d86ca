#pragma once

namespace juce { class AudioProcessorEditor; }
class Vantro500Processor;

// The editor for one processor, made by the web editor when the build includes it
// (VANTRO500_HAS_WEB_EDITOR). The engine knows it only through this declaration, so it
// includes nothing of the editor or the web view.
juce::AudioProcessorEditor* createVantro500Editor (Vantro500Processor& processor);
