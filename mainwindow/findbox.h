// The find box of the main window as Find Next and Find Previous see it: its text and its three
// search options. The box itself belongs to a higher layer, which installs it.
#pragma once

#include <QString>

class FindBox {
public:
    virtual ~FindBox() = default;
    virtual QString Text() const = 0;
    virtual bool IsCaseSensitive() const = 0;
    virtual bool IsWholeWordsOnly() const = 0;
    virtual bool IsIncludeComments() const = 0;
    // Gives the box the keyboard focus.
    virtual void FocusBox() = 0;
};
