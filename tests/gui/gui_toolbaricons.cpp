// The icons of the toolbars a first start builds, as the window's own buttons draw them:
//   gui_toolbaricons OUTDIR
// A main window is built with no stored layout (so with "Maximum tools"), not shown. For every
// toolbar, in layout order, each tool button's icon is drawn at the toolbar's icon size, enabled
// and disabled, into OUTDIR; OUTDIR/icons.txt lists one button a line:
//   row <TAB> toolbar <TAB> item id <TAB> enabled picture <TAB> disabled picture
// The rows count from 0; a toolbar that starts a new row of the window raises the row. gui_preferences
// looks for each picture in the screenshot of the real program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>

#include "mainwindow/mainwindow.h"
#include "preferences/toolbarmodel.h"
#include "preferences/toolbarsettings.h"
#include "preferences/windowpreferences.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_toolbaricons OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    MainWindow window(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false, false, false);
    WindowPreferences* host = WindowPreferences::Install(&window);
    QFile list(out + QStringLiteral("/icons.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(list.fileName()));
        return 1;
    }
    QTextStream lines(&list);
    int row = 0, written = 0;
    bool first = true;
    for (ToolBarData* data : host->Toolbars()->Toolbars()) {
        QToolBar* toolbar = data->ToolBar();
        if (toolbar->isHidden())
            continue;
        if (!first && window.toolBarBreak(toolbar))
            ++row;
        first = false;
        const QSize size = toolbar->iconSize();
        for (ToolbarItem* item : data->Items()) {
            QAction* action = item->Action();
            auto* button = qobject_cast<QToolButton*>(action ? toolbar->widgetForAction(action) : item->Widget());
            if (!button || button->icon().isNull())
                continue;
            const QString stem = QStringLiteral("%1/%2_%3_%4").arg(out).arg(row).arg(data->Name()).arg(item->Id());
            const QString enabled = stem + QStringLiteral(".png"), disabled = stem + QStringLiteral("_disabled.png");
            if (!button->icon().pixmap(size, QIcon::Normal).save(enabled) ||
                !button->icon().pixmap(size, QIcon::Disabled).save(disabled)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(enabled));
                return 1;
            }
            lines << row << '\t' << data->Name() << '\t' << item->Id() << '\t' << enabled << '\t' << disabled << '\n';
            ++written;
        }
    }
    lines.flush();
    std::printf("%d icons in %d rows\n", written, row + 1);
    return written > 0 ? 0 : 1;
}
