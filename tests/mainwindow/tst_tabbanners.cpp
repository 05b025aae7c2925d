// The banners above a document tab's pages in the real window: the ones opening a document asks
// for, the forms banner following "show FormWidget" (also for tabs already open once the
// preferences are accepted), Edit Document on a protected file, and what the buttons do.
#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "../document/controllerfixtures.h"
#include "app/settings/globalsettings.h"
#include "app/util/notavailable.h"
#include "app/widgets/messageboardrightbutton.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "mainwindow/messageboard.h"
#include "pageview/docpage.h"
#include "tabs/bannerboard.h"
#include "tabs/documentpropertiesrunner.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"
#include "tabs/scrollarea.h"

namespace {

const QByteArray kField =
    "<< /FT /Tx /T (Name) /V (empty) /Type /Annot /Subtype /Widget /Rect [20 700 200 720] /P 10 0 R >>";
const QByteArray kXfa = "<< /Length 9 >>\nstream\n<xdp:xdp>\nendstream";

// Records the properties page asked for instead of showing the dialog.
class PropertiesRecorder : public DocumentPropertiesRunner {
public:
    bool Run(QWidget*, QPDFDocument*, const QString&, int tab) override {
        tabs << tab;
        return false;
    }
    QList<int> tabs;
};

}  // namespace

class TestTabBanners : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<MainWindow> window_;
    QStringList notAvailable_;

    QTabPage* Tab() { return window_->DocTab()->CurrentPage(); }
    MessageBoard* Board() {
        QTabPage* tab = Tab();
        return tab && tab->Banners() ? dynamic_cast<MessageBoard*>(tab->Banners()->Widget()) : nullptr;
    }
    QList<int> Shown() {
        QList<int> types;
        if (MessageBoard* board = Board())
            for (MessageBase* banner : board->ShownMessages())
                types << banner->Type();
        return types;
    }
    void ClickButton(MessageType type, int index) {
        for (MessageBase* banner : Board()->ShownMessages())
            if (banner->Type() == type) {
                banner->RightButtons().at(index)->click();
                return;
            }
        QFAIL("banner not shown");
    }
    QString Write(const QString& name, const QByteArray& catalog, const QList<QByteArray>& objects, bool field) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        const QByteArray annots = field ? "/Annots [1000 0 R]" : "";
        return WriteFixturePdf(path, {{QSizeF(612, 792), "Form", 0, annots}}, catalog, objects) ? path : QString();
    }
    QString FormFile() { return Write("form.pdf", "/AcroForm << /Fields [1000 0 R] >>", {kField}, true); }
    void Open(const QString& path) {
        QVERIFY(!path.isEmpty());
        window_->OpenFile(path);
        QVERIFY(Tab());
        QCOMPARE(Tab()->GetFilePath(), path);
    }
    void SetFormsBanner(bool on) {
        GlobalSettings::SetShowFormWidget(GlobalSettings::Instance(), on);
        window_->ApplyAcceptedPreferences();
    }

private slots:
    void initTestCase() {
        SetNotAvailableSink([this](const QString& text) { notAvailable_ << text; });
        QVERIFY(dir_.isValid());
        InstallDocPageFactory();
        GlobalSettings::SetCreateBackupFile(GlobalSettings::Instance(), false);
        window_ = std::make_unique<MainWindow>(nullptr, QStringLiteral("/opt/pardeel/"), QString(), 0, false, false,
                                               false, false);
        window_->resize(1000, 800);
        window_->show();
    }

    void init() {
        while (QTabPage* tab = Tab()) {
            tab->Document()->SetModified(false);
            window_->CloseRequested(0, false);
        }
        notAvailable_.clear();
        SetFormsBanner(true);
    }

    // Opening asks for the forms banner (when wanted), then the static or dynamic XFA one.
    void openingBanners_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<bool>("field");
        QTest::addColumn<bool>("formsBanner");
        QTest::addColumn<QList<int>>("shown");
        const QByteArray fields = "/AcroForm << /Fields [1000 0 R] >>";
        const QByteArray xfa = "/AcroForm << /Fields [1000 0 R] /XFA 1001 0 R >>";
        QTest::newRow("form fields") << "fields.pdf" << fields << true << true << QList<int>{InteractiveForms};
        QTest::newRow("form fields, banner hidden") << "fields.pdf" << fields << true << false << QList<int>{};
        QTest::newRow("no fields") << "plain.pdf" << QByteArray() << false << true << QList<int>{};
        QTest::newRow("static XFA") << "static.pdf" << xfa << true << true
                                    << QList<int>{InteractiveForms, StaticXFAWarning};
        QTest::newRow("static XFA, banner hidden") << "static.pdf" << xfa << true << false
                                                   << QList<int>{StaticXFAWarning};
        QTest::newRow("dynamic XFA") << "dynamic.pdf" << xfa + " /NeedsRendering true" << true << true
                                     << QList<int>{InteractiveForms, XFAWarning};
    }

    void openingBanners() {
        QFETCH(QString, name);
        QFETCH(QByteArray, catalog);
        QFETCH(bool, field);
        QFETCH(bool, formsBanner);
        QFETCH(QList<int>, shown);
        SetFormsBanner(formsBanner);
        Open(Write(name, catalog, {kField, kXfa}, field));
        QVERIFY(Board());
        QCOMPARE(Shown(), shown);
        QVERIFY(Board()->isVisibleTo(Tab()));
        // The board sits above the pages.
        QVERIFY(Board()->mapTo(Tab(), QPoint(0, 0)).y() <= Tab()->PageScrollArea()->mapTo(Tab(), QPoint(0, 0)).y());
    }

    // Accepted preferences reach a tab already open and the tabs opened later; every tab has its
    // own board.
    void preferenceReachesOpenTabs() {
        Open(FormFile());
        QTabPage* first = Tab();
        QVERIFY(first->IsFormsBannerEnabled());
        SetFormsBanner(false);
        QVERIFY(!first->IsFormsBannerEnabled());
        Open(Write("second.pdf", "/AcroForm << /Fields [1000 0 R] >>", {kField}, true));
        QVERIFY(Tab() != first);
        QVERIFY(Tab()->Banners() != first->Banners());
        QCOMPARE(Shown(), QList<int>{});
        SetFormsBanner(true);
        QVERIFY(first->IsFormsBannerEnabled() && Tab()->IsFormsBannerEnabled());
    }

    // Highlight Fields turns the tab's field highlighting on, and off again.
    void highlightFieldsButton() {
        Open(FormFile());
        QVERIFY(!Tab()->IsHighlightFields());
        ClickButton(InteractiveForms, 0);
        QVERIFY(Tab()->IsHighlightFields());
        bool documentFlag = false;
        Tab()->Document()->GetHighlight(documentFlag);
        QVERIFY(documentFlag);
        ClickButton(InteractiveForms, 0);
        QVERIFY(!Tab()->IsHighlightFields());
        // The Forms menu command keeps to the same state, also across tabs.
        QAction* command = window_->Form()->actionHighlight_Fields;
        command->trigger();
        QVERIFY(command->isChecked());
        QVERIFY(Tab()->IsHighlightFields());
        QTabPage* highlighting = Tab();
        Open(Write("other.pdf", "/AcroForm << /Fields [1000 0 R] >>", {kField}, true));
        QVERIFY(!Tab()->IsHighlightFields());
        QVERIFY(!command->isChecked());
        window_->DocTab()->setCurrentWidget(highlighting);
        QVERIFY(command->isChecked());
    }

    // Edit Document on a file without modify rights shows the protected banner; its Change
    // button opens the document properties on their security page.
    void protectedDocument() {
        const QString plain = Write("plain.pdf", QByteArray(), {}, false);
        const QString locked = dir_.filePath("locked.pdf");
        QFile::remove(locked);
        int code = -1;
        RunTool("qpdf", {"--encrypt", "", "owner-secret", "256", "--modify=none", "--", plain, locked}, &code);
        QCOMPARE(code, 0);
        PropertiesRecorder recorder;
        QTabPage::SetDocumentPropertiesRunner(&recorder);
        Open(locked);
        QCOMPARE(Shown(), QList<int>{});
        window_->Form()->actionEdit_Document->trigger();
        QCOMPARE(Shown(), QList<int>{ProtectedDocument});
        ClickButton(ProtectedDocument, 0);
        QTabPage::SetDocumentPropertiesRunner(nullptr);
        QCOMPARE(recorder.tabs, QList<int>{1});

        Open(plain);
        window_->Form()->actionEdit_Document->trigger();
        QCOMPARE(Shown(), QList<int>{});
    }

    // The XFA banners: Learn More says it is not there yet, Open Settings asks for the
    // preferences on their XFA page.
    void xfaButtons() {
        Open(Write("static.pdf", "/AcroForm << /Fields [1000 0 R] /XFA 1001 0 R >>", {kField, kXfa}, true));
        QSignalSpy settings(window_->DocTab(), &QDocTab::openSettings);
        // The window would open the dialog: only the request is checked here.
        disconnect(window_->DocTab(), &QDocTab::openSettings, window_.get(), nullptr);
        ClickButton(StaticXFAWarning, 0);
        QCOMPARE(notAvailable_.size(), 1);
        QVERIFY(notAvailable_.first().contains(QStringLiteral("\"Learn More\"")));
        ClickButton(StaticXFAWarning, 1);
        QCOMPARE(settings.count(), 1);
        QCOMPARE(settings.first().first().toInt(), 2);
    }

    void cleanupTestCase() {
        init();
        window_.reset();
        SetNotAvailableSink({});
    }
};

QTEST_MAIN(TestTabBanners)
#include "tst_tabbanners.moc"
