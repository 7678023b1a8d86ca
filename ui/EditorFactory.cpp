/*
 * Hands the engine's factory a freshly allocated Vantro500Editor for the processor.
 */
#include "Vantro500Editor.h"
#include "engine/EditorFactory.h"

juce::AudioProcessorEditor* createVantro500Editor (Vantro500Processor& processor)
{
    return new Vantro500Editor (processor);
}
