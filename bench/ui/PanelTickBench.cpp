// The panel's tick on the host's message thread, with the page at rest: nothing moved, a
// silent meter, no learn. Thirty of these run every second while an editor is open, so
// ns per tick times 3e-5 is the tick's share of one core in %. Prints its figures.

#include "ui/PanelTick.h"

#include <benchmark/benchmark.h>

namespace
{
struct TickAtRest
{
    TickAtRest()
    {
        processor.prepareToPlay (48000.0, 512);

        // A first tick records what is sent; the measured ticks then find nothing new.
        osk::ui::runPanelTick (processor, lastValues, lastMeterJson, lastStatusJson, [] (auto&, auto&) {});
    }

    Vantro500Processor processor;
    juce::Array<float> lastValues;
    juce::String lastMeterJson, lastStatusJson;
};

void tickAtRest (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    TickAtRest rig;
    int pushes = 0;

    for (auto _ : state)
        osk::ui::runPanelTick (rig.processor, rig.lastValues, rig.lastMeterJson, rig.lastStatusJson,
                               [&pushes] (auto&, auto&) { ++pushes; });

    state.counters["pushes"] = (double) pushes;
}
} // namespace

BENCHMARK (tickAtRest)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
