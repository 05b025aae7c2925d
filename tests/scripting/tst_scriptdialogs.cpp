// The script and property dialogs driven as a user drives them: document scripts and actions,
// tab order, page properties, bookmark properties, the code editor and the console.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "app/theme/palettes.h"
#include "app/widgets/qtcolorcombobox.h"
#include "document/qpdfdocument.h"
#include "engine/api/fpdfview.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "scripting/bookmarkproperties.h"
#include "scripting/actioneditors.h"
#include "scripting/edittaborderdlg.h"
#include "scripting/forminspectordialogs.h"
#include "scripting/javascriptconsoledlg.h"
#include "scripting/js/jsengine.h"
#include "scripting/jsedit.h"
#include <QAbstractItemView>
#include <QCompleter>
#include <QScrollBar>
#include "scripting/pagepropertiesdlg.h"
#include "scripting/scriptdialogs.h"
#include "model/pdfbookmark.h"
#include "tests/document/controllerfixtures.h"
#include "tests/engine/forms/formfixture.h"

namespace {

// 1 catalog with two document scripts (one a chain) and a WC chain, 2 pages, 3 page 1 with the
// widgets A, B, C around a link and the page actions O → [GoTo, JavaScript], C → GoToR and Tabs
// /W, 4-6 A B C, 7 link, 8 form, 9-10 scripts, 11 chained script, 12 WC action, 13 WC next,
// 14 O go-to, 15 O script, 16 C GoToR, 17-18 pages 2 and 3.
QByteArray DialogFixture() {
    QList<QByteArray> o;
    o << "<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R /Names << /JavaScript << /Names [(init) 9 0 R (chain) 10 0 R]"
         " >> >> /AA << /WC 12 0 R >> >>";
    o << "<< /Type /Pages /Kids [3 0 R 17 0 R 18 0 R] /Count 3 >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Tabs /W /Annots [4 0 R 7 0 R 5 0 R 6 0 R]"
         " /AA << /O 14 0 R /C 16 0 R >> >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (A) /Rect [10 700 100 720] /P 3 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Tx /T (B) /Rect [10 650 100 670] /P 3 0 R >>";
    o << "<< /Type /Annot /Subtype /Widget /FT /Btn /T (C) /Rect [10 600 30 620] /P 3 0 R >>";
    o << "<< /Type /Annot /Subtype /Link /Rect [200 600 300 620] /A << /S /URI /URI (https://example.org/) >> >>";
    o << "<< /Fields [4 0 R 5 0 R 6 0 R] >>";
    o << "<< /S /JavaScript /JS (var x = 1;) >>";
    o << "<< /S /JavaScript /JS (var y = 2;) /Next 11 0 R >>";
    o << "<< /S /JavaScript /JS (var z = 3;) >>";
    o << "<< /S /JavaScript /JS (app.alert\\(1\\);) /Next 13 0 R >>";
    o << "<< /S /URI /URI (https://example.org/closed) >>";
    o << "<< /S /GoTo /D [17 0 R /XYZ 0 700 0] /Next 15 0 R >>";
    o << "<< /S /JavaScript /JS (var opened = 1;) >>";
    o << "<< /S /GoToR /F (other.pdf) /D [0 /Fit] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    return BuildPdf(o);
}

struct Pdf {
    QTemporaryDir dir;
    FPDF_DOCUMENT doc = nullptr;
    explicit Pdf(const QByteArray& bytes = DialogFixture()) {
        QFile out(dir.filePath("dialogs.pdf"));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.close();
        doc = FPDF_LoadDocument(dir.filePath("dialogs.pdf").toUtf8().constData(), nullptr);
    }
    ~Pdf() { FPDF_CloseDocument(doc); }
    CPDF_Document* D() const { return CPDFDocumentFromFPDFDocument(doc); }
    CPDF_Dictionary* Page(int i = 0) const { return D()->GetPage(i); }
};

// Answers the next script editor: sets its name (when given) and script, then OK or Cancel.
void AnswerEditor(const QString& script, const QString& name = QString(), bool ok = true) {
    QTimer::singleShot(0, [=] {
        auto* editor = qobject_cast<JavaScriptEditDialog*>(QApplication::activeModalWidget());
        if (!editor) {
            AnswerEditor(script, name, ok);
            return;
        }
        if (!name.isNull())
            editor->SetFunctionName(name);
        if (!script.isNull())
            editor->SetScript(script);
        ok ? editor->accept() : editor->reject();
    });
}

// Answers the next full action editor with a script in its editor.
void AnswerActionEditor(const QString& script) {
    QTimer::singleShot(0, [=] {
        auto* editor = qobject_cast<EditActionForm*>(QApplication::activeModalWidget());
        if (!editor) {
            AnswerActionEditor(script);
            return;
        }
        editor->findChild<JSEdit*>()->setPlainText(script);
        editor->buttonBox_accepted();
    });
}

FX_DWORD RefNum(CPDF_Object* object) {
    return object && object->IsReference() ? static_cast<CPDF_Reference*>(object)->GetRefObjNum() : 0;
}

}  // namespace

class TestScriptDialogs : public QObject {
    Q_OBJECT
private slots:
    void documentScripts() {
        Pdf pdf;
        {
            JavaScriptDocumentDlg dialog;
            dialog.SetDocument(pdf.D());
            QCOMPARE(dialog.Names(), QStringList({"init", "chain"}));
            // OK without a change rejects.
            QTimer::singleShot(0, &dialog, [&] { dialog.pb_ok(); });
            QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        }
        JavaScriptDocumentDlg dialog;
        dialog.SetDocument(pdf.D());
        AnswerEditor(QString(), QString(), false);
        dialog.pushButton_add();
        QCOMPARE(dialog.Names().size(), 2);
        AnswerEditor("var a = 0;");
        dialog.pushButton_add();
        QCOMPARE(dialog.NewScriptName(), QString("new_1"));
        AnswerEditor("var b = 0;", QString::fromUtf8("Привет"));
        dialog.pushButton_add();
        QCOMPARE(dialog.Names(), QStringList({"init", "chain", "new_0", QString::fromUtf8("Привет")}));
        dialog.pb_ok();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The untouched chain is kept as it was; the name lists identically next time.
        CPDF_Array* names = pdf.D()->GetRoot()->GetDictBy("Names")->GetDictBy("JavaScript")->GetArrayBy("Names");
        QCOMPARE(RefNum(names->GetElement(3)), FX_DWORD(10));
        QVERIFY(names->GetDictAt(3)->GetDictBy("Next"));
        QVERIFY(names->GetStringAt(6).str().rfind("\xFE\xFF", 0) == 0);
        JavaScriptDocumentDlg again;
        again.SetDocument(pdf.D());
        QCOMPARE(again.Names(), dialog.Names());
        // Deleting every script leaves an empty array.
        for (int i = 0; i < 4; ++i) {
            again.findChild<QListWidget*>("listWidget_Java")->setCurrentRow(0);
            again.pushButton_delete();
        }
        again.pb_ok();
        names = pdf.D()->GetRoot()->GetDictBy("Names")->GetDictBy("JavaScript")->GetArrayBy("Names");
        QVERIFY(names && names->GetCount() == 0);
    }

    void documentActions() {
        Pdf pdf;
        ActionDocummentDlg dialog;
        dialog.SetDocument(pdf.D());
        QCOMPARE(dialog.findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText(), QString("app.alert(1);"));
        dialog.findChild<QListWidget*>("listWidget")->setCurrentRow(3);
        QCOMPARE(dialog.findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText(), QString());
        AnswerEditor("this.print();");
        dialog.pushButton_edit();
        dialog.pb_ok();
        CPDF_Dictionary* aa = pdf.D()->GetRoot()->GetDictBy("AA");
        QCOMPARE(aa->GetDictBy("WP")->GetUnicodeTextBy("JS").ToQString(), QString("this.print();"));
        QCOMPARE(aa->GetDictBy("WP")->GetCount(), 2);
        QVERIFY(!aa->KeyExist("DS"));
        // The untouched WC chain stays whole.
        QCOMPARE(RefNum(aa->GetElement("WC")), FX_DWORD(12));
        QVERIFY(aa->GetDictBy("WC")->GetDictBy("Next"));
    }

    void inspectorScriptEditor() {
        FormInspectorDialogs maker;
        QString script = "event.value = 1;";
        QTimer::singleShot(0, [] {
            auto* editor = qobject_cast<JavaScriptEditDialog*>(QApplication::activeModalWidget());
            QVERIFY(editor && !editor->findChild<QLineEdit*>("lineEdit")->isVisible());
            QCOMPARE(editor->GetScript(), QString("event.value = 1;"));
        });
        AnswerEditor("event.value = 2;");
        QVERIFY(maker.EditScript(script));
        QCOMPARE(script, QString("event.value = 2;"));
        AnswerEditor("changed", QString(), false);
        QVERIFY(!maker.EditScript(script));
        QCOMPARE(script, QString("event.value = 2;"));
    }

    void editorWithoutName() {
        JavaScriptEditDialog dialog;
        dialog.SetFunctionNameVisible(false);
        dialog.show();
        QVERIFY(!dialog.findChild<QLineEdit*>("lineEdit")->isVisible());
    }

    void tabOrder() {
        Pdf pdf;
        EditTabOrderDlg dialog;
        dialog.SetPage(pdf.D(), pdf.Page());
        QListWidget* list = dialog.List();
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QString("Text Field : A"));
        QCOMPARE(list->item(2)->text(), QString("Check Box : C"));
        list->setCurrentRow(2);
        dialog.toolButton_up();
        dialog.toolButton_up();
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(!dialog.findChild<QToolButton*>("toolButton_up")->isEnabled());
        QVERIFY(dialog.ApplyOrder());
        CPDF_Array* annots = pdf.Page()->GetArrayBy("Annots");
        QStringList order;
        for (int i = 0; i < annots->GetCount(); ++i)
            order << QString::number(RefNum(annots->GetElement(i)));
        // Widgets C A B; the link keeps its place.
        QCOMPARE(order.join(' '), QString("6 7 4 5"));
        EditTabOrderDlg empty;
        empty.SetPage(pdf.D(), pdf.Page(1));
        QVERIFY(!empty.ApplyOrder());
    }

    void pageProperties() {
        Pdf pdf;
        PagePropertiesDlg dialog;
        dialog.SetPage(pdf.D(), pdf.Page(), pdf.dir.filePath("dialogs.pdf"), 0);
        QTreeWidget* tree = dialog.Tree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        QCOMPARE(tree->topLevelItem(1)->childCount(), 1);
        for (QRadioButton* b : dialog.findChildren<QRadioButton*>())
            QVERIFY(!b->isChecked());
        // A close script joins the close chain behind the kept GoToR action.
        AnswerActionEditor("var closing = 1;");
        QVERIFY(dialog.AddAction(11, 6));
        dialog.buttonBox_accepted();
        CPDF_Dictionary* aa = pdf.Page()->GetDictBy("AA");
        QCOMPARE(pdf.Page()->GetNameBy("Tabs").ToQString(), QString("W"));
        // The open chain was not edited: the same objects.
        QCOMPARE(RefNum(aa->GetElement("O")), FX_DWORD(14));
        CPDF_Dictionary* close = aa->GetDictBy("C");
        QCOMPARE(close->GetNameBy("S").ToQString(), QString("GoToR"));
        QCOMPARE(close->GetStringBy("F").ToQString(), QString("other.pdf"));
        QCOMPARE(close->GetDictBy("Next")->GetUnicodeTextBy("JS").ToQString(), QString("var closing = 1;"));

        // Unspecified removes Tabs; deleting the open actions leaves no O.
        PagePropertiesDlg second;
        second.SetPage(pdf.D(), pdf.Page(), QString(), 0);
        second.findChild<QRadioButton*>("rb_Unspecified")->setChecked(true);
        for (int i = 0; i < 2; ++i) {
            second.Tree()->setCurrentItem(second.Tree()->topLevelItem(0)->child(0));
            second.pushButton_action_delete();
        }
        second.buttonBox_accepted();
        QVERIFY(!pdf.Page()->KeyExist("Tabs"));
        QVERIFY(!pdf.Page()->GetDictBy("AA")->KeyExist("O"));
        QVERIFY(pdf.Page()->GetDictBy("AA")->KeyExist("C"));
    }

    void bookmarkProperties() {
        Pdf pdf;
        PDFBookmark record;
        record.title = "Old";
        record.red = 0;
        BookmarksDialogProp dialog;
        dest_t view;
        view.pageId = int(pdf.Page(0)->GetObjNum());
        dialog.SetBookmark(&record, pdf.D(), view);
        dialog.findChild<QPlainTextEdit*>("plainTextEdit")->setPlainText("New title");
        QCOMPARE(record.title, QString("New title"));
        auto* colors = dialog.findChild<QtColorComboBox*>("comboColor");
        // Passing over a colour in the list stores nothing; choosing one stores it.
        emit colors->highlighted(QColor(255, 0, 0));
        QCOMPARE(record.red, 0);
        emit colors->activated(QColor(0, 128, 255));
        QCOMPARE(record.green, 128);
        // "Goto a Page View" off on a bookmark without actions: nothing to save yet.
        QVERIFY(!dialog.findChild<QGroupBox*>("gb_action")->isChecked());
        // A typed page number with the focus still in the box takes effect on OK.
        dialog.show();
        auto* page = dialog.findChild<QSpinBox*>("spinBox_pageNo");
        dialog.gb_toggled(true);
        page->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(page->hasFocus(), 60000);
        page->setValue(3);
        dialog.buttonBox_accepted();
        QVERIFY(record.actionObjNum > 0);
        QCOMPARE(record.page, int(pdf.Page(2)->GetObjNum()));
        CPDF_Array* dest = pdf.D()->GetIndirectObject(FX_DWORD(record.actionObjNum))->GetDict()->GetArrayBy("D");
        QCOMPARE(dest->GetNumberAt(2), 0.f);
        QVERIFY(dest->GetDirectObjectAt(3)->GetType() == CPDF_Object::NULLOBJ);
    }

    // A new bookmark: an empty title shows "untitled", selected; OK saves one go-to to the
    // current view. Editing that go-to asks "Do you want to set the current position?": No
    // changes nothing, Yes points it at the view of now, Custom opens the go-to editor.
    void newBookmarkAndCurrentPosition() {
        Pdf pdf;
        PDFBookmark record;
        dest_t view;
        view.pageId = int(pdf.Page(1)->GetObjNum());
        view.left = 20;
        view.top = 500;
        view.zoom = 1.5;
        {
            BookmarksDialogProp dialog;
            dialog.SetNewBookmark(&record, pdf.D(), view, pdf.dir.path());
            auto* title = dialog.findChild<QPlainTextEdit*>("plainTextEdit");
            QCOMPARE(title->toPlainText(), QString("untitled"));
            QCOMPARE(title->textCursor().selectedText(), QString("untitled"));
            QVERIFY(dialog.findChild<QGroupBox*>("gb_action")->isChecked());
            QCOMPARE(dialog.findChild<QSpinBox*>("spinBox_pageNo")->value(), 2);
            dialog.buttonBox_accepted();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(record.title, QString("untitled"));
        QVERIFY(record.actionObjNum > 0);
        QCOMPARE(record.page, view.pageId);
        QCOMPARE(record.left, 20.0);
        QCOMPARE(record.top, 500.0);
        QCOMPARE(record.zoom, 1.5);
        const int saved = record.actionObjNum;
        CPDF_Dictionary* action = pdf.D()->GetIndirectObject(FX_DWORD(saved))->GetDict();
        QCOMPARE(action->GetNameBy("S").ToQString(), QString("GoTo"));
        QVERIFY(!action->KeyExist("Next"));

        // The question and its three answers, on the saved bookmark.
        dest_t now = view;
        now.pageId = int(pdf.Page(2)->GetObjNum());
        now.top = 300;
        auto editGoTo = [&](const QString& answer) -> QString {
            BookmarksDialogProp dialog;
            dialog.SetBookmark(&record, pdf.D(), now, pdf.dir.path());
            auto* tree = dialog.findChild<QTreeWidget*>("treeWidget_action");
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            QString asked;
            std::function<void()> answerBox = [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    asked = box->windowTitle() + "|" + box->text();
                    for (QAbstractButton* b : box->buttons())
                        if (b->text().remove('&') == answer) {
                            b->click();
                            // Custom opens the go-to editor: cancelled here.
                            if (answer == "Custom")
                                QTimer::singleShot(20, [&asked] {
                                    if (auto* editor = qobject_cast<EditActionSmallForm*>(
                                            QApplication::activeModalWidget())) {
                                        asked += "|editor";
                                        editor->reject();
                                    }
                                });
                            return;
                        }
                    box->reject();
                    return;
                }
                QTimer::singleShot(20, answerBox);
            };
            QTimer::singleShot(20, answerBox);
            dialog.pushButton_action_edit();
            dialog.buttonBox_accepted();
            return asked;
        };
        QCOMPARE(editGoTo("No"), QString("Pardeel|Do you want to set the current position?"));
        QCOMPARE(record.actionObjNum, saved);
        QCOMPARE(record.page, view.pageId);
        QCOMPARE(editGoTo("Custom"), QString("Pardeel|Do you want to set the current position?|editor"));
        QCOMPARE(record.actionObjNum, saved);
        QCOMPARE(record.page, view.pageId);
        QCOMPARE(editGoTo("Yes"), QString("Pardeel|Do you want to set the current position?"));
        QVERIFY(record.actionObjNum > 0);
        QCOMPARE(record.page, now.pageId);
        QCOMPARE(record.top, 300.0);
    }

    // A file chosen for a new bookmark's launch action is written relative to the document's
    // folder.
    void newBookmarkLaunchIsRelative() {
        Pdf pdf;
        QDir(pdf.dir.path()).mkpath("sub");
        const QString target = pdf.dir.filePath("sub/notes.pdf");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        PDFBookmark record;
        dest_t view;
        view.pageId = int(pdf.Page(0)->GetObjNum());
        BookmarksDialogProp dialog;
        dialog.SetNewBookmark(&record, pdf.D(), view, pdf.dir.path());
        dialog.findChild<QComboBox*>("comboBox_action")->setCurrentIndex(1);  // Open/execute a File
        QString typed;
        std::function<void()> answerFile = [&] {
            if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                files->findChild<QLineEdit*>("fileNameEdit")->setText(target);
                static_cast<QDialog*>(files)->accept();
                return;
            }
            QTimer::singleShot(20, answerFile);
        };
        std::function<void()> answerEditor = [&] {
            if (auto* editor = qobject_cast<EditActionSmallForm*>(QApplication::activeModalWidget())) {
                QTimer::singleShot(20, answerFile);
                editor->pushButton_browse();
                typed = editor->findChild<QLineEdit*>("lineEdit")->text();
                editor->buttonBox_accepted();
                return;
            }
            QTimer::singleShot(20, answerEditor);
        };
        QTimer::singleShot(20, answerEditor);
        dialog.pushButton_addAction();
        QCOMPARE(typed, QString("sub/notes.pdf"));
        dialog.buttonBox_accepted();
        PDFActionList saved(record.actionObjNum, nullptr, nullptr, pdf.D());
        QCOMPARE(saved.Count(), 2);
        QCOMPARE(saved.GetActionType(1), 4);  // launch
        QCOMPARE(saved.GetFilePath(1), QString("sub/notes.pdf"));
    }

    void submitAndHideEditors_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("expected");
        // An unchanged OK keeps every other flag bit and the whole target list.
        QTest::newRow("submit flags kept") << QByteArray("<< /S /SubmitForm /F (http://example.org/in) /Flags 6 >>")
                                           << "Flags 6|F http://example.org/in|no Fields";
        QTest::newRow("ftp with login") << QByteArray("<< /S /SubmitForm /F (ftp://ann%40home:p%3Aw@host/in) /Flags 0 >>")
                                        << "Flags 0|F ftp://ann%40home:p%3Aw@host/in|no Fields";
        QTest::newRow("https stays a web address") << QByteArray("<< /S /SubmitForm /F (https://example.org/in) >>")
                                                   << "Flags 0|F https://example.org/in|no Fields";
        QTest::newRow("hide several") << QByteArray("<< /S /Hide /T [(A) (B)] /H true >>") << "T 2|H true";
    }
    void submitAndHideEditors() {
        QFETCH(QByteArray, action);
        QFETCH(QString, expected);
        // The action is parsed from text through a small file of its own.
        QList<QByteArray> o;
        o << "<< /Type /Catalog /Pages 2 0 R /OpenAction 4 0 R >>";
        o << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
        o << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
        o << action;
        Pdf own(BuildPdf(o));
        PDFActionList list(4, nullptr, nullptr, own.D());
        EditActionForm editor;
        editor.SetFieldNames({"A", "B", "C"});
        editor.SetAction(&list, 0);
        if (expected.startsWith("Flags 0|F ftp")) {
            QCOMPARE(editor.findChild<QLineEdit*>("lineEdit_ftp_name")->text(), QString("ann@home"));
            QCOMPARE(editor.findChild<QLineEdit*>("lineEdit_ftp_pw")->text(), QString("p:w"));
            QCOMPARE(editor.findChild<QLineEdit*>("lineEdit_method")->text(), QString("host/in"));
            QCOMPARE(editor.BuildURL(), QString("ftp://ann%40home:p%3Aw@host/in"));
        }
        if (expected.contains("https"))
            QCOMPARE(editor.findChild<QComboBox*>("comboBox_method")->currentIndex(), 3);
        editor.buttonBox_accepted();
        CPDF_Dictionary* written = list.GetAction(0);
        QString seen;
        if (written->GetNameBy("S") == "SubmitForm")
            seen = "Flags " + QString::number(written->GetIntegerBy("Flags")) + "|F " + list.GetFilePath(0) + "|" +
                   (written->KeyExist("Fields") ? "Fields" : "no Fields");
        else
            seen = QString("T %1|H %2").arg(written->GetArrayBy("T") ? written->GetArrayBy("T")->GetCount() : 1)
                       .arg(written->GetBooleanBy("H") ? "true" : "false");
        QCOMPARE(seen, expected);
    }

    void goToEditor() {
        Pdf pdf;
        PDFActionList list(0, nullptr, nullptr, pdf.D());
        const int position = list.AddAction("GoTo");
        list.SetDestination(int(pdf.Page(1)->GetObjNum()), 100, 700, 1.5f, 0, position);
        EditActionSmallForm editor;
        dest_t view;
        view.pageHeight = 792;
        editor.SetCurrentView(view);
        editor.SetAction(&list, position, QString());
        QCOMPARE(editor.findChild<QSpinBox*>("spinBox_pageNo")->value(), 2);
        QCOMPARE(editor.findChild<QSpinBox*>("spinBox_pageNo")->maximum(), 3);
        QCOMPARE(editor.findChild<QSpinBox*>("spinBox_zoom")->value(), 150);
        QCOMPARE(editor.findChild<QSpinBox*>("spinBox_left")->value(), 100);
        QCOMPARE(editor.findChild<QSpinBox*>("spinBox_top")->value(), 92);
        editor.buttonBox_accepted();
        CPDF_Array* dest = list.GetDest(position);
        QCOMPARE(dest->GetDictAt(0)->GetObjNum(), pdf.Page(1)->GetObjNum());
        QCOMPARE(dest->GetStringAt(1).ToQString(), QString("XYZ"));
        QCOMPARE(QString("%1 %2 %3").arg(dest->GetNumberAt(2)).arg(dest->GetNumberAt(3)).arg(dest->GetNumberAt(4)),
                 QString("100 700 1.5"));
    }

    void codeEditor() {
        JSEdit edit;
        edit.resize(400, 300);
        edit.show();
        edit.setPlainText("function f() {\n  var a = 1;\n  return a;\n}\nf();");
        QCOMPARE(edit.Braces(0).opening.size(), 1);
        QVERIFY(edit.ToggleFold(0));
        QVERIFY(edit.IsFolded(0));
        QVERIFY(!edit.document()->findBlockByNumber(1).isVisible());
        QVERIFY(edit.ToggleFold(0));
        QVERIFY(!edit.IsFolded(0));
        // A line whose braces are gone keeps no brace list.
        QTextCursor cursor(edit.document()->findBlockByNumber(0));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.deletePreviousChar();
        QCOMPARE(edit.Braces(0).opening.size(), 0);
        QVERIFY(!edit.ToggleFold(0));
        // The number area grows with the number of lines.
        const int narrow = edit.LineNumberAreaWidth();
        edit.setPlainText(QString("x;\n").repeated(120));
        QVERIFY(edit.LineNumberAreaWidth() > narrow);
        // Keywords are highlighted.
        edit.setPlainText("var x = 'text'; // note");
        const QVector<QTextLayout::FormatRange> formats = edit.document()->firstBlock().layout()->formats();
        QVERIFY(formats.size() >= 3);
    }

    // Built-in names are coloured apart from keywords and plain names; found text is marked,
    // overlapping occurrences too, and an empty text removes the marks.
    void editorColoursAndMarks() {
        JSEdit edit;
        edit.setPlainText("var m = Math.max(Max, x); aaa ABC");
        auto colourAt = [&edit](int position) {
            for (const QTextLayout::FormatRange& range : edit.document()->firstBlock().layout()->formats())
                if (position >= range.start && position < range.start + range.length)
                    return range.format.foreground().color();
            return QColor();
        };
        auto markedAt = [&edit](int position) {
            for (const QTextLayout::FormatRange& range : edit.document()->firstBlock().layout()->formats())
                if (position >= range.start && position < range.start + range.length &&
                    range.format.background().style() != Qt::NoBrush)
                    return true;
            return false;
        };
        const QColor builtIn(0x00, 0x80, 0x80);
        QCOMPARE(colourAt(8), builtIn);   // Math
        QCOMPARE(colourAt(13), builtIn);  // max
        QVERIFY(colourAt(17) != builtIn);  // Max is a plain name
        QVERIFY(colourAt(0).isValid() && colourAt(0) != builtIn);  // var is a keyword
        QVERIFY(JSHighlighter::BuiltIns().contains("localCompare"));
        QVERIFY(JSHighlighter::BuiltIns().contains("userAgent"));
        QVERIFY(!markedAt(30));
        edit.mark("abc");
        QVERIFY(markedAt(30) && markedAt(32));
        QVERIFY(!markedAt(26));
        edit.mark("aa", Qt::CaseSensitive);
        QVERIFY(markedAt(26) && markedAt(27) && markedAt(28));
        QVERIFY(!markedAt(30));
        edit.mark(QString());
        QVERIFY(!markedAt(26));
    }

    // The current line is shown, a brace next to the cursor is shown with its partner or as
    // unmatched; braces in strings do not count; "}{" shows both; a read-only editor shows
    // nothing.
    void editorBraces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QList<int>>("matched");
        QTest::addColumn<QList<int>>("unmatched");
        QTest::newRow("before an opening brace") << "if (a) {\n  x();\n}" << 7 << QList<int>{7, 16} << QList<int>{};
        QTest::newRow("after a closing brace") << "if (a) {\n  x();\n}" << 17 << QList<int>{16, 7} << QList<int>{};
        QTest::newRow("nested") << "{ { } }" << 0 << QList<int>{0, 6} << QList<int>{};
        QTest::newRow("unmatched opening") << "f() {\n x();" << 4 << QList<int>{} << QList<int>{4};
        QTest::newRow("unmatched closing") << "x(); }" << 6 << QList<int>{} << QList<int>{5};
        QTest::newRow("between } and {") << "{ }{ }" << 3 << QList<int>{3, 5, 2, 0} << QList<int>{};
        QTest::newRow("brace in a string") << "s = '{';" << 5 << QList<int>{} << QList<int>{};
        QTest::newRow("no brace") << "x = 1;" << 2 << QList<int>{} << QList<int>{};
    }
    void editorBraces() {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QList<int>, matched);
        QFETCH(QList<int>, unmatched);
        JSEdit edit;
        edit.setPlainText(text);
        QTextCursor c = edit.textCursor();
        c.setPosition(cursor);
        edit.setTextCursor(c);
        QCOMPARE(edit.MatchedBraces(), matched);
        QCOMPARE(edit.UnmatchedBraces(), unmatched);
        const QList<QTextEdit::ExtraSelection> selections = edit.extraSelections();
        QCOMPARE(selections.size(), 1 + matched.size() + unmatched.size());
        QCOMPARE(selections.first().format.background().color(), QColor(255, 255, 192));
        QVERIFY(selections.first().format.property(QTextFormat::FullWidthSelection).toBool());
        for (int i = 0; i < matched.size(); ++i)
            QCOMPARE(selections[1 + i].format.background().color(), QColor(180, 238, 180));
        for (int i = 0; i < unmatched.size(); ++i)
            QCOMPARE(selections[1 + matched.size() + i].format.background().color(), QColor(224, 128, 128));
        edit.setBracketsMatchingEnabled(false);
        QCOMPARE(edit.extraSelections().size(), 1);
        edit.setReadOnly(true);
        edit.updateCursor();
        QVERIFY(edit.extraSelections().isEmpty());
    }

    // Long lines wrap unless wrapping is switched off; completion offers the keywords and
    // built-in names that start with the word typed, and inserts the one chosen.
    void editorWrapAndCompletion() {
        JSEdit edit;
        edit.resize(300, 200);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QVERIFY(edit.IsTextWrapEnabled());
        QCOMPARE(edit.lineWrapMode(), QPlainTextEdit::WidgetWidth);
        edit.setPlainText(QString("var x = 1; ").repeated(20));
        QVERIFY(edit.document()->firstBlock().layout()->lineCount() > 1);
        QTRY_VERIFY_WITH_TIMEOUT(!edit.horizontalScrollBar()->isVisible(), 60000);
        edit.setTextWrapEnabled(false);
        QCOMPARE(edit.lineWrapMode(), QPlainTextEdit::NoWrap);
        QTRY_COMPARE_WITH_TIMEOUT(edit.document()->firstBlock().layout()->lineCount(), 1, 60000);
        QVERIFY(edit.property("textWrapEnabled").isValid());

        edit.clear();
        QTest::keyClicks(&edit, "Ma");
        QVERIFY(!edit.Completer()->popup()->isVisible());
        QTest::keyClick(&edit, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(edit.Completer()->popup()->isVisible());
        QCOMPARE(edit.Completer()->currentCompletion(), QStringLiteral("Math"));
        QTest::keyClick(edit.Completer()->popup(), Qt::Key_Return);
        QCOMPARE(edit.toPlainText(), QStringLiteral("Math"));
        QTest::keyClicks(&edit, ".sqr");
        QVERIFY(edit.Completer()->popup()->isVisible());
        QCOMPARE(edit.Completer()->currentCompletion(), QStringLiteral("sqrt"));
        QTest::keyClick(edit.Completer()->popup(), Qt::Key_Escape);
        QVERIFY(!edit.Completer()->popup()->isVisible());
        QCOMPARE(edit.toPlainText(), QStringLiteral("Math.sqr"));
        // A word nothing starts with offers nothing.
        QTest::keyClicks(&edit, " zzz");
        QVERIFY(!edit.Completer()->popup()->isVisible());
    }

    // Pictures of the script editor (highlighting and a folded block) and of the page action
    // editor in the light and dark themes, in the build tree to look at.
    void pictures() {
        const QString folder = (QString::fromUtf8(PARDEEL_BINARY_DIR) + QStringLiteral("/tests/scripting/pictures"));
        QDir().mkpath(folder);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? MakeDarkPalette() : MakeLightPalette());
            const QString theme = dark ? "dark" : "light";
            JavaScriptEditDialog editor;
            editor.SetFunctionName("init");
            editor.SetScript("// Fills the date field once\nfunction fill() {\n  var f = this.getField(\"date\");\n"
                             "  if (f.value == \"\") {\n    f.value = util.printd(\"dd.mm.yyyy\", new Date());\n"
                             "  }\n}\nvar count = 42; /* calls */\nfill();");
            editor.show();
            QVERIFY(editor.Editor()->ToggleFold(3));
            // Found text marked, and the cursor before the function's brace.
            editor.Editor()->mark("fill");
            QTextCursor cursor(editor.Editor()->document()->findBlockByNumber(1));
            cursor.movePosition(QTextCursor::EndOfBlock);
            cursor.movePosition(QTextCursor::Left);
            editor.Editor()->setTextCursor(cursor);
            QVERIFY(editor.grab().save(folder + "/script-editor-" + theme + ".png"));
            Pdf pdf;
            PagePropertiesDlg page;
            page.SetPage(pdf.D(), pdf.Page(), QString(), 0);
            page.show();
            page.findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
            QVERIFY(page.grab().save(folder + "/page-actions-" + theme + ".png"));
            // The two action editors: a submission with its fields and a go-to view.
            PDFActionList submit(0, nullptr, nullptr, pdf.D());
            const int at = submit.AddAction("SubmitForm");
            submit.SetFilePath("https://example.org/forms", at);
            EditActionForm full;
            full.SetFieldNames({"A", "B", "C"});
            full.SetAction(&submit, at);
            full.show();
            QVERIFY(full.grab().save(folder + "/action-editor-" + theme + ".png"));
            PDFActionList goTo(0, nullptr, nullptr, pdf.D());
            const int g = goTo.AddAction("GoTo");
            goTo.SetDestination(int(pdf.Page(1)->GetObjNum()), 100, 700, 1.5f, 0, g);
            EditActionSmallForm small;
            dest_t view;
            view.pageHeight = 792;
            small.SetCurrentView(view);
            small.SetAction(&goTo, g, QString());
            small.show();
            QVERIFY(small.grab().save(folder + "/goto-editor-" + theme + ".png"));
        }
        QApplication::setPalette(QPalette());
    }

    void console() {
        RegisterJSEngineFactory();
        QTemporaryDir dir;
        const QString path = dir.filePath("console.pdf");
        QVERIFY(WriteFixturePdf(path, NumberedPages(1)));
        TestScrollArea area;
        QPointer<QPDFDocument> doc = NewControllerIn(&area);
        QCOMPARE(doc->LoadPDF(path, ""), 0);
        doc->SetFormFillOptions(true, false);
        JavaScriptConsoleDlg console;
        auto* run = console.findChild<QPushButton*>("pushButton_run");
        QVERIFY(!run->isEnabled());
        console.SetDocument(doc);
        QVERIFY(run->isEnabled());
        console.Input()->setPlainText("1 + 1");
        console.pbRun();
        QCOMPARE(console.Output()->toPlainText(), QString("It runs successfully. Result : 2"));
        console.Input()->setPlainText("var x = ;");
        console.pbRun();
        QVERIFY(console.Output()->toPlainText().contains("Line: "));
        console.Append("<b>bold</b>");
        QVERIFY(console.Output()->toPlainText().endsWith("<b>bold</b>"));
        console.pbClear();
        QCOMPARE(console.Output()->toPlainText(), QString());
        QCOMPARE(console.Input()->toPlainText(), QString("var x = ;"));
        // The document goes: Run turns off and pressing it does nothing.
        delete doc.data();
        QVERIFY(!run->isEnabled());
        console.pbRun();
        QCOMPARE(console.Output()->toPlainText(), QString());
        console.show();
        console.findChild<QCheckBox*>("checkBox_StaysOnTop")->setChecked(true);
        QVERIFY(console.isVisible());
        console.findChild<QCheckBox*>("checkBox_StaysOnTop")->setChecked(false);
        QVERIFY(console.isVisible());
    }
};

QTEST_MAIN(TestScriptDialogs)
#include "tst_scriptdialogs.moc"
