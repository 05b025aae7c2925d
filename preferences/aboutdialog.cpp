/*
 * Builds the About dialog and gathers the text it shows. A fixed table pairs library names and
 * licences with functions that find a version at run time; LibraryLines calls them and FillNotices
 * joins the results under the build line. The constructor creates the widgets without translated
 * text, then calls Retranslate and FillNotices, so a new dialog already has its texts. The link,
 * the product line and the choice between the two agreement editors come from FillInfo, which the
 * constructor does not call. The selector's index is used directly as the page index of the stack.
 */
#include "preferences/aboutdialog.h"

#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <dlfcn.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "app/settings/globalsettings.h"
#include "app/startup/commandline.h"
#include "convert/tiff/tiffkit.h"
#include "platform/crypto/certificate.h"

// The program's icon lives in this library's resources.
static void InitAboutResources() {
    // This macro declares an external function, so it has to expand outside any namespace; that is
    // why the helper stands above the anonymous one. It registers the resources even where a
    // linker would drop the otherwise unreferenced resource object of a static library.
    Q_INIT_RESOURCE(aboutdialog);
}

namespace {

// A version function of a library the process has loaded, found by name; null when the
// library is not loaded or has no such function.
template <typename F>
F Loaded(const char* name) {
    // The lookup covers only the global symbol scope, so a library opened with RTLD_LOCAL is not
    // found. The cast is unchecked: F must match the real signature of the function.
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// A missing function and a null result both give an empty string, which LibraryLines reads as "no
// version to show".
QString StringVersion(const char* function) {
    using Fn = const char* (*)();
    if (Fn f = Loaded<Fn>(function))
        if (const char* text = f())
            return QString::fromLatin1(text);
    return QString();
}

QString PngVersion() {
    using Fn = const char* (*)(void*);
    // libpng's function takes a png struct pointer that it does not use, so null is passed.
    Fn f = Loaded<Fn>("png_get_libpng_ver");
    return f ? QString::fromLatin1(f(nullptr)) : QString();
}

QString FontconfigVersion() {
    using Fn = int (*)();
    Fn f = Loaded<Fn>("FcGetVersion");
    if (!f)
        return QString();
    // The number packs major * 10000 + minor * 100 + revision: 21301 gives 2, then 213 % 100 = 13,
    // then 1, shown as 2.13.1.
    const int v = f();
    return QStringLiteral("%1.%2.%3").arg(v / 10000).arg(v / 100 % 100).arg(v % 100);
}

QString LcmsVersion() {
    using Fn = int (*)();
    Fn f = Loaded<Fn>("cmsGetEncodedCMMversion");
    if (!f)
        return QString();
    // Little CMS encodes major * 1000 + minor * 10 plus a final digit, which is dropped here: 2160
    // gives 2 and 216 % 100 = 16, shown as 2.16.
    const int v = f();
    return QStringLiteral("%1.%2").arg(v / 1000).arg(v / 10 % 100);
}

// Opened on first use by the certificates and signatures: asked through them.
QString OpenSslVersion() {
    return CryptoLibraryVersion();
}

// The TIFF conversions' module links libtiff: asked through it, which loads it.
QString TiffVersion() {
    const TiffKitFunctions* kit = TiffKit();
    // Either the kit or its text may be null; both cases end in an empty version.
    const char* text = kit ? kit->libraryVersion() : nullptr;
    return text ? QString::fromLatin1(text) : QString();
}

// The linked FreeType's own numbers (they can differ from the headers the build saw).
QString FreeTypeVersion() {
    FT_Library library = nullptr;
    // FT_Library_Version needs a live library object, so a temporary one is created just for the
    // question and released before the text is formatted.
    if (FT_Init_FreeType(&library) != 0 || !library)
        return QString();
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

// OpenCV's version numbers, when its core library is loaded.
QString OpenCvVersion() {
    using Fn = int (*)();
    // These are C++ functions of the cv namespace, so dlsym needs their mangled names. All three
    // must be found, otherwise no version is given rather than a partial one.
    Fn major = Loaded<Fn>("_ZN2cv15getVersionMajorEv");
    Fn minor = Loaded<Fn>("_ZN2cv15getVersionMinorEv");
    Fn revision = Loaded<Fn>("_ZN2cv18getVersionRevisionEv");
    if (!major || !minor || !revision)
        return QString();
    return QStringLiteral("%1.%2.%3").arg(major()).arg(minor()).arg(revision());
}

QString FirstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The two pointers are not owned and must outlive the table, which string literals do. The version
// function returns an empty string when it has nothing to report.
struct Library {
    const char* name;
    std::function<QString()> version;
    const char* licence;
};

const QList<Library>& Libraries() {
    // Built once, on the first call, and its order is the order of the notices. The table stores
    // functions, not results, so a library loaded later can report its version the next time the
    // lines are made.
    static const QList<Library> table = {
        {"Qt", [] { return QString::fromLatin1(qVersion()); }, "GNU LGPL 3"},
        {"FreeType", FreeTypeVersion, "FreeType License"},
        {"fontconfig", FontconfigVersion, "MIT"},
        {"zlib", [] { return StringVersion("zlibVersion"); }, "zlib License"},
        {"libpng", PngVersion, "libpng License"},
        {"libjpeg-turbo", [] { return QString(); }, "IJG and BSD-3-Clause"},
        {"OpenJPEG", [] { return StringVersion("opj_version"); }, "BSD-2-Clause"},
        {"Little CMS", LcmsVersion, "MIT"},
        {"libtiff", [] { return FirstLine(TiffVersion()).remove(QStringLiteral("LIBTIFF, Version ")); },
         "libtiff License"},
        {"OpenSSL", OpenSslVersion, "Apache 2.0"},
        {"Tesseract", [] { return StringVersion("TessVersion"); }, "Apache 2.0"},
        {"Leptonica",
         [] { return StringVersion("getLeptonicaVersion").remove(QStringLiteral("leptonica-")); },
         "BSD-2-Clause"},
        {"OpenCV", OpenCvVersion, "Apache 2.0"},
        {"SANE", [] { return QString(); }, "GNU GPL 2 with the SANE exception"},
        {"libsecret", [] { return QString(); }, "GNU LGPL 2.1"},
    };
    return table;
}

}  // namespace

QStringList AboutDialog::LibraryNames() {
    // Reads only the names and calls no version function, so unlike LibraryLines it does not cause
    // the TIFF module to be loaded.
    QStringList names;
    for (const Library& library : Libraries())
        names << QLatin1String(library.name);
    return names;
}

QStringList AboutDialog::LibraryLines() {
    QStringList lines;
    for (const Library& library : Libraries()) {
        QString line = QLatin1String(library.name);
        const QString version = library.version();
        // With a version of 1.3, zlib reads "zlib, Version 1.3 (zlib License)"; with none, the
        // comma part is left out, as in "SANE (GNU GPL 2 with the SANE exception)".
        if (!version.isEmpty())
            line += QStringLiteral(", Version ") + version;
        lines << line + QStringLiteral(" (") + QLatin1String(library.licence) + QLatin1Char(')');
    }
    return lines;
}

AboutDialog::AboutDialog(QWidget* parent, bool darkStyle) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    resize(688, 434);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    iconColumn_ = new QWidget(this);
    iconColumn_->setObjectName(QStringLiteral("widget"));
    iconColumn_->setMinimumSize(150, 135);
    auto* iconLayout = new QGridLayout(iconColumn_);
    icon_ = new QLabel(iconColumn_);
    icon_->setObjectName(QStringLiteral("label"));
    icon_->setFixedSize(128, 128);
    icon_->setScaledContents(true);
    InitAboutResources();
    // The pixmap is requested at 256 pixels although the label starts at 128: the label scales its
    // contents, and on dense screens it grows to as much as 256.
    icon_->setPixmap(QIcon(QStringLiteral(":/icons/app-icon/pardeel.svg")).pixmap(256, 256));
    iconLayout->addWidget(icon_, 0, 0);
    iconLayout->setRowStretch(1, 1);
    grid->addWidget(iconColumn_, 0, 0, 6, 1);

    auto* titleRow = new QWidget(this);
    titleRow->setObjectName(QStringLiteral("widget_3"));
    auto* titleLayout = new QGridLayout(titleRow);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(QStringLiteral("Pardeel"), titleRow);
    title_->setObjectName(QStringLiteral("label_0"));
    QFont font = title_->font();
    font.setPointSize(22);
    font.setBold(false);
    title_->setFont(font);
    titleLayout->addWidget(title_, 0, 0);
    auto* mark = new QLabel(QStringLiteral("®"), titleRow);
    mark->setObjectName(QStringLiteral("label_2"));
    mark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleLayout->addWidget(mark, 0, 1);
    titleLayout->setColumnStretch(2, 1);
    grid->addWidget(titleRow, 1, 1);

    selector_ = new QComboBox(this);
    selector_->setObjectName(QStringLiteral("comboBox_info"));
    // Two empty entries are enough here, but they must exist before Retranslate names them by
    // index. Entry 0 belongs to the version page and entry 1 to the agreement page, so the order
    // of the stack_->addWidget calls must match.
    selector_->addItems({QString(), QString()});
    grid->addWidget(selector_, 2, 1, Qt::AlignLeft);

    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("stackedWidget"));
    auto* versionPage = new QWidget;
    versionPage->setObjectName(QStringLiteral("page_1"));
    auto* versionLayout = new QGridLayout(versionPage);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    build_ = new QLineEdit(versionPage);
    build_->setObjectName(QStringLiteral("label_1"));
    build_->setFrame(false);
    build_->setReadOnly(true);
    versionLayout->addWidget(build_, 0, 0);
    tabs_ = new QTabWidget(versionPage);
    tabs_->setObjectName(QStringLiteral("tabWidget"));
    notices_ = new QPlainTextEdit;
    notices_->setObjectName(QStringLiteral("plainTextEdit_legal"));
    notices_->setReadOnly(true);
    // The editor was created without a parent; adding the tab gives it one, and the stack does the
    // same for its pages.
    tabs_->addTab(notices_, QString());
    tabs_->widget(0)->setObjectName(QStringLiteral("tab_5"));
    versionLayout->addWidget(tabs_, 1, 0);
    stack_->addWidget(versionPage);
    auto* agreementPage = new QWidget;
    agreementPage->setObjectName(QStringLiteral("page_3"));
    auto* agreementLayout = new QGridLayout(agreementPage);
    agreementLayout->setSpacing(0);
    agreementLayout->setContentsMargins(0, 0, 0, 0);
    agreement_ = new QPlainTextEdit(agreementPage);
    agreement_->setObjectName(QStringLiteral("plainTextEdit"));
    agreement_->setReadOnly(true);
    agreementRu_ = new QPlainTextEdit(agreementPage);
    agreementRu_->setObjectName(QStringLiteral("plainTextEdit_ru"));
    agreementRu_->setReadOnly(true);
    agreementLayout->addWidget(agreement_, 0, 0);
    agreementLayout->addWidget(agreementRu_, 1, 0);
    stack_->addWidget(agreementPage);
    grid->addWidget(stack_, 3, 1, 1, 3);

    link_ = new QLabel(this);
    link_->setObjectName(QStringLiteral("label_url"));
    link_->setOpenExternalLinks(true);
    grid->addWidget(link_, 4, 1, 1, 3);
    corp_ = new QLabel(this);
    corp_->setObjectName(QStringLiteral("label_corp"));
    grid->addWidget(corp_, 6, 0, 1, 2);
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("pushButton"));
    grid->addWidget(ok_, 6, 3);
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
    // Needs the selector entries, the tab and the button to exist already.
    Retranslate();

    const int dpi = logicalDpiX();
    if (dpi >= 136) {
        // The base size of 688 by 434 is meant for 96 dpi and multiplied before dividing to keep
        // integer precision: 144 dpi gives 1032 by 651 with a 192 pixel icon. Above 160 dpi the
        // icon is 256 pixels; below 136 nothing is changed.
        setMinimumSize(dpi * 688 / 96, dpi * 434 / 96);
        const bool large = dpi > 160;
        iconColumn_->setFixedWidth(large ? 290 : 230);
        icon_->setFixedSize(large ? QSize(256, 256) : QSize(192, 192));
    }
    if (darkStyle) {
        // The colours go into a copy, so the dialog's own palette, read again below for the build
        // line, stays as it was.
        QPalette dark = palette();
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Base, QColor(45, 45, 45));
        agreement_->setPalette(dark);
        notices_->setPalette(dark);
    }
    QPalette flat = palette();
    // Base is the background of an edit field; giving it the window colour makes the frameless,
    // read-only build line look like a label while its text can still be selected.
    flat.setColor(QPalette::Base, palette().color(QPalette::Window));
    build_->setPalette(flat);
    // Connected after the entries were added, so filling the selector does not call the slot.
    connect(selector_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &AboutDialog::comboBox_info);
    FillNotices();
    agreementRu_->hide();
    stack_->setCurrentIndex(0);
}

// The raw widget pointers refer to children of the dialog, which Qt deletes along with it.
AboutDialog::~AboutDialog() = default;

void AboutDialog::Retranslate() {
    setWindowTitle(tr("About"));
    selector_->setItemText(0, tr("Version Info"));
    selector_->setItemText(1, tr("License Agreement"));
    tabs_->setTabText(0, tr("Third-Party Software"));
    ok_->setText(tr("Ok"));
}

void AboutDialog::FillNotices() {
    build_->setText(VersionBuildText());
    // The text is built afresh and replaces the old one, so a repeated call adds no duplicates and
    // asks the libraries for their versions again. The line breaks on both sides leave a blank
    // line between entries.
    QString text = tr("This software uses, with permission, the following copyrighted software.") + QLatin1Char('\n');
    for (const QString& line : LibraryLines())
        text += QLatin1Char('\n') + line + QLatin1Char('\n');
    notices_->setPlainText(text);
    const QString statement = tr("Pardeel 5 is a desktop PDF viewer and editor. The licence agreement of this "
                                 "product has not been issued yet; the libraries it uses keep their own licences, "
                                 "listed under Version Info.");
    agreement_->setPlainText(statement);
    agreementRu_->setPlainText(statement);
}

void AboutDialog::FillInfo(const QString& language) {
    // A missing or empty setting clears the link. Otherwise the address is escaped, because it is
    // placed in rich text both as a quoted attribute and as the visible text.
    const QString home = GlobalSettings::Instance()->Value(QStringLiteral("home_page_url")).toString();
    if (!home.isEmpty())
        link_->setText(QStringLiteral("<a href=\"%1\"><span style=\"text-decoration: underline; color:#007af4;\">%1</span></a>")
                           .arg(home.toHtmlEscaped()));
    else
        link_->clear();
    corp_->setText(QStringLiteral("Pardeel 5"));
    // The comparison is exact and case-sensitive: "ru_ru" shows the second editor, while any other
    // code, "ru" included, shows the first. One of the two is hidden each time.
    const bool russian = language == QLatin1String("ru_ru");
    agreement_->setVisible(!russian);
    agreementRu_->setVisible(russian);
}

void AboutDialog::comboBox_info(int index) {
    stack_->setCurrentIndex(index);
}

void AboutDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Qt sends this event when a translator is installed or removed, so the captions of an open
    // dialog follow the language without moving the selector.
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    notices_->updateGeometry();
    notices_->adjustSize();
}
