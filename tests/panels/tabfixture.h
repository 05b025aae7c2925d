// A tab page with its side panels over a file, shown offscreen, as the panels' tests open it.
#pragma once

#include <QApplication>
#include <QtTest>

#include "panels/documentpanels.h"
#include "tabs/qtabpage.h"

// Replaces `tab` with a new tab page over `path`, its panels attached beside the page view, and
// shows it; null when the file did not open or the tab was not shown.
inline DocumentPanels* OpenTabWithPanels(QTabPage*& tab, const QString& path) {
    delete tab;
    tab = new QTabPage(nullptr, false, false, 72);
    tab->resize(900, 700);
    if (tab->OpenFile(path, QString()) != 0)
        return nullptr;
    tab->ApplyInitialView(0, 1, 0, true, 0);
    auto* panels = new DocumentPanels(tab, true);
    tab->show();
    if (!QTest::qWaitForWindowExposed(tab))
        return nullptr;
    QApplication::processEvents();
    return panels;
}
