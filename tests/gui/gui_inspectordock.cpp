// Pictures of the Object Inspector docked in a real tab page and of the object tree, in the light
// or the dark theme, under a private X server:
//   gui_inspectordock OUTDIR light|dark
// Each object of a generated page is selected through the controller, as the object tree does,
// and the right panel is taken with every section of the selection expanded. The program fails
// when the panel does not show the object selected or a picture cannot be written; a person
// looks at the pictures for clipped or unreadable controls.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

#include "document/editmode.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "pageview/docpage.h"
#include "panels/documentpanels.h"
#include "panels/objectinspector.h"
#include "panels/objectinspectorform.h"
#include "panels/objecttreeview.h"
#include "shapes/annotshape.h"
#include "tabs/qtabpage.h"
#include "tests/panels/inspectorfixture.h"
#include "tests/panels/screenshottheme.h"

namespace {

void Settle() {
    for (int k = 0; k < 5; ++k)
        QApplication::processEvents();
}

bool Save(QWidget* widget, const QString& path) {
    Settle();
    if (widget->grab().save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

struct Shot {
    const char* name;
    int mode;
    std::function<bool(PDFShape*)> is;
};

std::function<bool(PDFShape*)> Kind(ShapeKind kind) {
    return [kind](PDFShape* s) { return s->GetKind() == kind; };
}

std::function<bool(PDFShape*)> Annot(int type) {
    return [type](PDFShape* s) { return s->GetKind() == ShapeKindAnnotation && s->GetAnnotType() == type; };
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = QString::fromLocal8Bit(argv[2]);
    ApplyScreenshotTheme(app, theme == QLatin1String("dark"));
    QDir().mkpath(out);
    const QString file = out + QStringLiteral("/objects-") + theme + QStringLiteral(".pdf");
    {
        QFile pdf(file);
        const QByteArray bytes = inspectorfixture::ObjectsPdf();
        if (!pdf.open(QIODevice::WriteOnly) || pdf.write(bytes) != bytes.size())
            return 1;
    }
    FPDF_InitLibrary();
    QtGlyphOutliner::Install();
    InstallDocPageFactory();

    int failures = 0;
    {
        QTabPage tab(nullptr, false, false, 96);
        tab.resize(1250, 980);
        if (tab.OpenFile(file, QString()) != 0)
            return 1;
        tab.ApplyInitialView(0, 1, 0, true, 0);
        auto* panels = new DocumentPanels(&tab, true);
        tab.show();
        Settle();
        panels->ToggleObjectInspector();
        ObjectInspector* inspector = panels->Inspector();
        QTreeWidget* sections = inspector->Form()->mainTree;
        QPDFDocument* document = tab.Document();

        const Shot shots[] = {
            {"text", EditAllObjects, Kind(ShapeKindText)},
            {"path", EditAllObjects, Kind(ShapeKindPath)},
            {"image", EditAllObjects, Kind(ShapeKindImage)},
            {"textfield", EditForms, Annot(AnnotTextField)},
            {"checkbox", EditForms, Annot(AnnotCheckBox)},
            {"radio", EditForms, Annot(AnnotRadioButton)},
            {"pushbutton", EditForms, Annot(AnnotButton)},
            {"listbox", EditForms, Annot(AnnotListBox)},
            {"combobox", EditForms, Annot(AnnotComboBox)},
            {"barcode", EditForms, Annot(AnnotBarcode)},
            {"link", EditForms, Annot(AnnotLink)},
            {"comment", EditAllObjects, Annot(AnnotText)},
            {"freetext", EditAllObjects, Annot(AnnotFreeText)},
        };
        for (const Shot& shot : shots) {
            document->SetEditMode(shot.mode);
            Settle();
            auto* page = qobject_cast<DocPage*>(document->GetPageWidget(0));
            if (!page)
                return 1;
            page->Model().EnsureObjects();
            int index = -1;
            for (int i = 0; i < page->Model().PageObjects().shapes.size() && index < 0; ++i)
                if (shot.is(page->Model().PageObjects().shapes[i]))
                    index = i;
            document->SelectItems({index}, index, 0);
            Settle();
            if (index < 0 || inspector->CurrentObject() != page->Model().PageObjects().shapes.value(index)) {
                std::fprintf(stderr, "%s: the inspector does not show the selected object\n", shot.name);
                ++failures;
                continue;
            }
            for (int i = 0; i < ObjectInspector::SectionCount; ++i)
                sections->topLevelItem(i)->setExpanded(true);
            if (QLatin1String(shot.name) == QLatin1String("path") &&
                !Save(&tab, QStringLiteral("%1/tab-%2.png").arg(out, theme)))
                ++failures;
            // A tall window shows every expanded section at once.
            tab.resize(1250, 2600);
            if (!Save(panels->RightTabs(),
                      QStringLiteral("%1/inspector-%2-%3.png").arg(out, QLatin1String(shot.name), theme)))
                ++failures;
            tab.resize(1250, 980);
        }

        // The object tree in the all-objects, forms and comments modes.
        for (int mode : {int(EditAllObjects), int(EditForms), int(EditHand)}) {
            document->SetEditMode(mode);
            panels->OpenLeftTab(4);
            panels->ObjectTree()->Reload();
            panels->ObjectTree()->ExpandAll(false);
            if (!Save(panels->PanelTabs(), QStringLiteral("%1/objecttree-mode%2-%3.png").arg(out).arg(mode).arg(theme)))
                ++failures;
        }
    }
    FPDF_DestroyLibrary();
    return failures == 0 ? 0 : 1;
}
