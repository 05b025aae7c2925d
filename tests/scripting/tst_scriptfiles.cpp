// What the document object's scripts reach outside the document, through the real controller:
// form data written and read only where the user confirmed it (the save dialog, with its own
// question before a file is replaced, and a question naming a file to read), Save As offering
// the path, the file size, submission to a local web server after the question, mail through
// the mail layer after the question, and what safe mode stops.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "app/settings/globalsettings.h"
#include "document/documentservices.h"
#include "document/qpdfdocument.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "scripting/js/jsengine.h"
#include "tests/document/controllerfixtures.h"
#include "tests/scripting/scriptcontroller.h"
#include "tests/engine/forms/formfixture.h"

namespace {

// Every modal window the test answered, in order: "box: <text>" or "save dialog: <file>".
QStringList g_seen;

// Answers the next modal window of its kind once it shows: with a button, the next message box;
// with NoButton, the next file dialog, accepted with `file` ("+": the file it proposes) or
// rejected ("-"). `then` runs as the answer is given (before a dialog's accept, which may open
// a box of its own).
void AnswerNext(QMessageBox::StandardButton button, const QString& file = QString(),
                std::function<void()> then = nullptr) {
    QTimer::singleShot(20, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // A file answer waits for a file dialog, a box answer for a box.
        if (button != QMessageBox::NoButton && box) {
            g_seen << "box: " + box->text() + " " + box->informativeText();
            if (then)
                then();
            box->button(button) ? box->button(button)->click() : box->done(0);
            return;
        }
        if (button == QMessageBox::NoButton && dialog) {
            g_seen << "save dialog: " + dialog->selectedFiles().value(0);
            if (then)
                then();
            if (file == "-") {
                dialog->reject();
                return;
            }
            // Typed into the name box, as a user changes the file.
            if (file != "+")
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept, with its checks
            return;
        }
        AnswerNext(button, file, then);
    });
}

// The next save dialog: accepted with `file` ("+": the file it proposes) or rejected ("-").
void AnswerDialog(const QString& file, std::function<void()> then = nullptr) {
    AnswerNext(QMessageBox::NoButton, file, then);
}

bool ModalOpen() {
    return QApplication::activeModalWidget() != nullptr;
}

// What reached the mail layer.
QStringList g_mail;

class RecordingSender : public MailSender {
public:
    void ParseMailtoUrl(const QString& url) override { g_mail << "mailto " + url; }
    bool SendData(const QByteArray& data, const QString& extension, bool& direct) override {
        g_mail << "data " + extension + " " + QString::number(data.size());
        direct = false;
        return true;
    }
    bool SendMail(const QByteArray& data, bool ui, const QString& to, const QString& subject, const QString& cc,
                  const QString& bcc, const QString& body, const QString& path) override {
        g_mail << QString("mail to=%1 cc=%2 bcc=%3 subject=%4 body=%5 ui=%6 %7 %8")
                      .arg(to, cc, bcc, subject, body)
                      .arg(ui)
                      .arg(data.startsWith("%FDF") ? "form data" : data.isEmpty() ? "no data" : "other data")
                      .arg(QFileInfo(path).fileName());
        return true;
    }
};

// A web server on 127.0.0.1 that answers every request with 200 and keeps the bodies.
class LocalServer : public QTcpServer {
public:
    QList<QByteArray> bodies;
    QList<QByteArray> heads;
    LocalServer() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                auto* buffer = new QByteArray;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const int end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    int length = 0;
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toInt();
                    if (buffer->size() < end + 4 + length)
                        return;
                    heads << head;
                    bodies << buffer->mid(end + 4, length);
                    buffer->clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                    delete buffer;
                    socket->deleteLater();
                });
            }
        });
    }
    QString Url() const { return QString("http://127.0.0.1:%1/submit").arg(serverPort()); }
};

// The fields of a saved file and their values, as qpdf reads them.
QMap<QString, QString> QpdfFieldValues(const QString& path) {
    QProcess qpdf;
    qpdf.start("qpdf", {"--json", "--json-key=acroform", path});
    qpdf.waitForFinished(60000);
    const QByteArray json = qpdf.readAllStandardOutput();
    QMap<QString, QString> values;
    for (const QJsonValue& field : QJsonDocument::fromJson(json).object()["acroform"].toObject()["fields"].toArray()) {
        const QJsonObject f = field.toObject();
        const QJsonValue v = f["value"];
        values[f["fullname"].toString()] = v.isString() ? v.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    }
    return values;
}

}  // namespace

class TestScriptFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path_;

    struct Open : ScriptController {
        using ScriptController::ScriptController;
        QString Value(const char* name) const {
            CPDF_InterForm* form = Env()->GetSDKDocument()->GetInterForm()->GetInterForm();
            CPDF_FormField* field = form->GetField(0, CFX_WideString::FromQString(name));
            return field ? field->GetValue().ToQString() : QString("(none)");
        }
        // The value of an expression, as text.
        QString Eval(const QString& expression) {
            Run("getField('name').value = String(" + expression + ");");
            return Value("name");
        }
    };

    static void SetSafeMode(bool on) { GlobalSettings::SetEnableJavascriptSafemode(GlobalSettings::Instance(), on); }
    static QString Quoted(const QString& text) { return "'" + QString(text).replace('\\', "\\\\").replace('\'', "\\'") + "'"; }
    QString Copy(const QString& name) {
        const QString copy = dir_.filePath(name);
        QFile::remove(copy);
        QFile::copy(path_, copy);
        return copy;
    }

private slots:
    void initTestCase() {
        RegisterJSEngineFactory();
        path_ = dir_.filePath("form.pdf");
        QFile file(path_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(FormFixture());
        file.close();
        SetSafeMode(false);
        SetMailSenderFactory([] { return std::unique_ptr<MailSender>(new RecordingSender); });
    }

    void init() {
        g_seen.clear();
        g_mail.clear();
        SetSafeMode(false);
    }

    // Values exported by a script and imported by a script into a fresh copy of the form give
    // the same fields by qpdf; the write goes where the user confirmed in the save dialog, the
    // read only after the question naming the file.
    void exportThenImportIntoAFreshCopy() {
        const QString fdf = dir_.filePath("data.fdf");
        QFile::remove(fdf);
        const QString exported = dir_.filePath("exported.pdf");
        {
            Open o(Copy("source.pdf"));
            o.Run("getField('name').value = 'Ann \u00e9'; getField('addr.street').value = 'High St';"
                  "getField('size').value = 'L'; getField('agree').value = 'Off';");
            AnswerDialog("+");
            o.Run("this.exportAsFDF(true, true, null, true, " + Quoted(fdf) + ");");
            QCOMPARE(g_seen, QStringList{"save dialog: " + fdf});
            QVERIFY(QFileInfo(fdf).isFile());
            QVERIFY(RunTool("cat", {fdf}).startsWith("%FDF"));
            QVERIFY(o.doc->SaveFile(exported, nullptr, false));
        }
        g_seen.clear();
        const QString imported = dir_.filePath("imported.pdf");
        {
            Open fresh(Copy("fresh.pdf"));
            QCOMPARE(fresh.Value("name"), QString::fromUtf8("Grüße"));
            AnswerNext(QMessageBox::Yes);
            fresh.Run("this.importAnFDF(" + Quoted(fdf) + ");");
            QCOMPARE(g_seen.size(), 1);
            QVERIFY2(g_seen[0].contains(fdf), qPrintable(g_seen[0]));
            QCOMPARE(fresh.Value("name"), QString::fromUtf8("Ann é"));
            QVERIFY(fresh.doc->IsModifiedFlag());
            QVERIFY(fresh.doc->SaveFile(imported, nullptr, false));
        }
        const QMap<QString, QString> before = QpdfFieldValues(exported);
        const QMap<QString, QString> after = QpdfFieldValues(imported);
        QVERIFY(before.size() > 5);
        QCOMPARE(before.value("addr.street"), QString("u:High St"));  // qpdf marks text strings "u:"
        QCOMPARE(after, before);
    }

    // Which fields an export holds: bAllFields keeps empty fields, bNoPassword leaves password
    // fields out; a name list does not narrow the selection.
    void exportSelection_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("emptyField");
        QTest::addColumn<bool>("passwordField");
        QTest::newRow("all, passwords too, one name") << "true, false, ['name']" << true << true;
        QTest::newRow("defaults") << "" << false << false;
        QTest::newRow("all but passwords") << "true, true" << true << false;
    }
    void exportSelection() {
        QFETCH(QString, arguments);
        Open o(Copy("selection.pdf"));
        o.Run("getField('pass').value = 'secret'; getField('addr.street').value = '';");
        const QString fdf = dir_.filePath("selection.fdf");
        QFile::remove(fdf);
        AnswerDialog(fdf);
        o.Run("this.exportAsFDF(" + arguments + ");");
        QFile file(fdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        QVERIFY(data.contains("(name)") && data.contains("(comb)"));
        QTEST(data.contains("street)"), "emptyField");  // "(street)" in a Kids tree or "(addr.street)"
        QTEST(data.contains("(pass)"), "passwordField");
        QCOMPARE(data.contains("secret"), data.contains("(pass)"));
    }

    // The write gate: the path a script gives is only proposed; declining writes nothing, an
    // existing file is replaced only after the dialog's own question, a relative path or one
    // with ".." is shown as the file it really names, and /~/ is the home folder.
    void writesGoWhereTheUserConfirms() {
        Open o(Copy("gate.pdf"));
        const QString target = dir_.filePath("declined.fdf");
        QFile::remove(target);
        AnswerDialog("-");
        o.Run("this.exportAsFDF(true, true, null, true, " + Quoted(target) + ");");
        QCOMPARE(g_seen, QStringList{"save dialog: " + target});
        QVERIFY(!QFile::exists(target));

        // An existing file: the dialog asks before replacing it; No keeps the file.
        const QString existing = dir_.filePath("existing.fdf");
        QFile keep(existing);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep me");
        keep.close();
        g_seen.clear();
        // The save dialog accepted with the proposed file, its question about replacing answered
        // No, then the dialog closed.
        AnswerDialog("+", [] { AnswerNext(QMessageBox::No, QString(), [] { AnswerDialog("-"); }); });
        o.Run("this.exportAsFDF(false, true, null, true, 'existing.fdf');");
        QVERIFY2(g_seen.size() == 3 && g_seen[0] == "save dialog: " + existing, qPrintable(g_seen.join('\n')));
        QVERIFY2(g_seen[1].contains("existing.fdf") && g_seen[1].contains("replace"), qPrintable(g_seen[1]));
        QCOMPARE(RunTool("cat", {existing}), QString("keep me"));

        // The user may choose another file than the one proposed: that one is written.
        g_seen.clear();
        const QString chosen = dir_.filePath("chosen.fdf");
        QFile::remove(chosen);
        AnswerDialog(chosen);
        o.Run("this.exportAsFDF(false, true, null, true, ' sub/../other.fdf\\n');");
        QCOMPARE(g_seen, QStringList{"save dialog: " + dir_.filePath("other.fdf")});
        QVERIFY(QFileInfo(chosen).isFile());
        QVERIFY(!QFile::exists(dir_.filePath("other.fdf")));

        // Without a path the same save dialog opens (never a silent write).
        g_seen.clear();
        AnswerDialog("-");
        o.Run("this.exportAsFDF();");
        QCOMPARE(g_seen.size(), 1);
        QVERIFY(g_seen[0].startsWith("save dialog: "));

        // /~/ names the home folder: the dialog proposes that file (declined here).
        g_seen.clear();
        AnswerDialog("-");
        o.Run("this.exportAsFDF(false, true, null, true, '/~/from script.fdf');");
        QCOMPARE(g_seen, QStringList{"save dialog: " + QDir::homePath() + "/from script.fdf"});
    }

    // The read gate: No reads nothing; a file that does not exist is not asked about.
    void readsOnlyAfterYes() {
        const QString fdf = dir_.filePath("values.fdf");
        {
            Open source(Copy("values.pdf"));
            source.Run("getField('name').value = 'from file';");
            AnswerDialog("+");
            source.Run("this.exportAsFDF(true, true, null, true, " + Quoted(fdf) + ");");
            QVERIFY(QFile::exists(fdf));
        }
        Open o(Copy("reader.pdf"));
        g_seen.clear();
        AnswerNext(QMessageBox::No);
        o.Run("this.importAnFDF('values.fdf');");
        QCOMPARE(g_seen.size(), 1);
        QVERIFY2(g_seen[0].contains(fdf), qPrintable(g_seen[0]));
        QCOMPARE(o.Value("name"), QString::fromUtf8("Grüße"));
        QVERIFY(!o.doc->IsModifiedFlag());
        g_seen.clear();
        o.Run("this.importAnFDF('/no/such/file.fdf');");
        QVERIFY(!ModalOpen());
        QVERIFY(g_seen.isEmpty());
        QCOMPARE(o.Value("name"), QString::fromUtf8("Grüße"));
    }

    // saveAs offers the path (white space dropped, /~/ the home folder) to the window's Save As
    // road, which shows its save dialog; the conversion is "pdf" for 0. The file size is the
    // file's on disk, not the unsaved state.
    void saveAsAndFileSize() {
        Open o(Copy("size.pdf"));
        QSignalSpy saveAs(o.doc.data(), &QPDFDocument::saveAsFileName);
        o.Run("this.saveAs('\\t/~/copy.pdf ');");
        QCOMPARE(saveAs.count(), 1);
        QCOMPARE(saveAs.last().at(0).toString(), QDir::homePath() + "/copy.pdf");
        QCOMPARE(saveAs.last().at(1).toString(), QString("pdf"));
        o.Run("this.saveAs('copy.txt', 1);");
        QCOMPARE(saveAs.last().at(0).toString(), dir_.filePath("copy.txt"));
        QCOMPARE(saveAs.last().at(1).toString(), QString());
        const QString size = QString::number(QFileInfo(dir_.filePath("size.pdf")).size());
        QCOMPARE(o.Eval("this.filesize"), size);
        o.Run("getField('addr.street').value = 'a much longer street name than before';");
        QCOMPARE(o.Eval("this.filesize"), size);
    }

    // Timers through the controller's own timers: an interval repeats until cleared (clearing it
    // twice is harmless), a time-out fires once.
    void timersThroughTheHost() {
        Open o(Copy("timers.pdf"));
        o.Run("var ticks = 0, once = 0;"
              "var t = app.setInterval('ticks++; getField(\\'name\\').value = String(ticks);', 20);"
              "app.setTimeOut('once++; getField(\\'addr.street\\').value = String(once);', 20);");
        QTRY_VERIFY_WITH_TIMEOUT(o.Value("name").toInt() >= 3, 20000);
        o.Run("app.clearInterval(t); app.clearInterval(t);");
        const QString stopped = o.Value("name");
        QTest::qWait(200);
        QCOMPARE(o.Value("name"), stopped);
        QCOMPARE(o.Value("addr.street"), QString("1"));
    }

    // Safe mode: the file functions, closing and mail do nothing and ask nothing; submission
    // still asks.
    void safeModeMatrix() {
        SetSafeMode(true);
        Open o(Copy("safe.pdf"));
        QSignalSpy saveAs(o.doc.data(), &QPDFDocument::saveAsFileName);
        QSignalSpy closed(o.doc.data(), QOverload<bool>::of(&QPDFDocument::JSCloseDoc));
        const QString fdf = dir_.filePath("safe.fdf");
        QFile::remove(fdf);
        o.Run("this.exportAsFDF(true, false, null, true, " + Quoted(fdf) + ");");
        o.Run("this.importAnFDF(" + Quoted(path_) + ");");
        o.Run("this.importAnFDF();");
        o.Run("this.saveAs('x.pdf');");
        o.Run("this.deletePages(0);");
        o.Run("this.closeDoc(true);");
        o.Run("this.mailDoc(true, 'a@example.org'); this.mailForm(false, 'b@example.org');");
        o.Run("app.mailMsg(true, 'c@example.org');");
        QVERIFY(!ModalOpen());
        QVERIFY(g_seen.isEmpty());
        QVERIFY(!QFile::exists(fdf));
        QCOMPARE(saveAs.count(), 0);
        QCOMPARE(g_mail, QStringList());
        QTest::qWait(400);  // longer than a close's delay
        QCOMPARE(closed.count(), 0);
        QCOMPARE(o.doc->PageCount(), 1);
        // Submission is not gated by safe mode: its question comes (No here).
        AnswerNext(QMessageBox::No);
        o.Run("this.submitForm('http://127.0.0.1:1/x');");
        QCOMPARE(g_seen.size(), 1);
        QVERIFY(g_seen[0].contains("http://127.0.0.1:1/x"));
    }

    // submitForm reaches a local web server after Yes: FDF, URL-encoded data with bFDF false,
    // nothing when a required field to be sent is empty, nothing after No.
    void submitToALocalServer() {
        LocalServer server;
        QVERIFY(server.isListening());
        Open o(Copy("submit.pdf"));
        o.Run("getField('name').value = 'Ann & Bob';");
        AnswerNext(QMessageBox::Yes);
        o.Run("this.submitForm('" + server.Url() + "', true, false, ['name', 'addr.street']);");
        QTRY_COMPARE_WITH_TIMEOUT(server.bodies.size(), 1, 60000);
        QVERIFY(server.heads[0].startsWith("POST /submit"));
        QVERIFY(server.bodies[0].startsWith("%FDF"));
        QVERIFY(server.bodies[0].contains("(name)"));
        QVERIFY(server.bodies[0].contains("(Main St)"));
        QVERIFY(!server.bodies[0].contains("(comb)"));
        QVERIFY2(g_seen.size() == 1 && g_seen[0].contains(server.Url()), qPrintable(g_seen.join('\n')));

        AnswerNext(QMessageBox::Yes);
        o.Run("this.submitForm({cURL: '" + server.Url() + "', bFDF: false, aFields: ['name', 'addr.street']});");
        QTRY_COMPARE_WITH_TIMEOUT(server.bodies.size(), 2, 60000);
        QCOMPARE(server.bodies[1], QByteArray("name=Ann%20%26%20Bob&addr.street=Main%20St"));

        // "addr.city" is required and empty: nothing is sent, nothing is asked.
        g_seen.clear();
        o.Run("this.submitForm('" + server.Url() + "', true, true, ['addr']);");
        QVERIFY(g_seen.isEmpty());
        // No sends nothing.
        AnswerNext(QMessageBox::No);
        o.Run("this.submitForm('" + server.Url() + "', true, false, ['name']);");
        QCOMPARE(g_seen.size(), 1);
        QTest::qWait(200);
        QCOMPARE(server.bodies.size(), 2);
    }

    // mailDoc and mailForm reach the mail layer only after Yes, with the recipients the
    // question named; the form's data travels with mailForm, the document with mailDoc.
    void mailReachesTheSenderAfterYes() {
        Open o(Copy("mail.pdf"));
        AnswerNext(QMessageBox::No);
        o.Run("this.mailDoc(false, 'no@example.org');");
        QCOMPARE(g_seen.size(), 1);
        QVERIFY(g_seen[0].contains("To: no@example.org"));
        QCOMPARE(g_mail, QStringList());

        g_seen.clear();
        AnswerNext(QMessageBox::Yes);
        o.Run("this.mailDoc({cTo: 'ann@example.org', cSubject: 'Form'}, 'x', 'cc@example.org');");
        QVERIFY(g_seen.value(0).contains("Cc: cc@example.org"));
        QVERIFY(g_seen.value(0).contains("Attachment: mail.pdf"));
        QCOMPARE(g_mail, QStringList{"mail to=ann@example.org cc=cc@example.org bcc= subject=Form body= ui=1 "
                                     "no data mail.pdf"});

        g_mail.clear();
        AnswerNext(QMessageBox::Yes);
        o.Run("this.mailForm(false, 'bob@example.org', '', 'bcc@example.org', 'Data', 'Hello');");
        QCOMPARE(g_mail, QStringList{"mail to=bob@example.org cc= bcc=bcc@example.org subject=Data body=Hello ui=0 "
                                     "form data mail.pdf"});
    }
};

QTEST_MAIN(TestScriptFiles)
#include "tst_scriptfiles.moc"
