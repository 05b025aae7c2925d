// Edit modes and drawing tools shared by the controller, the tabs and the page widgets.
#pragma once

// What a click on a page does. Modes 0 to 4 change page content and need the modify
// permission; 5 to 7 do not.
enum EditMode : int {
    EditAllObjects = 0,
    EditText = 1,
    EditVectorImages = 2,
    EditImages = 3,
    EditForms = 4,
    EditHand = 5,  // view, fill forms and comment; the mode of protected and dynamic XFA documents
    EditSelectText = 6,
    EditSnapshot = 7,
};

inline bool EditModeNeedsModify(int mode) { return mode >= EditAllObjects && mode <= EditForms; }

// The drawing or placing tool of every page; 0 is none. Values are the page view's tool numbers.
enum PageTool : int {
    PageToolNone = 0,
    PageToolMeasureFirst = 20,
    PageToolMeasureLast = 22,
    PageToolStamp = 30,
    PageToolInitials = 35,
};
