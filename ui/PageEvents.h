#pragma once

#include "BootEchoes.h"
#include "engine/Vantro500Processor.h"

namespace osk::ui
{

// What the page's three events do to the engine. Each takes the event's payload as the
// web view parsed it; a payload that is not an object, or lacks a key, reads that key as
// empty text, 0 or false. Nothing is answered: results reach the page on the panel's tick.

// The parameter whose id is the text of idValue (exact, letter case included), or nullptr.
juce::RangedAudioParameter* findParameter (Vantro500Processor& processor, const juce::var& idValue);

// "setParam" {id, value}: sets the parameter to value in its own unit, limited to its range,
// and tells the host.
void onSetParamEvent (Vantro500Processor& processor, const juce::var& payload);

// The same from a page that may still be starting: a value its start-up hands back that
// echoes stale boot data (BootEchoes) is not applied, so the host keeps its own.
void onSetParamEvent (Vantro500Processor& processor, const juce::var& payload, BootEchoes& echoes);

// "gesture" {id, begin}: begins (begin true) or ends the host's change gesture.
void onGestureEvent (Vantro500Processor& processor, const juce::var& payload);

// "midiLearn" {action, id}: "arm", "cancel", "clear" or "clearAll" on the learn table (a
// clear that removes a binding tells the host); any other action does nothing. The id is
// not looked up.
void onMidiLearnAction (Vantro500Processor& processor, const juce::var& payload);

} // namespace osk::ui
