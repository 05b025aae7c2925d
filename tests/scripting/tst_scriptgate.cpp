// What scripts reach outside their document through the controller: web and mail addresses ask
// first with the exact target (and an "allow for this document" box), other schemes are refused
// and logged, mail names its recipients and attachment, and a close requested while a script
// waits in its alert happens only after the script has ended.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "document/enginecallbacks.h"
#include "document/qpdfdocument.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "scripting/js/jsengine.h"
#include "tests/document/controllerfixtures.h"
#include "tests/scripting/scriptcontroller.h"

namespace {

// Answers the next message box with a button, ticking its check box first when asked; the
// box's texts go to *seen.
void AnswerNextBox(QMessageBox::StandardButton button, QString* seen = nullptr, bool tick = false) {
    QTimer::singleShot(0, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                if (seen)
                    *seen = box->text() + "|" + box->informativeText();
                if (tick && box->checkBox())
                    box->checkBox()->setChecked(true);
                box->button(button) ? box->button(button)->click() : box->done(0);
                return;
            }
        }
        AnswerNextBox(button, seen, tick);
    });
}

bool BoxOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            return true;
    return false;
}

}  // namespace

class TestScriptGate : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;

    using Open = ScriptController;

private slots:
    void initTestCase() {
        RegisterJSEngineFactory();
        path_ = dir_.filePath("gate form.pdf");
        QVERIFY(WriteFixturePdf(path_, NumberedPages(2)));
        GlobalSettings::SetEnableJavascriptSafemode(GlobalSettings::Instance(), false);
    }

    void addressesFromScripts() {
        Open o(path_);
        QSignalSpy opened(o.doc.data(), &QPDFDocument::openURL);
        // Only web and mail addresses; anything else is refused without a question (and logged).
        o.Run("app.launchURL('file:///etc/passwd')");
        o.Run("app.launchURL('x-unknown:run')");
        QVERIFY(!BoxOpen());
        QCOMPARE(opened.count(), 0);
        // A web address asks, naming it; No opens nothing.
        QString seen;
        AnswerNextBox(QMessageBox::No, &seen);
        o.Run("app.launchURL('https://example.org/a?b=1')");
        QVERIFY2(seen.contains("https://example.org/a?b=1"), qPrintable(seen));
        QCOMPARE(opened.count(), 0);
        // Yes opens it, and asks again next time.
        AnswerNextBox(QMessageBox::Yes);
        o.Run("app.launchURL('https://example.org/a')");
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.last().at(0).toString(), QString("https://example.org/a"));
        QCOMPARE(opened.last().at(1).toBool(), false);
        // The link road knows the address was asked for, once.
        QVERIFY(o.doc->TakeScriptAskedURL("https://example.org/a"));
        QVERIFY(!o.doc->TakeScriptAskedURL("https://example.org/a"));
        QVERIFY(!o.doc->TakeScriptAskedURL("https://example.org/a?b=1"));
        // Yes with "allow for this document": no more questions for this document.
        seen.clear();
        AnswerNextBox(QMessageBox::Yes, &seen, true);
        o.Run("app.launchURL('mailto:someone@example.org')");
        QVERIFY(!seen.isEmpty());
        QCOMPARE(opened.count(), 2);
        o.Run("app.launchURL('http://example.org/c')");
        QVERIFY(!BoxOpen());
        QCOMPARE(opened.count(), 3);
        // The allowance lasts until the document closes: a new one asks again.
        Open again(path_);
        QSignalSpy openedAgain(again.doc.data(), &QPDFDocument::openURL);
        seen.clear();
        AnswerNextBox(QMessageBox::No, &seen);
        again.Run("app.launchURL('http://example.org/c')");
        QVERIFY(seen.contains("http://example.org/c"));
        QCOMPARE(openedAgain.count(), 0);
    }

    void mailNamesRecipientsAndAttachment() {
        Open o(path_);
        QString seen;
        AnswerNextBox(QMessageBox::No, &seen);
        // The engine's road, through the records it calls the controller by.
        EngineCallbackRecords records;
        FillEngineCallbackRecords(records, o.doc.data());
        char data[] = "data";
        const auto w = [](const char16_t* text) { return reinterpret_cast<FPDF_WIDESTRING>(text); };
        records.jsPlatform.Doc_mail(&records.jsPlatform, data, 4, false, w(u"to@example.org"), w(u"Subject"),
                                    w(u"cc@example.org"), w(u"bcc@example.org"), w(u"Body"));
        QVERIFY2(seen.contains("To: to@example.org"), qPrintable(seen));
        QVERIFY(seen.contains("Cc: cc@example.org"));
        QVERIFY(seen.contains("Bcc: bcc@example.org"));
        QVERIFY(seen.contains("Attachment: gate form.pdf"));
        // A script's mail goes through the same question.
        seen.clear();
        AnswerNextBox(QMessageBox::No, &seen);
        o.Run("app.mailMsg(false, 'script@example.org')");
        QVERIFY2(seen.contains("To: script@example.org"), qPrintable(seen));
    }

    // A timer script asks to close the document while another script waits in its alert: the
    // close comes only after the alert's script has ended, so the runtime is not torn down under
    // it; the tab then deletes the document.
    void closeWaitsForScriptInAlert() {
        auto* o = new Open(path_);
        bool alertReturned = false, closedWhileRunning = false;
        QSignalSpy closed(o->doc.data(), QOverload<bool>::of(&QPDFDocument::JSCloseDoc));
        connect(o->doc.data(), QOverload<bool>::of(&QPDFDocument::JSCloseDoc), this, [&, o](bool) {
            closedWhileRunning = !alertReturned;
            o->doc->deleteLater();
        });
        QPDFDocument* doc = o->doc;
        QTimer::singleShot(50, doc, [doc] { doc->CloseDocumentLater(false); });
        // The box stays open well past the close's delay.
        QTimer::singleShot(1200, [] { AnswerNextBox(QMessageBox::Ok); });
        o->Run("app.alert('waiting'); global.after = 1;");
        alertReturned = true;
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 60000);
        QVERIFY(!closedWhileRunning);
        QTRY_VERIFY_WITH_TIMEOUT(o->doc.isNull(), 60000);
        delete o;
    }
};

QTEST_MAIN(TestScriptGate)
#include "tst_scriptgate.moc"
