// The banners above a tab page's pages. The board is made by the window (installed on QTabPage at
// start-up); the tab page only asks for banners by their message type.
#pragma once

class QWidget;

class BannerBoard {
public:
    virtual ~BannerBoard() = default;
    // The board's widget, owned by the tab page through the Qt parent.
    virtual QWidget* Widget() = 0;
    // Shows the banner of that message type, or queues it when the board is full.
    virtual void ShowBanner(int type) = 0;
};
