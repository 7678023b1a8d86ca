#include "CornerResizerWatch.h"

#include "Vantro500WebPanel.h"

namespace osk::ui
{

CornerResizerWatch::CornerResizerWatch (Vantro500WebPanel& p) : panel (p) {}

CornerResizerWatch::~CornerResizerWatch()
{
    watch (nullptr);
}

void CornerResizerWatch::watch (juce::Component* newResizer)
{
    if (resizer != nullptr)
        resizer->removeComponentListener (this);

    resizer = newResizer;

    if (resizer != nullptr)
        resizer->addComponentListener (this);

    update();
}

void CornerResizerWatch::componentBeingDeleted (juce::Component&)
{
    watch (nullptr);
}

void CornerResizerWatch::update()
{
    if (resizer == nullptr || ! resizer->isVisible())
    {
        panel.setAreaLeftUncovered ({});
        return;
    }

    // The resizer is the panel's sibling; its bounds are in their parent's coordinates.
    panel.setAreaLeftUncovered (panel.getLocalArea (resizer->getParentComponent(), resizer->getBounds()));
}

} // namespace osk::ui
