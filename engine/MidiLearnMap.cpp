/*
 * Keeps a 128-slot table from CC number to parameter id, plus a learn mode in which the next CC
 * seen by the audio thread is bound to a chosen id. The table and learn target sit under a mutex
 * that every public method here takes, except captureControlChanges, which only touches atomics. A
 * learn runs in order: arm sets the target and flag, captureControlChanges records a CC number
 * while armed, then completeLearn binds it and disarms. The *Locked helpers expect the caller to
 * hold the lock.
 */
#include "MidiLearnMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

MidiLearnMap::MidiLearnMap()
{
    // -1 marks "no value noted"; real values are 0..127.
    for (auto& v : pendingValues)
        v.store (-1, std::memory_order_relaxed);
}

bool MidiLearnMap::assignLocked (int32_t cc, const juce::String& id)
{
    if (cc < 0 || cc >= numCcs || id.isEmpty())
        return false;

    // Returns false only when id already sat on cc and nowhere else. E.g. with cc 7 on "drive"
    // alone, assign(7, "drive") gives alreadyHere true, removed 1, so false.
    const bool alreadyHere = paramIds[(size_t) cc] == id;
    // Removing id everywhere before writing keeps each id in at most one slot.
    const auto removed = removeParameterLocked (id);
    paramIds[(size_t) cc] = id;
    // A value noted before the binding existed must not move the newly bound parameter.
    pendingValues[(size_t) cc].store (-1);
    return ! (alreadyHere && removed == 1);
}

int MidiLearnMap::removeParameterLocked (const juce::String& id)
{
    int removed = 0;

    for (auto& slot : paramIds)
    {
        if (slot == id)
        {
            slot.clear();
            ++removed;
        }
    }

    return removed;
}

void MidiLearnMap::assign (int32_t cc, const juce::String& id)
{
    const std::lock_guard<std::mutex> guard (lock);
    assignLocked (cc, id);
}

bool MidiLearnMap::removeParameter (const juce::String& id)
{
    const std::lock_guard<std::mutex> guard (lock);
    return removeParameterLocked (id) > 0;
}

void MidiLearnMap::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Pending values and learn state are left as they are.
    for (auto& slot : paramIds)
        slot.clear();
}

std::vector<MidiLearnMap::Mapping> MidiLearnMap::getMappingsLocked() const
{
    std::vector<Mapping> result;

    for (int32_t cc = 0; cc < numCcs; ++cc)
        if (paramIds[(size_t) cc].isNotEmpty())
            result.emplace_back (cc, paramIds[(size_t) cc]);

    return result;
}

std::vector<MidiLearnMap::Mapping> MidiLearnMap::getMappings() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return getMappingsLocked();
}

juce::String MidiLearnMap::getParameterForCc (int32_t cc) const
{
    // Out-of-range numbers return empty without taking the lock.
    if (cc < 0 || cc >= numCcs)
        return {};

    const std::lock_guard<std::mutex> guard (lock);
    return paramIds[(size_t) cc];
}

void MidiLearnMap::arm (const juce::String& id)
{
    const std::lock_guard<std::mutex> guard (lock);
    learnTarget = id;
    // Forgets a CC captured before this arm, so only a later control change can complete it.
    learnedCc.store (-1);
    // An empty id leaves the flag false, matching learnTarget's rule of non-empty only while
    // armed.
    learnArmed.store (id.isNotEmpty());
}

void MidiLearnMap::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    learnTarget.clear();
    learnedCc.store (-1);
    learnArmed.store (false);
}

bool MidiLearnMap::clearAll()
{
    const std::lock_guard<std::mutex> guard (lock);
    bool removed = false;

    for (auto& slot : paramIds)
    {
        removed = removed || slot.isNotEmpty();
        slot.clear();
    }

    // learnedCc is not reset; arm clears it before the next learn.
    learnArmed.store (false);
    learnTarget.clear();
    return removed;
}

juce::String MidiLearnMap::getLearnTarget() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return learnTarget;
}

MidiLearnMap::LearnStatus MidiLearnMap::getLearnStatus() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return { learnTarget, getMappingsLocked() };
}

bool MidiLearnMap::completeLearn()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! learnArmed.load())
        return false;

    // exchange takes the captured number and clears it in one step. If none has arrived yet, the
    // learn stays armed, so this can be called again later.
    const auto cc = learnedCc.exchange (-1);
    if (cc < 0)
        return false;

    // Goes through the same checks as assign; the result tells whether the table changed.
    const auto changed = assignLocked (cc, learnTarget);
    learnArmed.store (false);
    learnTarget.clear();
    return changed;
}

void MidiLearnMap::replaceBindings (const std::vector<Mapping>& bindings)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (auto& slot : paramIds)
        slot.clear();
    learnArmed.store (false);
    learnTarget.clear();

    // Pairs are applied in order, so later pairs win: an id named twice ends on the later CC, and
    // invalid pairs are skipped.
    for (const auto& [cc, id] : bindings)
        assignLocked (cc, id);
}

void MidiLearnMap::captureControlChanges (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        // A control change needs status, number and value bytes. The status's upper nibble 0xb0
        // selects control change on any of the 16 channels.
        if (metadata.numBytes < 3)
            continue;

        const auto* bytes = metadata.data;
        if ((bytes[0] & 0xf0) != 0xb0)
            continue;

        const int cc = bytes[1];
        if (cc > 127)
            continue;

        // Relaxed stores: each slot is read on its own, and a later value simply overwrites one
        // not yet taken.
        pendingValues[(size_t) cc].store ((int32_t) bytes[2], std::memory_order_relaxed);

        // While armed, the last control change in the block decides the captured number.
        if (learnArmed.load (std::memory_order_relaxed))
            learnedCc.store (cc, std::memory_order_relaxed);
    }
}
