// Takes pictures of the object tree and of the icon placement dialog for a person to look at, in
// the light or the dark theme; run under a real X server such as xvfb-run:
//   objecttree_screenshot OUTDIR [dark]
#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "document/editmode.h"
#include "panels/objecttreeview.h"
#include "scripting/dlgiconplacement.h"
#include "tests/pageview/pageobjectfixture.h"
#include "tests/panels/screenshottheme.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool dark = argc > 2 && QByteArray(argv[2]) == "dark";
    ApplyScreenshotTheme(app, dark);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QTemporaryDir dir;
    const QString file = dir.filePath("objects.pdf");
    if (!StartObjectTests(file))
        return 1;
    for (int mode : {int(EditAllObjects), int(EditHand)}) {
        ObjectView view;
        view.Open(file, mode);
        view.doc->SetEditMode(mode);
        ObjectTreeView tree;
        tree.resize(380, 500);
        view.doc->LoadObjectTree(&tree);
        tree.ExpandAll(false);
        tree.show();
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        tree.grab().save(QStringLiteral("%1/objecttree-mode%2-%3.png").arg(out).arg(mode).arg(theme));
    }
    DlgIconPlacement dialog;
    dialog.show();
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
    dialog.grab().save(QStringLiteral("%1/iconplacement-%2.png").arg(out, theme));
    FPDF_DestroyLibrary();
    return 0;
}
