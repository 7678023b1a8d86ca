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
    {
        resizer->addComponentListener (this);

        // Inside a host's window the square is drawn again a strip at a time, as a window
        // dragged over it uncovers it: the framework draws its anti-aliased stripes one
        // level off along the edge of such a strip, so the square would differ from how it
        // was. Drawn once into an image, and copied from there, every strip matches.
        resizer->setBufferedToImage (true);
    }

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
