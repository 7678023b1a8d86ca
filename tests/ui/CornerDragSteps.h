#pragma once

// The drags from the editor's corner that the resizer tests make, wherever the editor
// lives (the standalone window, a host's window): from the opening size out, to each
// limit, and back. Each step moves the pointer by (dx, dy) from the corner; the editor
// must end at width by height.
struct CornerDragStep
{
    int dx, dy, width, height;
    const char* what;
};

inline constexpr CornerDragStep cornerDragSteps[] = {
    { 100, 100, 740, 980,      "grown" },
    { 4000, 4000, 2400, 3400,  "held to the largest size (the pointer stops at the screen's edge)" },
    { -4000, -4000, 520, 680,  "held to the smallest size" },
    { 120, 200, 640, 880,      "back at the opening size" },
};
