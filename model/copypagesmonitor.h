// The tab's watch over a background page copy (a thumbnail drag copying pages into the page
// clipboard file). The document model only asks whether the copy was cancelled.
#pragma once

#include <functional>

class CopyPagesMonitor {
public:
    // True when a background page copy is being watched and was cancelled. False when nothing
    // is installed.
    static bool IsCanceled();
    // Installed by the tab that runs background copies; an empty function removes it.
    static void SetCanceledQuery(std::function<bool()> query);
};
