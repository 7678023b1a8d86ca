#include "BootDump.h"

namespace osk::ui
{

void writeBootDumpIfAsked (const juce::var& boot)
{
    const auto targetPath = juce::SystemStats::getEnvironmentVariable (bootDumpVariable, {});

    if (targetPath.isEmpty())
        return;

    const juce::File target (targetPath);
    const auto text = "window.VANTRO500_DEMO_BOOT = " + juce::JSON::toString (boot, false) + ";\n";

    // Written beside the target and then moved over it, so a reader never sees half a file
    // and a longer earlier text leaves nothing behind.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (stream.openedOk())
            stream.writeText (text, false, false, "\r\n");
    }

    // A folder that does not exist gives no temporary file, and so nothing to move.
    if (temporary.getFile().existsAsFile())
        (void) temporary.overwriteTargetFileWithTemporary();
}

} // namespace osk::ui
