// A reader's way to the installed-font list, for the layers that only pass the list on.
#pragma once

#include <QList>

#include <cstddef>

struct sys_font_list_t;
class InstalledFontCatalogue;

// Either a list that is complete as given (tests, tools), or a window's catalogue, whose list Get()
// waits for while the scan fills it. A null handle has no list.
class FontListHandle {
public:
    FontListHandle() = default;
    FontListHandle(std::nullptr_t) {}
    FontListHandle(QList<sys_font_list_t>* list) : list_(list) {}
    FontListHandle(InstalledFontCatalogue* catalogue) : catalogue_(catalogue) {}

    // The list, complete (see InstalledFontCatalogue::Fonts); nullptr for a null handle.
    QList<sys_font_list_t>* Get() const;
    // The list when it can be read without waiting, else nullptr.
    QList<sys_font_list_t>* IfReady() const;
    bool IsNull() const { return !catalogue_ && !list_; }

private:
    QList<sys_font_list_t>* list_ = nullptr;
    InstalledFontCatalogue* catalogue_ = nullptr;
};
