/*
 * Checks the start-up helpers in-process: version and help texts, option parsing, applying options
 * to the settings, messages for an already running copy, the choice of language and the loading of
 * translations. Cases come mostly from tables: Qt Test runs a slot once per row that its _data
 * partner adds, and QFETCH reads the columns by name. The option tests go through Parse, which
 * gives them a filled parser to hand to the helper under test. The tests share one process, so the
 * settings singleton, the installed translators and the current directory are seeded before use or
 * put back afterwards.
 */
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "app/settings/globalsettings.h"
#include "app/startup/commandline.h"
#include "app/startup/translations.h"

namespace {

// Knows two source texts in the QObject context and answers a null string for anything else, which
// Qt takes as "no translation", so it falls back to other translators and finally to the source
// text. This shows that the version text is put together from separately translated words around
// an untranslated number.
class WordTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QLatin1String(context) != QLatin1String("QObject"))
            return QString();
        if (QLatin1String(source) == QLatin1String("Build"))
            return QStringLiteral("Sborka");
        if (QLatin1String(source) == QLatin1String("64 bit"))
            return QStringLiteral("64-bitnaya");
        return QString();
    }
    // A QTranslator with no loaded file reports itself as empty. The words here live in code, so
    // without this override Qt would treat the translator as having no content when it is
    // installed.
    bool isEmpty() const override { return false; }
};

// QCommandLineParser skips the first list entry as the program name, so a name is put in front;
// without it {"--open"} would parse as no options at all. parse() reports an error by returning
// false, where process() would end the test program. Pass a fresh parser, since Qt refuses to add
// the same option twice.
bool Parse(QCommandLineParser& parser, const QStringList& args) {
    RegisterCommandLineOptions(parser);
    return parser.parse(QStringList{QStringLiteral("pardeel")} + args);
}

}  // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void versionBuildText() {
        QCOMPARE(VersionBuildText(), QStringLiteral("Build 5.9.86, 64 bit"));
        WordTranslator translator;
        QCoreApplication::installTranslator(&translator);
        // The text is taken and the translator removed before the comparison, because a failing
        // QCOMPARE returns from the test at once.
        const QString translated = VersionBuildText();
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, QStringLiteral("Sborka 5.9.86, 64-bitnaya"));
    }

    void helpText() {
        const QString expected = QStringLiteral(
            "Pardeel 5<br/>"
            "Build 5.9.86, 64 bit<br/>"
            "Copyright (C) 2010-2026 Tolvane. All rights reserved.<br/>"
            "https://www.tolvane.com<br/>"
            "<br/>"
            "usage: Pardeel.exe file.pdf -p 2<br/>"
            "<br/>"
            "Allowed options:<br/>"
            "<br/>"
            "--check-updates             : allows application to check for updates<br/>"
            "--no-check-updates          : forbids application from checking for updates<br/>"
            "--open                      : open files<br/>"
            "--combine                   : combine files<br/>"
            "--printing-logs             : additional printing logs<br/>"
            "--scanner-logs              : additional scaner logs<br/>"
            "--page                      : the page number of the document to display<br/>"
            "--help, -h                  : show this output<br/>"
            "<br/>");
        QCOMPARE(CommandLineHelpText(), expected);
        // Option names are padded so that the colons line up at index 28, counted from zero:
        // "--open" has 6 characters and gets 22 blanks. The prefix test leaves out lines such as
        // the web address and "Allowed options:", whose colons stand elsewhere.
        for (const QString& line : CommandLineHelpText().split(QStringLiteral("<br/>")))
            if (line.startsWith(QLatin1String("--")))
                QCOMPARE(line.indexOf(QLatin1Char(':')), 28);
    }

    void helpBox() {
        QString title, informative;
        // The start values differ from the expected ones, so the checks at the end fail if the
        // lambda never fills them in.
        Qt::TextFormat format = Qt::PlainText;
        bool parentless = false;
        // The help box is modal and holds up the call below, so the timer is queued first and
        // fires inside the box's own event loop. The lambda copies what is to be checked and
        // closes the box, which lets the call return. The box may be gone after that, so nothing
        // outside the lambda touches it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            informative = box->informativeText();
            format = box->textFormat();
            parentless = box->parentWidget() == nullptr;
            box->close();
        });
        QCOMPARE(ShowCommandLineHelp(), 0);
        QCOMPARE(title, QStringLiteral("Info"));
        QCOMPARE(informative, QStringLiteral("<nobr>") + CommandLineHelpText() + QStringLiteral("</nobr>"));
        // The line breaks and the nobr tags work as markup only in rich text; as plain text they
        // would be shown literally.
        QCOMPARE(format, Qt::RichText);
        QVERIFY(parentless);
    }

    // In rows with ok set to false the file and page columns are only fillers, since the test
    // returns before it reads the results.
    void parsing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::newRow("file and page") << QStringList{"/d/a.pdf", "--page", "5"} << true << "/d/a.pdf" << 5;
        // The parser accepts any string as an option value, so this row parses well and the number
        // conversion then yields 0. The same 0 is expected when no page is given.
        QTest::newRow("page not a number") << QStringList{"a.pdf", "--page", "x5"} << true << "a.pdf" << 0;
        QTest::newRow("page with equals") << QStringList{"--page=12", "a.pdf"} << true << "a.pdf" << 12;
        // After a single dash the parser reads separate letters, here p, r, i, n and t. They must
        // be accepted, and a.pdf must remain a positional argument instead of being taken as a
        // value.
        QTest::newRow("print letters") << QStringList{"-print", "a.pdf"} << true << "a.pdf" << 0;
        // Contradicting switches are no parse error; which of them wins is settled when they are
        // applied to the settings. The -h is merely recorded here, as parse() does not act on it.
        QTest::newRow("all switches") << QStringList{"--read-only",
                                                     "--read-write",
                                                     "--check-updates",
                                                     "--no-check-updates",
                                                     "--printing-logs",
                                                     "--scanner-logs",
                                                     "--open",
                                                     "--combine",
                                                     "-h"}
                                      << true << "" << 0;
        QTest::newRow("unknown long") << QStringList{"--bogus"} << false << "" << 0;
        // Fails although --page exists, because one dash means single letters and not a long name.
        QTest::newRow("unknown letters") << QStringList{"-page"} << false << "" << 0;
        QTest::newRow("value on a switch") << QStringList{"--open=yes"} << false << "" << 0;
        QTest::newRow("page without value") << QStringList{"--page"} << false << "" << 0;
    }
    void parsing() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(QString, file);
        QFETCH(int, page);
        QCommandLineParser parser;
        QCOMPARE(Parse(parser, args), ok);
        if (!ok) {
            QVERIFY(!parser.errorText().isEmpty());
            return;
        }
        // value(0) yields an empty string when there is no positional argument, which is what the
        // row with only switches expects.
        QCOMPARE(parser.positionalArguments().value(0), file);
        QCOMPARE(CommandLinePage(parser), page);
    }

    // Read-only has three outcomes: stored as true, stored as false, or no key at all. An invalid
    // QVariant, named removed below, stands for the missing key.
    void applyToSettings_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QVariant>("readOnly");
        QTest::addColumn<bool>("printingLogs");
        QTest::addColumn<bool>("scannerLogs");
        QTest::addColumn<QVariant>("checkUpdates");
        const QVariant removed;
        // With no options both log settings drop from the seeded true to false, so the log
        // switches hold for one run only, while read-only keeps its stored false.
        QTest::newRow("nothing") << QStringList{"a.pdf"} << QVariant(false) << false << false
                                 << QVariant(false);
        QTest::newRow("read-only") << QStringList{"--read-only"} << QVariant(true) << false << false
                                   << QVariant(false);
        QTest::newRow("read-write") << QStringList{"--read-write"} << removed << false << false
                                    << QVariant(false);
        // The key must be gone even though --read-only was given too.
        QTest::newRow("both: read-write wins")
            << QStringList{"--read-only", "--read-write"} << removed << false << false << QVariant(false);
        QTest::newRow("logs") << QStringList{"--printing-logs", "--scanner-logs"} << QVariant(false) << true
                              << true << QVariant(false);
        QTest::newRow("check-updates")
            << QStringList{"--check-updates"} << QVariant(false) << false << false << QVariant(true);
        QTest::newRow("no-check-updates")
            << QStringList{"--no-check-updates"} << QVariant(false) << false << false << QVariant(false);
    }
    void applyToSettings() {
        QFETCH(QStringList, args);
        QFETCH(QVariant, readOnly);
        QFETCH(bool, printingLogs);
        QFETCH(bool, scannerLogs);
        QFETCH(QVariant, checkUpdates);
        // The rows share this singleton, so the store is seeded anew for each one and no row
        // depends on what the previous one left. The logs start as true to make their reset
        // visible.
        GlobalSettings* s = GlobalSettings::Instance();
        // A store in which the earlier run left read-only off, logs on and updates forbidden.
        GlobalSettings::SetReadOnly(s, false);
        GlobalSettings::SetPrintingLogs(s, true);
        GlobalSettings::SetScannerLogs(s, true);
        GlobalSettings::SetCheckUpdatesAllowed(s, false);
        QCommandLineParser parser;
        QVERIFY(Parse(parser, args));
        ApplyCommandLineToSettings(parser);
        // A stored false and a missing key both read as false, so Contains is needed to tell them
        // apart.
        QCOMPARE(s->Contains(QStringLiteral("read-only")), readOnly.isValid());
        if (readOnly.isValid())
            QCOMPARE(s->Value(QStringLiteral("read-only")).toBool(), readOnly.toBool());
        // An invalid QVariant converts to false, so for the rows where the key is removed this
        // also checks that the getter answers false without a key.
        QCOMPARE(GlobalSettings::GetReadOnly(s), readOnly.toBool());
        QCOMPARE(s->Value(QStringLiteral("printing-logs")).toBool(), printingLogs);
        QCOMPARE(s->Value(QStringLiteral("scanner-logs")).toBool(), scannerLogs);
        QCOMPARE(GlobalSettings::GetCheckUpdatesAllowed(s), checkUpdates.toBool());
    }

    // Only the exact form of program name, -print and one file counts as a start from the printer.
    // Another order, a missing file or an extra argument must give false.
    void fromPrinter_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("expected");
        QTest::newRow("print then file") << QStringList{"pardeel", "-print", "a.pdf"} << true;
        QTest::newRow("file then print") << QStringList{"pardeel", "a.pdf", "-print"} << false;
        QTest::newRow("print alone") << QStringList{"pardeel", "-print"} << false;
        QTest::newRow("four arguments") << QStringList{"pardeel", "-print", "a.pdf", "x"} << false;
        QTest::newRow("other option") << QStringList{"pardeel", "--open", "a.pdf"} << false;
    }
    void fromPrinter() {
        QFETCH(QStringList, args);
        QFETCH(bool, expected);
        // argv will hold bare pointers into these arrays, so the list is filled completely before
        // the first pointer is taken and has to live until the call is over.
        QList<QByteArray> bytes;
        std::vector<char*> argv;
        for (const QString& a : args)
            bytes << a.toLocal8Bit();
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        // Follows the convention of main, where argv[argc] is null. The closing entry is not
        // counted: three arguments give argc 3 and a vector of four pointers.
        argv.push_back(nullptr);
        QCOMPARE(IsFromPrinterStart(int(args.size()), argv.data()), expected);
    }

    void pathMessage() {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("doc one.pdf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The current directory belongs to the whole process. The three relative names are
        // resolved inside the temporary folder, and the old directory is restored before any
        // comparison can leave the test early.
        const QString saved = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const QString relative = SingleInstancePathMessage(QStringLiteral("doc one.pdf"), false);
        const QString missing = SingleInstancePathMessage(QStringLiteral("missing.pdf"), false);
        const QString printed = SingleInstancePathMessage(QStringLiteral("doc one.pdf"), true);
        QDir::setCurrent(saved);
        const QString absolute = QFileInfo(file.fileName()).absoluteFilePath();
        QCOMPARE(relative, absolute);
        // A relative name that matches no file in the current directory is passed on unchanged.
        QCOMPARE(missing, QStringLiteral("missing.pdf"));
        // The blank in "doc one.pdf" is neither quoted nor escaped; the path is simply everything
        // after the prefix and its space.
        QCOMPARE(printed, QStringLiteral("--from-printer ") + absolute);
        QCOMPARE(SingleInstancePathMessage(QString(), false), QString());
        // Separators stay as they are on this platform.
        QCOMPARE(SingleInstancePathMessage(QStringLiteral("C:/docs/a.pdf"), false),
                 QStringLiteral("C:/docs/a.pdf"));
    }

    void fileMessages() {
        // Every file in order; combined files carry the prefix, which a running copy reads.
        QCOMPARE(SingleInstanceFileMessages({QStringLiteral("/a/1.pdf"), QStringLiteral("/b/two words.pdf")}, false,
                                            false),
                 (QStringList{QStringLiteral("/a/1.pdf"), QStringLiteral("/b/two words.pdf")}));
        QCOMPARE(SingleInstanceFileMessages({QStringLiteral("/a/1.pdf"), QStringLiteral("/-b.pdf")}, true, false),
                 (QStringList{QStringLiteral("--combine /a/1.pdf"), QStringLiteral("--combine /-b.pdf")}));
        // No files give no messages, so the combine flag alone does not produce a bare prefix.
        QCOMPARE(SingleInstanceFileMessages({}, true, false), QStringList());
    }

    // A non-empty stored language is used as it is, "default" included. Only an empty one leads to
    // the system locale, and a match found there is to be stored.
    void language_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("store");
        QTest::newRow("stored wins") << "fr_fr"
                                     << "de_DE"
                                     << "fr_fr" << false;
        QTest::newRow("default kept") << "default"
                                      << "de_DE"
                                      << "default" << false;
        QTest::newRow("detected") << ""
                                  << "de_DE"
                                  << "de_de" << true;
        // German is matched without regard to the country, so de_AT ends up as de_de just as de_DE
        // does.
        QTest::newRow("austria") << ""
                                 << "de_AT"
                                 << "de_de" << true;
        QTest::newRow("switzerland") << ""
                                     << "de_CH"
                                     << "de_de" << true;
        QTest::newRow("brazil") << ""
                                << "pt_BR"
                                << "pt_br" << true;
        QTest::newRow("unsupported") << ""
                                     << "ja_JP"
                                     << "" << false;
        // Portuguese does depend on the country: pt_BR is matched above, while pt_PT gives an
        // empty result and nothing to store.
        QTest::newRow("portugal") << ""
                                  << "pt_PT"
                                  << "" << false;
        QTest::newRow("C") << ""
                           << "C"
                           << "" << false;
    }
    void language() {
        QFETCH(QString, stored);
        QFETCH(QString, system);
        QFETCH(QString, expected);
        QFETCH(bool, store);
        // Starts as the opposite of the expected value, so ChooseLanguage has to write the flag in
        // both cases; leaving it untouched fails the row.
        bool storeIt = !store;
        QCOMPARE(ChooseLanguage(stored, system, &storeIt), expected);
        QCOMPARE(storeIt, store);
    }

    void translationsLoad() {
        // "default" and "" load nothing, not even Qt's own texts.
        QTemporaryDir dir;
        QTranslator qt;
        // QTemporaryDir::path() has no closing slash, so one is added to the folder.
        QVERIFY(!LoadTranslations(QStringLiteral("default"), dir.path() + '/', qt));
        QVERIFY(GlobalTranslator().isEmpty());
        QVERIFY(!LoadTranslations(QString(), dir.path() + '/', qt));
        QVERIFY(GlobalTranslator().isEmpty());
        // A language without files installs the (fallback) global translator without failing.
        QVERIFY(!LoadTranslations(QStringLiteral("de_de"), dir.path() + '/', qt));
        QVERIFY(qt.isEmpty());
        // The global translator outlives this test, so it is taken out of the application again.
        QCoreApplication::removeTranslator(&GlobalTranslator());
    }
};

// With Qt Widgets this creates a QApplication, which the message box in helpBox needs.
QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
