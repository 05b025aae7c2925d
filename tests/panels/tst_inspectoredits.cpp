// Edits made in the Object Inspector reach a real document: the panel shows the page view's
// active object, its change signals go through the document side of the change path to the page
// view, and the saved file is judged by outside readers.
#include <QJsonArray>
#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "panels/inspectordialogs.h"
#include "panels/objectinspector.h"
#include "panels/objectinspector_link.h"
#include "panels/objectinspectorform.h"
#include "shapes/annotshape.h"
#include "scripting/dlgiconplacement.h"
#include "scripting/forminspectordialogs.h"
#include "tests/pageview/pageobjectfixture.h"
#include "tests/support/modalhelpers.h"

namespace {

// Page 612 x 792: "Keep" at the top, a blue rectangle over 200..280 x 500..560, a text field
// "Name" (Ff NoExport and DoNotScroll; F Print, NoZoom and ReadOnly), a check box "Agree" and a
// square comment (F Print and NoRotate), a link to a web address and a radio button "Pick"
// (Ff Radio only), and a push button "Go" whose icon is never scaled.
bool WriteEditsPdf(const QString& path)
{
    FixturePage page;
    page.text = "Keep";
    page.extra = "/Annots [1000 0 R 1002 0 R 1003 0 R 1005 0 R 1006 0 R 1007 0 R] /Contents [11 0 R 1001 0 R]";
    const QByteArray drawing = "q 0 0 1 rg 200 500 80 60 re f Q";
    return WriteFixturePdf(
        path, {page},
        "/AcroForm << /Fields [1000 0 R 1002 0 R 1006 0 R 1007 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>",
        {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [50 600 200 620] /F 76 /Ff 8388612 "
         "/DA (/Helv 10 Tf 0 g) /P 10 0 R >>",
         "<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /Rect [50 650 70 670] /F 4 /MK << /CA (4) >> "
         "/DA (/ZaDb 9 Tf 0 g) /AS /Off /AP << /N << /Yes 1004 0 R /Off 1004 0 R >> >> /P 10 0 R >>",
         "<< /Type /Annot /Subtype /Square /Rect [300 300 350 350] /C [1 0 0] /F 20 /P 10 0 R >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream",
         "<< /Type /Annot /Subtype /Link /Rect [400 700 500 720] /Border [0 0 1] /P 10 0 R "
         "/A << /S /URI /URI (http://a.example/) >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 32768 /T (Pick) /Rect [100 650 120 670] /F 4 "
         "/MK << /CA (l) >> /DA (/ZaDb 9 Tf 0 g) /AS /Off /AP << /N << /One 1004 0 R /Off 1004 0 R >> >> "
         "/P 10 0 R >>",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (Go) /Rect [300 600 380 640] /F 4 "
         "/MK << /CA (Go) /TP 2 /IF << /SW /N >> >> /DA (/Helv 10 Tf 0 g) /P 10 0 R >>"});
}

QPoint At(double x, double y)
{
    return QPoint(qRound(x), qRound(792 - y));
}

// The objects of a file as qpdf gives them in its JSON.
QJsonObject QpdfObjects(const QString& file)
{
    const QString json = RunTool("qpdf", {"--json=2", "--json-key=qpdf", file});
    const QJsonArray qpdf = QJsonDocument::fromJson(json.toUtf8()).object().value("qpdf").toArray();
    return qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
}

// The dictionary of the first object whose entry `key` has the value `value`.
QJsonObject FindObject(const QJsonObject& objects, const QString& key, const QJsonValue& value)
{
    for (const QJsonValue& o : objects) {
        const QJsonObject dict = o.toObject().value("value").toObject();
        if (dict.value(key) == value)
            return dict;
    }
    return QJsonObject();
}

// Answers the small action editor by setting a web address.
class AcceptingDialogs : public InspectorDialogs {
public:
    bool EditActionSmall(QWidget*, PDFActionList& list, int index, const dest_t&, const QString&) override
    {
        list.SetURI("http://b.example/", index);
        return true;
    }
};

QColor PixelAt(const QString& file, double x, double y)
{
    QTemporaryDir dir;
    RunTool("pdftoppm", {"-r", "72", "-png", "-singlefile", file, dir.filePath("p")});
    const QImage image(dir.filePath("p.png"));
    return image.isNull() ? QColor() : image.pixelColor(qRound(x), qRound(792 - y));
}

} // namespace

class TestInspectorEdits : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString fixture;

    // A controller showing the fixture, an inspector wired to it, the object under `at` shown.
    struct Setup {
        ObjectView view;
        ObjectInspector inspector;
        DocPage* page = nullptr;
        Setup(const QString& file, int mode)
        {
            page = view.Open(file, mode);
            inspector.SetDocument(nullptr, view.doc);
            ConnectInspectorToDocument(&inspector, view.doc);
        }
        PDFShape* Show(QPoint at)
        {
            QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, at);
            int index = -1;
            PDFShape* shape = page->GetActiveShape(index);
            inspector.ShowSelection(shape, false, true);
            return shape;
        }
    };

    QString Save(Setup& s, const QString& name)
    {
        const QString saved = tmp.filePath(name);
        if (!s.view.doc->SaveFile(saved, nullptr, false))
            return QString();
        int code = -1;
        const QString check = RunTool("qpdf", {"--check", saved}, &code);
        return code == 0 ? saved : QString();
    }

private slots:
    void initTestCase()
    {
        fixture = tmp.filePath("edits.pdf");
        QVERIFY(StartObjectTests(fixture));
        QVERIFY(WriteEditsPdf(fixture));
    }
    void cleanupTestCase() { FPDF_DestroyLibrary(); }

    // Width typed in inches reaches the page in points; fill colour and opacity render.
    void pathEdits()
    {
        Setup s(fixture, EditAllObjects);
        QVERIFY(s.page);
        PDFShape* shape = s.Show(At(240, 530));
        QVERIFY(shape && shape->IsPath());
        Ui_ObjectInspector* ui = s.inspector.Form();
        ui->comboBox_grid_units->setCurrentIndex(1);
        QVERIFY(qAbs(s.inspector.m_width->value() - 1.111) < 0.001);
        s.inspector.m_width->setValue(2.0);
        emit s.inspector.m_width->Changed(2.0);
        QVERIFY(qAbs(shape->GetRectF().width() - 144.0) < 0.05);

        s.inspector.m_pathFillColor->SetCurrentColor(Qt::red);
        emit s.inspector.m_pathFillColor->activated(QColor(Qt::red));
        s.inspector.m_pathFillOpacity->setValue(50);
        emit s.inspector.m_pathFillOpacity->Finished();
        QCOMPARE(shape->GetFillColor(), QColor(Qt::red));

        const QString saved = Save(s, "path.pdf");
        QVERIFY(!saved.isEmpty());
        // Half-transparent red over white, also beyond the old right edge at 280.
        for (double x : {240.0, 330.0}) {
            const QColor pixel = PixelAt(saved, x, 530);
            QVERIFY2(pixel.red() > 240 && qAbs(pixel.green() - 128) < 12 && qAbs(pixel.blue() - 128) < 12,
                     qPrintable(pixel.name()));
        }
        ui->comboBox_grid_units->setCurrentIndex(0);
    }

    // Required and visibility change only the bits their controls own; the name is written.
    void fieldFlagsMerge()
    {
        Setup s(fixture, EditForms);
        QVERIFY(s.page);
        PDFShape* shape = s.Show(At(120, 610));
        QVERIFY(shape && shape->GetAnnotType() == AnnotTextField);
        Ui_ObjectInspector* ui = s.inspector.Form();
        QVERIFY(!ui->checkBox_ScrollLongText->isChecked());
        ui->ch_required->setChecked(true);
        ui->comboBox_visible->setCurrentIndex(1);
        ui->lineEdit_name->setText("Surname");
        emit ui->lineEdit_name->editingFinished();

        const QString saved = Save(s, "flags.pdf");
        QVERIFY(!saved.isEmpty());
        const QJsonObject field = FindObject(QpdfObjects(saved), "/T", "u:Surname");
        QVERIFY(!field.isEmpty());
        // NoExport (4) and DoNotScroll stay; Required (2) joins them.
        QCOMPARE(field.value("/Ff").toInt(), 0x800000 | 4 | 2);
        // Hidden and Print from the combo; NoZoom (8) and ReadOnly (64) stay.
        QCOMPARE(field.value("/F").toInt(), 2 | 4 | 8 | 64);
    }

    // A field script written by the Format section marks the document modified and is saved.
    void scriptMarksModified()
    {
        Setup s(fixture, EditForms);
        QVERIFY(s.page);
        QVERIFY(s.Show(At(120, 610)));
        s.view.doc->SetModified(false);
        Ui_ObjectInspector* ui = s.inspector.Form();
        ui->comboBox_format_category->setCurrentIndex(2);
        emit ui->comboBox_format_category->activated(2);
        QVERIFY(s.view.doc->IsModifiedFlag());
        const QString saved = Save(s, "script.pdf");
        QVERIFY(!saved.isEmpty());
        const QString js = RunTool("pdfinfo", {"-js", saved});
        QVERIFY2(js.contains("AFPercent_Format(") && js.contains("AFPercent_Keystroke("), qPrintable(js));
    }

    // Radios in unison is written straight into the field and marks the document modified;
    // Required on a radio keeps the field's other bits and adds no NoToggleToOff.
    void radioFlags()
    {
        Setup s(fixture, EditForms);
        QVERIFY(s.page);
        PDFShape* shape = s.Show(At(110, 660));
        QVERIFY(shape && shape->GetAnnotType() == AnnotRadioButton);
        s.view.doc->SetModified(false);
        Ui_ObjectInspector* ui = s.inspector.Form();
        ui->checkBox_Check_Un->setChecked(true);
        QVERIFY(s.view.doc->IsModifiedFlag());
        ui->ch_required->setChecked(true);
        const QString saved = Save(s, "radio.pdf");
        QVERIFY(!saved.isEmpty());
        const QJsonObject radio = FindObject(QpdfObjects(saved), "/T", "u:Pick");
        QCOMPARE(radio.value("/Ff").toInt(), 0x8000 | 0x2000000 | 2);
    }

    // The export value travels as UTF-8, so a Cyrillic name survives and shows again.
    void cyrillicExportValue()
    {
        Setup s(fixture, EditForms);
        QVERIFY(s.page);
        PDFShape* shape = s.Show(At(60, 660));
        QVERIFY(shape && shape->GetAnnotType() == AnnotCheckBox);
        Ui_ObjectInspector* ui = s.inspector.Form();
        QCOMPARE(ui->lineEdit_checkbox_export->text(), QStringLiteral("Yes"));
        ui->lineEdit_checkbox_export->setText(QStringLiteral("Да"));
        emit ui->lineEdit_checkbox_export->editingFinished();
        s.inspector.ShowSelection(shape, false, true);
        QCOMPARE(ui->lineEdit_checkbox_export->text(), QStringLiteral("Да"));
        const QString saved = Save(s, "export.pdf");
        QVERIFY(!saved.isEmpty());
        const QJsonObject box = FindObject(QpdfObjects(saved), "/T", "u:Agree");
        const QJsonObject normal = box.value("/AP").toObject().value("/N").toObject();
        QVERIFY2(normal.contains(QStringLiteral("/Да")), qPrintable(QJsonDocument(box).toJson()));
    }

    // The comment lock owns only Locked.
    void commentLock()
    {
        Setup s(fixture, EditAllObjects);
        QVERIFY(s.page);
        PDFShape* shape = s.Show(At(325, 325));
        QVERIFY(shape && shape->IsMarkup());
        s.inspector.Form()->checkBox_Locked_comment->setChecked(true);
        const QString saved = Save(s, "lock.pdf");
        QVERIFY(!saved.isEmpty());
        const QJsonObject square = FindObject(QpdfObjects(saved), "/Subtype", "/Square");
        QCOMPARE(square.value("/F").toInt(), 4 | 16 | 128);
    }

    // A go-to action added to a link takes its destination from the view through the picker,
    // which goes with deleteLater; an action for another trigger goes through the small editor;
    // the first Next action is deleted by its position.
    void linkActions()
    {
        AcceptingDialogs dialogs;
        InspectorDialogs::Install(&dialogs);
        Setup s(fixture, EditForms);
        QVERIFY(s.page);
        PDFShape* link = s.Show(At(450, 710));
        QVERIFY(link && link->IsLink());
        Ui_ObjectInspector* ui = s.inspector.Form();
        ui->comboBox_action->setCurrentIndex(0);
        ui->comboBox_trigger->setCurrentIndex(0);
        ui->pushButton_addAction->click();
        QPointer<LinkPicker> picker = s.inspector.CurrentLinkPicker();
        QVERIFY(picker);
        QVERIFY(!s.inspector.isEnabled());
        // While the picker is open the panel keeps the link.
        s.inspector.ShowSelection(nullptr, false, true);
        QCOMPARE(s.inspector.CurrentObject(), link);
        const QList<QPushButton*> buttons = picker->findChildren<QPushButton*>();
        QVERIFY(buttons.size() == 3);
        buttons.first()->click();  // "Set Link", inside the picker's own signal
        QVERIFY(s.inspector.isEnabled());
        QVERIFY(!s.inspector.IsLinkPickerOpen());
        QVERIFY(picker);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!picker);

        s.inspector.ShowSelection(link, false, true);
        ui->comboBox_action->setCurrentIndex(2);
        ui->comboBox_trigger->setCurrentIndex(2);
        ui->pushButton_addAction->click();
        InspectorDialogs::Install(nullptr);

        s.inspector.ShowSelection(link, false, true);
        QTreeWidget* tree = ui->treeWidget_action;
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->child(1)->data(0, Qt::UserRole).toList(), (QVariantList{-1, 0, 1}));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Mouse Enter"));

        const QString saved = Save(s, "actions.pdf");
        QVERIFY(!saved.isEmpty());
        const QJsonObject objects = QpdfObjects(saved);
        const QJsonObject annot = FindObject(objects, "/Subtype", "/Link");
        auto resolve = [&objects](const QJsonValue& v) {
            return v.isString() ? objects.value("obj:" + v.toString()).toObject().value("value").toObject()
                                : v.toObject();
        };
        const QJsonObject action = resolve(annot.value("/A"));
        QCOMPARE(action.value("/URI").toString(), QStringLiteral("u:http://a.example/"));
        QJsonValue next = action.value("/Next");
        if (next.isArray())
            next = next.toArray().first();
        const QJsonObject goTo = resolve(next);
        QCOMPARE(goTo.value("/S").toString(), QStringLiteral("/GoTo"));
        QVERIFY(goTo.value("/D").isArray());
        const QJsonObject enter = resolve(resolve(annot.value("/AA")).value("/E"));
        QCOMPARE(enter.value("/URI").toString(), QStringLiteral("u:http://b.example/"));

        // Deleting the chained go-to leaves the web address alone.
        QTreeWidgetItem* chained = tree->topLevelItem(0)->child(1);
        tree->setCurrentItem(chained);
        emit tree->itemClicked(chained, 0);
        QVERIFY(ui->pushButton_action_delete->isEnabled());
        ui->pushButton_action_delete->click();
        s.inspector.ShowSelection(link, false, true);
        QCOMPARE(ui->treeWidget_action->topLevelItem(0)->childCount(), 1);
    }

    // "Advanced" opens the icon placement editor on the button's icon fit; what it builds reaches
    // the button's MK beside its other entries, is saved, and shows again when the file is read
    // anew. Cancelling changes nothing.
    void iconFit()
    {
        FormInspectorDialogs dialogs;
        InspectorDialogs::Install(&dialogs);
        QString saved;
        {
            Setup s(fixture, EditForms);
            QVERIFY(s.page);
            PDFShape* button = s.Show(At(340, 620));
            QVERIFY(button && button->GetAnnotType() == AnnotButton);
            QVERIFY(s.inspector.Form()->pushButton_icon_advanced->isEnabled());
            int loadedScale = -1;
            AnswerNextModal([&loadedScale](QWidget* modal) {
                auto* dialog = qobject_cast<DlgIconPlacement*>(modal);
                if (!dialog) {
                    modal->close();
                    return;
                }
                auto* scale = dialog->findChild<QComboBox*>("comboBox_scale");
                loadedScale = scale->currentIndex();
                scale->setCurrentIndex(2);
                dialog->findChild<QComboBox*>("comboBox_proportionally")->setCurrentIndex(1);
                dialog->findChild<QCheckBox*>("checkBox_fit")->setChecked(true);
                dialog->findChild<QSlider*>("horizontalSlider")->setValue(20);
                dialog->findChild<QSlider*>("verticalSlider")->setValue(80);
                dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
            s.inspector.Form()->pushButton_icon_advanced->click();
            QCOMPARE(loadedScale, 1);
            saved = Save(s, "iconfit.pdf");
            QVERIFY(!saved.isEmpty());
        }
        const QJsonObject button = FindObject(QpdfObjects(saved), "/T", "u:Go");
        const QJsonObject mk = button.value("/MK").toObject();
        QCOMPARE(mk.value("/CA").toString(), QStringLiteral("u:Go"));
        QCOMPARE(mk.value("/TP").toInt(), 2);
        const QJsonObject fit = mk.value("/IF").toObject();
        QCOMPARE(fit.value("/SW").toString(), QStringLiteral("/B"));
        QCOMPARE(fit.value("/S").toString(), QStringLiteral("/A"));
        QCOMPARE(fit.value("/FB").toBool(), true);
        const QJsonArray at = fit.value("/A").toArray();
        QCOMPARE(at.size(), 2);
        QVERIFY(qAbs(at.at(0).toDouble() - 0.2) < 1e-4 && qAbs(at.at(1).toDouble() - 0.8) < 1e-4);

        Setup again(saved, EditForms);
        QVERIFY(again.page);
        QVERIFY(again.Show(At(340, 620)));
        QList<int> shown;
        AnswerNextModal([&shown](QWidget* modal) {
            if (auto* dialog = qobject_cast<DlgIconPlacement*>(modal)) {
                shown = {dialog->findChild<QComboBox*>("comboBox_scale")->currentIndex(),
                         dialog->findChild<QComboBox*>("comboBox_proportionally")->currentIndex(),
                         int(dialog->findChild<QCheckBox*>("checkBox_fit")->isChecked()),
                         dialog->findChild<QSlider*>("horizontalSlider")->value(),
                         dialog->findChild<QSlider*>("verticalSlider")->value()};
            }
            modal->close();
        });
        int fits = 0;
        connect(&again.inspector, &ObjectInspector::SetIconFit, this, [&fits] { ++fits; });
        again.inspector.Form()->pushButton_icon_advanced->click();
        InspectorDialogs::Install(nullptr);
        QCOMPARE(shown, (QList<int>{2, 1, 1, 20, 80}));
        QCOMPARE(fits, 0);
    }

    // A shape the panel shows is deleted: the panel lets go and later edits reach nothing.
    void deletedShapeClears()
    {
        Setup s(fixture, EditForms);
        QVERIFY(s.page);
        PDFShape* shape = s.Show(At(120, 610));
        QVERIFY(shape);
        int index = -1;
        s.page->GetActiveShape(index);
        s.page->DeleteShapes({index}, true);
        QCOMPARE(s.inspector.CurrentObject(), nullptr);
        QCOMPARE(s.inspector.Form()->stackedWidget->currentIndex(), 0);
        QSignalSpy flags(&s.inspector, &ObjectInspector::SetFieldFlags);
        s.inspector.Form()->comboBox_format_category->setCurrentIndex(2);
        emit s.inspector.Form()->comboBox_format_category->activated(2);
        s.inspector.Form()->ch_readonly->toggle();
        QCOMPARE(flags.count(), 1);
    }
};

QTEST_MAIN(TestInspectorEdits)
#include "tst_inspectoredits.moc"
