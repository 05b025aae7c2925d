#include <clocale>
#include <cstdio>
#include <future>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImageReader>
#include <QLocale>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include "annotations/annotationcommands.h"
#include "annotations/annotationinspectordialogs.h"
#include "annotations/redactionapplier.h"
#include "annotations/redactiondlg.h"
#include "app/constants.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/startup/commandline.h"
#include "app/startup/fontwarmup.h"
#include "app/startup/terminationsignals.h"
#include "app/startup/translations.h"
#include "convert/tables/pageexports.h"
#include "convert/tiff/bmptotiff.h"
#include "convert/tiff/multipagetiff.h"
#include "convert/tiff/tifftopdf.h"
#include "convert/xps/xpsconvert.h"
#include "document/qpdfdocument.h"
#include "document/toolpreview.h"
#include "engine/api/fpdfview.h"
#include "engine/core/fx_cpucount.h"
#include "engine_ext/annot/formfillhooks.h"
#include "engine_ext/security/cpdf_publickeyhandler.h"
#include "engine_ext/text/qtglyphoutliner.h"
#include "mainwindow/exportmenu.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/qtsingleapplication.h"
#include "model/fileappender.h"
#include "model/pageimageexport.h"
#include "model/pdfbookmark.h"
#include "ocr/imageservices.h"
#include "ocr/languagepacks.h"
#include "ocr/ocrcommands.h"
#include "ocr/tesseractengine.h"
#include "pages/decoration_dialogs/decorationdialogs.h"
#include "pages/decorations/stampformobjects.h"
#include "pages/pageorganisation.h"
#include "pages/replacepagesdialog.h"
#include "pages/saveoptimizeddialog.h"
#include "pageview/docpage.h"
#include "panels/mainwindowpanels.h"
#include "panels/qattachment.h"
#include "platform/crypto/certificatestore.h"
#include "platform/crypto/passphraseprompt.h"
#include "platform/system/paths.h"
#include "preferences/mainoptionsdialog.h"
#include "preferences/passwordopendialog.h"
#include "preferences/windowpreferences.h"
#include "print/exportregistry.h"
#include "print/printcommands.h"
#include "scripting/forminspectordialogs.h"
#include "scripting/js/jsengine.h"
#include "scripting/scriptingcommands.h"
#include "security/documentpropertiesdialogrunner.h"
#include "security/signaturedialogrunner.h"
#include "tabs/appsession.h"
#include "tabs/qdoctab.h"
#include "tabs/qtabpage.h"

namespace {

const char kCategory[] = "Main";
constexpr int kMessageTimeoutMs = 5000;

void Log(const QString& text) {
    Logger::Instance()->Log(QLatin1String(kCategory), text);
}

// Registers the value types that the settings store keeps as serialised values (session
// records "app_session", bookmarks "PDFBookmark") with their stream operators. The store
// decodes stored values when it is created, so this runs before it.
void RegisterStoredMetaTypes() {
    AppSessionMetaTypeId();
    PDFBookmarkMetaTypeId();
}

// Numbers are written and read with a decimal point whatever the user's locale.
void UseCNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

int main(int argc, char** argv) {
    // The font configuration is read beside everything that follows, up to the window.
    FontWarmUp fonts;

    // The names select where the settings live, so they come first.
    QCoreApplication::setOrganizationName(QLatin1String(Pardeel::kOrganizationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(Pardeel::kOrganizationDomain));
    QCoreApplication::setApplicationName(QLatin1String(Pardeel::kApplicationName));

    UseCNumericLocale();
    QLocale::setDefault(QLocale::c());

    RegisterStoredMetaTypes();
    // The stored settings are read beside the toolkit's start; nothing before it reads them, and
    // a reader that comes first waits for the same copy.
    std::future<GlobalSettings*> storedSettings =
        std::async(std::launch::async, [] { return GlobalSettings::Instance(); });

    // Top-level widgets draw on plain raster surfaces: nothing in the window renders with OpenGL,
    // and a surface that could host it makes the X platform load the whole GL stack at the first
    // show, which costs a tenth of a second and tens of megabytes before the first page appears.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    QtSingleApplication app(argc, argv, true);
    GlobalSettings* settings = storedSettings.get();
    // QApplication adopts the user's locale for every category; take numbers back to "C".
    UseCNumericLocale();
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QuitOnTerminationSignals();
    const std::future<void> fontDatabase = fonts.FillToolkitDatabase();
    // Qt sizes its shared pool (image conversions, background jobs) by the machine's processors;
    // threads beyond those the process may run on only wait their turn.
    QThreadPool::globalInstance()->setMaxThreadCount(FX_AllowedCoreCount());

    // Plug-ins next to the program are found first; Qt's own plug-in folders stay in the list,
    // since the platform plug-ins live there on this system.
    const QString programFolder = ProgramFolder();
    QCoreApplication::addLibraryPath(programFolder);
    // Qt loads every image format plug-in, with the libraries behind them, on the first image it
    // reads from a file: the style's first standard icon, made while the window is built. They
    // load on the shared pool beside the window's construction instead of on its road.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });

    Logger::Instance();
    // Documents encrypted for the user's certificates open through the personal store; keys
    // are unlocked with the user's passphrase when they are used.
    CertificateStore::SetPassphraseCallback(&PromptForPassphrase);
    RegisterPublicKeyHandler();
    // Form field text in generated appearances is drawn through Qt's font outlines.
    QtGlyphOutliner::Install();
    // Markup comments saved without an appearance get one; push-button icons come from files.
    InstallFormFillHooks();
    // Form and action scripts run on Qt's script engine, one runtime per open document; a run
    // that takes longer than the stored limit is stopped, and identity.name shares the comment
    // author name when the user agrees.
    JSEngine::SetTimeLimitMs(settings->Value(QStringLiteral("javascript_time_limit_ms"), 5000).toInt());
    JSEngine::SetUserNameProvider([] { return GlobalSettings::GetUserName(GlobalSettings::Instance()); });
    RegisterJSEngineFactory();
    // Page images exported as TIFF go through the conversion subsystem's writers.
    SetPageImageTiffWriter({ConvertBmpToTiff, OpenMultipageTiff, AppendTiffToMultipage, CloseMultipageTiff});

    // A copy started to take over a moved tab gets the document's path in its environment; its
    // own children must not inherit it.
    const QByteArray handedOver = qgetenv(Pardeel::kOpenInNewWindowVariable);
    if (!handedOver.isEmpty()) {
        GlobalSettings::SetOpenInNewWindow(settings, QString::fromLocal8Bit(handedOver));
        qunsetenv(Pardeel::kOpenInNewWindowVariable);
    }
    const bool singleWindow =
        GlobalSettings::GetOpenOneWindow(settings) && GlobalSettings::GetOpenInNewWindow(settings).isEmpty();

    QCommandLineParser parser;
    RegisterCommandLineOptions(parser);
    if (!parser.parse(QCoreApplication::arguments())) {
        const QString message = QCoreApplication::applicationName() + QStringLiteral(": ") +
                                parser.errorText() + QLatin1Char('\n');
        std::fputs(message.toLocal8Bit().constData(), stderr);
        return 1;
    }

    QString filePath;
    QStringList filePaths;
    int page = 0;
    bool open = false;
    bool combine = false;
    if (argc < 2) {
        settings->Remove(QStringLiteral("printing-logs"));
        settings->Remove(QStringLiteral("scanner-logs"));
    } else {
        filePaths = parser.positionalArguments();
        if (!filePaths.isEmpty())
            filePath = filePaths.first();
        if (parser.isSet(QStringLiteral("help")))
            return ShowCommandLineHelp();
        ApplyCommandLineToSettings(parser);
        combine = parser.isSet(QStringLiteral("combine"));
        open = parser.isSet(QStringLiteral("open"));
        page = CommandLinePage(parser);
    }
    const bool fromPrinter = IsFromPrinterStart(argc, argv);

    // Every file named on the command line, in order: to a running instance as one message
    // each, or to this instance's window once it shows.
    const QStringList fileMessages = SingleInstanceFileMessages(filePaths, combine, fromPrinter);
    if (singleWindow && !fileMessages.isEmpty() && app.sendMessage(fileMessages.first(), kMessageTimeoutMs)) {
        for (const QString& message : fileMessages.mid(1))
            app.sendMessage(message, kMessageTimeoutMs);
        Log(fileMessages.size() == 1 ? QStringLiteral("Return 0. Message sent: ") + fileMessages.first()
                                     : QStringLiteral("Return 0. Files sent: ") + QString::number(fileMessages.size()));
        return 0;
    }
    if (singleWindow && fileMessages.isEmpty()) {
        bool delivered = false;
        if (open) {
            delivered = app.sendMessage(QStringLiteral("--open"), kMessageTimeoutMs);
            if (delivered) {
                Log(QStringLiteral("Return 0. Message sent: --open"));
                return 0;
            }
        }
        if (combine && app.sendMessage(QStringLiteral("--combine"), kMessageTimeoutMs))
            return 0;
        const QString message = SingleInstancePathMessage(filePath, fromPrinter);
        if (app.sendMessage(message, kMessageTimeoutMs)) {
            Log(QStringLiteral("Return 0. Message sent: ") + message);
            return 0;
        }
    }

    Log(QStringLiteral("Open one window: ") + QString::number(singleWindow ? 1 : 0));

    bool storeLanguage = false;
    const QString language =
        ChooseLanguage(GlobalSettings::GetLang(settings), QLocale::system().name(), &storeLanguage);
    if (storeLanguage)
        GlobalSettings::SetLang(settings, language);
    QTranslator qtTranslator;
    LoadTranslations(language, programFolder, qtTranslator);

    QObject::connect(&app, &QGuiApplication::layoutDirectionChanged, &app,
                     &QLeftToRightApplication::LayoutDirectionChanged);

    const bool anotherInstanceRunning = app.isRunning();

    FPDF_InitLibrary();
    // Every page of every document is shown and edited through the page view.
    InstallDocPageFactory();
    // The drawing tools' callout preview draws its line ending with the page-object model's painter.
    InstallCalloutLeaderPainter();
    // The Object Inspector opens the forms subsystem's editors, formats text with the
    // annotation tools' panel and shows the measuring tools' panel.
    static AnnotationInspectorDialogs formDialogs;
    InspectorDialogs::Install(&formDialogs);
    // Applied redaction marks cut text, paths, images, shadings and forms under them.
    InstallRedactionArea();
    // Encrypted documents and encrypted attachments ask with the same dialog.
    MainWindow::SetPasswordPrompt(&PasswordOpenDialog::Ask);
    InstallScanningCommands();
    InstallImageServices();
    QAttachment::SetPasswordPrompt(&PasswordOpenDialog::Ask);
    MainWindow::SetSaveOptimizedPrompt(&SaveOptimizedDialog::Ask);
    QTabPage::SetReplacePagesPrompt(&ReplacePagesDialog::Ask);
    // The page view's stamp and initials tools place pages of stamp files.
    InstallStampSource();
    // Headers, footers, Bates numbers, watermarks and backgrounds from the Document menu.
    InstallDecorationDialogs();
    // Pages to CSV, Excel and Word: the export dialogs and jobs of the conversion subsystem.
    static DialogPageExportRunner pageExports;
    QTabPage::SetPageExportRunner(&pageExports);
    // File > Properties: the document properties dialog of the security subsystem.
    static DocumentPropertiesDialogRunner propertiesDialog;
    QTabPage::SetDocumentPropertiesRunner(&propertiesDialog);
    // Signing a field, or a new invisible one, through the signature dialog.
    static SignatureDialogRunner signatureDialog;
    SetSignatureRunner(&signatureDialog);
    MainWindow::SetXpsConverter(ConvertXpsToPdf);
    MainWindow::SetTiffConverter(
        [](const QString& tiffPath, const QString& pdfPath) { return ConvertTiffToPdf(pdfPath, tiffPath); });
    // Combining and inserting files convert TIFF images the same way.
    FileAppender::SetTiffConverter(
        [](const QString& pdfPath, const QString& tiffPath) { return ConvertTiffToPdf(pdfPath, tiffPath); });
    FileAppender::SetTiffPageCounter([](const QString& tiffPath) { return CountTiffPages(tiffPath); });
    // The window's first widgets measure text; the configuration must be read before they look a
    // font up, or that lookup would read it a second time.
    fonts.WaitForConfiguration();
    // Files to combine all go to the window as messages; to open, the first is the window's
    // file (with its page) and the others follow.
    MainWindow window(nullptr, programFolder, combine ? QString() : filePath, page, fromPrinter,
                      anotherInstanceRunning, open, combine);
    AttachDocumentPanels(&window);
    PageOrganisation::Install(&window);
    AttachAnnotationCommands(&window);
    // The toolbars, the preferences dialog and About.
    WindowPreferences::Install(&window);
    // The preferences' Redaction page is the redaction look panel; Install languages on the OCR
    // page is the language-pack installer.
    MainOptionsDialog::SetRedactionPageMaker([&window](QWidget* parent) {
        auto* panel = new RedactionDlg(parent);
        QTabPage* tab = window.DocTab() ? window.DocTab()->CurrentPage() : nullptr;
        panel->SetFontList(tab ? tab->FontLists() : nullptr);
        return MainOptionsDialog::RedactionPage{panel, [panel] { panel->SaveSettings(); }};
    });
    MainOptionsDialog::SetLanguageInstaller([](QWidget* parent) { return RunLanguageInstaller(parent); });
    AttachScriptingCommands(&window);
    PrintCommands::Install(&window);
    // File > Export: the entries of the export table, registered by the subsystems that own them.
    RegisterAllExports();
    ConnectExportMenu(&window);
    QObject::connect(&app, &QtSingleApplication::messageReceived, &window, &MainWindow::ReceiveMessage);
    window.show();
    Log(QStringLiteral("Show main window"));
    for (const QString& message : fileMessages.mid(combine ? 0 : 1))
        QTimer::singleShot(0, &window, [&window, message] { window.ReceiveMessage(message); });
    app.setActivationWindow(&window, true);
    app.activateWindow();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);

    return app.exec();
}
