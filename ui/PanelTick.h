#pragma once

#include "engine/Vantro500Processor.h"

#include <functional>

namespace osk::ui
{

// Where a tick's pushes go: the panel's web view, or a test's recorder.
using PageEventSink = std::function<void (const juce::Identifier& eventId, const juce::var& payload)>;

// The panel's tick period, in milliseconds.
inline constexpr int panelTickIntervalMs = 33;

// A normalised value counts as moved only when it differs from the last reading by more.
inline constexpr float parameterChangeThreshold = 0.000001f;

// One tick: "params" with the parameters that moved since lastValues (then lastValues
// holds this tick's readings), "meter" when its one-line JSON differs from lastMeterJson,
// "status" when its one-line JSON differs from lastStatusJson, in that order; each text
// then holds what was pushed. A page does nothing with a meter equal to the last, and
// a silent host's unchanged meter costs the page most of what an open editor costs at
// rest. Whoever owns the texts empties lastMeterJson where the page may not have the
// last meter (a fresh page, one shown again), so that the next tick sends it.
void runPanelTick (Vantro500Processor& processor, juce::Array<float>& lastValues,
                   juce::String& lastMeterJson, juce::String& lastStatusJson, const PageEventSink& emit);

// A linear level on the meter's scale: 0 at -40 dBFS and below, 1 at 0 dBFS, at most 1.3.
float levelToMeterPosition (float level) noexcept;

// {"midiLearn": the learn target, "midiMap": [{"cc", "id"}...] in ascending CC order}.
juce::var buildStatusObject (const MidiLearnMap& table);

} // namespace osk::ui
