/*
 * Decides whether a parameter's first value from an opened page merely echoes its boot value.
 */
#include "BootEchoes.h"
#include "PanelTick.h"

#include <cmath>

namespace osk::ui
{

void BootEchoes::expect (const juce::Array<float>& bootValues)
{
    values = bootValues;
    awaited.assign ((size_t) bootValues.size(), true);
}

bool BootEchoes::isStale (int index, float requested, float current)
{
    if (index < 0 || (size_t) index >= awaited.size() || ! awaited[(size_t) index])
        return false;

    // Cleared before the comparison, so a parameter's later values, even ones equal to its boot
    // value, always count.
    awaited[(size_t) index] = false;
    const auto booted = values.getUnchecked (index);
    const bool handsBackTheBootValue = std::abs (requested - booted) <= echoTolerance;
    const bool hostMovedIt = std::abs (current - booted) > parameterChangeThreshold;
    return handsBackTheBootValue && hostMovedIt;
}

} // namespace osk::ui
