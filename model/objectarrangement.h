// The families of operations on a page's selected objects that the window, the document and the
// page view all name: one enum each, so that no layer numbers them its own way.
#pragma once

// Where the selected object moves in the page's paint order.
enum class PaintOrder {
    BringForward,  // one step towards the viewer
    BringToFront,  // painted last
    SendBackward,  // one step away from the viewer
    SendToBack,    // painted first
};

// Which edge or centre the selected objects are aligned on: the active object's when several are
// selected, else the page's.
enum class Alignment {
    Left,
    Right,
    Top,
    Bottom,
    CenterHorizontal,
    CenterVertical,
};
