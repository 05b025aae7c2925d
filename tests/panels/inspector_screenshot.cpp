// Takes pictures of the Object Inspector for a person to look at, in the light or the dark theme;
// run under a real X server such as xvfb-run:
//   inspector_screenshot OUTDIR [dark]
// Each picture shows one object of a generated page as the panel shows it, sections expanded.
#include <QApplication>
#include <QTreeWidget>

#include "panels/objectinspector.h"
#include "panels/objectinspectorform.h"
#include "shapes/pdfshapecontainer.h"
#include "tests/panels/inspectorfixture.h"
#include "tests/shapes/annotfixture.h"
#include "tests/panels/screenshottheme.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool dark = argc > 2 && QByteArray(argv[2]) == "dark";
    ApplyScreenshotTheme(app, dark);
    ObjectInspector inspector;
    inspector.ApplyThemeColors();
    inspector.ApplyTabStyle();
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QTreeWidget* tree = inspector.Form()->mainTree;
    inspector.resize(420, 1400);
    inspector.show();
    QApplication::processEvents();
    inspector.grab().save(QStringLiteral("%1/inspector-none-%2.png").arg(out, theme));

    // Real shapes of a generated page, each shown the way the tab page shows the selection.
    using namespace inspectorfixture;
    annotfixture::Doc doc(ObjectsPdf());
    if (!doc.IsOpen())
        return 1;
    inspector.SetDocument(doc.pdf, nullptr);
    inspector.SetLayers({{"Ink", 22}, {"Notes", 23}});
    const CFX_FloatRect box = doc.Page()->GetPageBBox();
    std::vector<std::unique_ptr<PDFShape>> pageShapes;
    for (int i = 0; i < doc.Page()->CountObjects(); ++i)
        pageShapes.emplace_back(CreatePageObjectShape(doc.Page()->GetObjectAt(i), &box, 0, 1.0, 0));
    const std::pair<const char*, PDFShape*> kinds[] = {
        {"text", pageShapes[0].get()},         {"path", pageShapes[1].get()},
        {"image", pageShapes[5].get()},        {"textfield", doc.Shape(TextField)},
        {"checkbox", doc.Shape(CheckBox)},     {"radio", doc.Shape(Radio)},
        {"pushbutton", doc.Shape(PushButton)}, {"listbox", doc.Shape(ListBox)},
        {"combobox", doc.Shape(ComboBox)},     {"barcode", doc.Shape(Barcode)},
        {"link", doc.Shape(Link)},             {"comment", doc.Shape(Note)},
        {"freetext", doc.Shape(FreeText)},
    };
    for (const auto& kind : kinds) {
        inspector.ShowSelection(kind.second, false, true);
        for (int i = 0; i < ObjectInspector::SectionCount; ++i)
            tree->topLevelItem(i)->setExpanded(true);
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        inspector.grab().save(QStringLiteral("%1/inspector-%2-%3.png").arg(out, QLatin1String(kind.first), theme));
    }
    inspector.ShowSelection(nullptr, false, true);
    return 0;
}
