// Takes pictures of the side panels on a real document, in the light or the dark theme, for a
// person to look at; run under a real X server such as xvfb-run:
//   panels_screenshot FILE OUTDIR [dark]
#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include "engine/api/fpdfview.h"
#include "panels/documentpanels.h"
#include "panels/searchformtab.h"
#include "panels/searchlineedit.h"
#include "panels/signatureformtab.h"
#include "tabs/qtabpage.h"
#include "tests/panels/screenshottheme.h"
#include "pageview/docpage.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const bool dark = argc > 3 && QByteArray(argv[3]) == "dark";
    ApplyScreenshotTheme(app, dark);
    InstallDocPageFactory();
    FPDF_InitLibrary();
    QTabPage tab(nullptr, false, false, 96);
    tab.resize(1200, 800);
    if (tab.OpenFile(QString::fromLocal8Bit(argv[1]), QString()) != 0)
        return 1;
    tab.ApplyInitialView(0, 1, 0, true, 0);
    auto* panels = new DocumentPanels(&tab, true);
    tab.show();
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (int i = 0; i < panels->PanelTabs()->count(); ++i) {
        panels->PanelTabs()->setCurrentIndex(i);
        QWidget* panel = panels->PanelTabs()->widget(i);
        if (panel == panels->Search()) {
            panels->Search()->LineEdit()->setText(QStringLiteral("the"));
            emit panels->Search()->LineEdit()->returnPressed();
        } else if (panel == panels->Signatures()) {
            panels->Signatures()->Tree()->expandAll();
        }
        for (int k = 0; k < 10; ++k)
            QApplication::processEvents();
        tab.grab().save(QStringLiteral("%1/panel-%2-%3.png").arg(out).arg(i).arg(theme));
    }
    return 0;
}
