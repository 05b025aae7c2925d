// Takes pictures of the Object Inspector for a person to look at, in the light or the dark theme;
// run under a real X server such as xvfb-run:
//   inspector_screenshot OUTDIR [dark]
// Each picture shows the sections that one kind of object uses, all of them expanded.
#include <QApplication>
#include <QTreeWidget>

#include "app/theme/thememanager.h"
#include "panels/fieldscripts.h"
#include "panels/objectinspector.h"
#include "panels/objectinspectorform.h"

namespace {

class Field : public FieldScripts {
public:
    QString Script(int trigger) const override
    {
        if (trigger == Format)
            return QStringLiteral("AFNumber_Format(2, 0,  2, 0, \"\\u20ac\", true);");
        if (trigger == Keystroke)
            return QStringLiteral("AFNumber_Keystroke(2, 0,  2, 0, \"\\u20ac\", true);");
        return QString();
    }
    void SetScript(int, const QString&) override {}
    void RemoveScript(int) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool dark = argc > 2 && QByteArray(argv[2]) == "dark";
    ThemeManager::Initialize(dark, 0);
    if (dark) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(53, 53, 53));
        palette.setColor(QPalette::WindowText, Qt::white);
        palette.setColor(QPalette::Base, QColor(35, 35, 35));
        palette.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::Button, QColor(53, 53, 53));
        palette.setColor(QPalette::ButtonText, Qt::white);
        palette.setColor(QPalette::Light, QColor(70, 70, 70));
        app.setPalette(palette);
    }
    ObjectInspector inspector;
    inspector.ApplyThemeColors();
    inspector.ApplyTabStyle();
    Field field;
    inspector.ShowFieldScripts(&field);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    QTreeWidget* tree = inspector.Form()->mainTree;
    const struct {
        const char* name;
        QList<int> sections;
        int optionsPage;
    } kinds[] = {
        {"text", {0, 1, 3, 13}, -1},           {"path", {0, 2, 3, 4, 13}, -1},
        {"textfield", {0, 5, 6, 7, 8, 9}, 2},  {"checkbox", {5, 6, 7, 8}, 3},
        {"pushbutton", {5, 6, 7, 8}, 0},       {"listbox", {5, 6, 7, 8, 11}, 1},
        {"barcode", {5, 6, 7}, 6},             {"link", {0, 7, 8}, 4},
        {"comment", {0, 10}, -1},
    };
    inspector.resize(420, 1400);
    inspector.show();
    inspector.Form()->stackedWidget->setCurrentIndex(0);
    QApplication::processEvents();
    inspector.grab().save(QStringLiteral("%1/inspector-none-%2.png").arg(out, theme));
    inspector.Form()->stackedWidget->setCurrentIndex(1);
    for (const auto& kind : kinds) {
        for (int i = 0; i < ObjectInspector::SectionCount; ++i) {
            tree->topLevelItem(i)->setHidden(!kind.sections.contains(i));
            tree->topLevelItem(i)->setExpanded(kind.sections.contains(i));
        }
        if (kind.optionsPage >= 0)
            inspector.Form()->stackedWidget_form->setCurrentIndex(kind.optionsPage);
        inspector.Form()->info_label->setText(QString::fromLatin1(kind.name));
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
        inspector.grab().save(QStringLiteral("%1/inspector-%2-%3.png").arg(out, QLatin1String(kind.name), theme));
    }
    return 0;
}
