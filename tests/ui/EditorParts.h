#pragma once

// Finding the parts of an open editor by their types, as a test or a benchmark sees them.

#include "ui/Vantro500WebPanel.h"
#include "webview/WebBrowserComponent.h"

namespace uitest
{

// parent's first child of the given type, or nullptr.
template <typename Type>
Type* childOfType (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<Type*> (child))
            return found;

    return nullptr;
}

// The web view that the editor's panel shows now (the panel may replace it), or nullptr.
inline osk::web::WebBrowserComponent* webViewOf (juce::Component& editor)
{
    auto* panel = childOfType<osk::ui::Vantro500WebPanel> (editor);
    return panel != nullptr ? childOfType<osk::web::WebBrowserComponent> (*panel) : nullptr;
}

} // namespace uitest
