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
// holds this tick's readings), "meter" always, "status" when its one-line JSON differs
// from lastStatusJson (which then holds the new text), in that order.
void runPanelTick (Vantro500Processor& processor, juce::Array<float>& lastValues,
                   juce::String& lastStatusJson, const PageEventSink& emit);

// A linear level on the meter's scale: 0 at -40 dBFS and below, 1 at 0 dBFS, at most 1.3.
float levelToMeterPosition (float level) noexcept;

// {"midiLearn": the learn target, "midiMap": [{"cc", "id"}...] in ascending CC order}.
juce::var buildStatusObject (const MidiLearnMap& table);

} // namespace osk::ui
