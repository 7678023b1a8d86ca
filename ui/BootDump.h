#pragma once

#include <juce_core/juce_core.h>

namespace osk::ui
{

// The environment variable naming the file that receives the boot data.
inline constexpr const char* bootDumpVariable = "VANTRO500_DUMP_WEB_BOOT";

// When the variable names a file, replaces that file whole with
//     window.VANTRO500_DEMO_BOOT = <boot as multi-line JSON>;
// in UTF-8 with CR LF line ends and no byte-order mark. Unset or empty: nothing is touched.
// A file that cannot be written is left as it was; no folder is created and nothing is
// reported.
void writeBootDumpIfAsked (const juce::var& boot);

} // namespace osk::ui
