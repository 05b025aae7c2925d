/*
 * Downloads OCR language packs from a configured https server and unpacks them into the language
 * data folder, driven by a dialog with one check box per language. Install first fetches a
 * one-line address template, then the chosen packs are handled strictly one after another:
 * download to a temporary file, check, unpack, next. The network signals carry this sequence, with
 * the reply pointers, the busy flag and the index of the next box as shared state. Server answers
 * and archives are checked before use: addresses must stay on the configured server, sizes are
 * capped, and entry names must be plain file names.
 */
#include "ocr/languagepacks.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QtGui/private/qzipreader_p.h>

#include <zlib.h>

#include <memory>
#include <vector>

#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/messagebox.h"
#include "app/util/networkproxy.h"
#include "app/util/tesseractdatapath.h"
#include "app/widgets/qextcheckbox.h"
#include "ocr/tesseractengine.h"
#include "platform/system/tempfolder.h"

namespace {

constexpr char kServerKey[] = "tesseract_lang_server";
constexpr char kLogCategory[] = "InstalllanguagesDlg";
// The list reply is one line: anything longer is not a template.
constexpr qint64 kMaxListReplyBytes = 4096;

// Accepts plain file names only. The colon rule also keeps out drive letters, and the ".." rule is
// deliberately broad: it refuses "a..b" as well as "../a".
bool SafeEntryName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !QDir::isAbsolutePath(name) && !name.contains(QLatin1Char(':'));
}

// Reads a little-endian number byte by byte, so neither alignment nor the machine's byte order
// matters: the bytes 50 4b 05 06 give 0x06054b50. Each byte is widened before the shift so that
// the top one cannot overflow a signed int. The caller must make sure four bytes are there.
quint32 Le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 Le16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}

// The entry names as the archive's central directory stores them. The zip reader hands out
// names with leading "../" and "/" taken off, which would hide an entry meant to land outside
// the folder; such an archive is refused as a whole. False when the directory cannot be read.
bool RawEntryNames(const QByteArray& zip, QStringList* names) {
    const int size = zip.size();
    const auto* d = reinterpret_cast<const uchar*>(zip.constData());
    int end = -1;
    // The end record takes 22 bytes and may be followed by a comment of up to 65535 bytes, so the
    // search runs backwards over just that range. Data shorter than 22 bytes never enters the loop
    // and is refused.
    for (int i = size - 22; i >= 0 && i >= size - 22 - 65535; --i) {
        if (Le32(d + i) == 0x06054b50u) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return false;
    // In the end record, offset 10 holds the number of entries and offset 16 the start of the
    // central directory.
    const quint16 count = Le16(d + end + 10);
    // Held in 64 bits so that a start near the 32-bit limit plus the lengths added below cannot
    // wrap round and pass the range checks.
    qint64 pos = Le32(d + end + 16);
    for (int n = 0; n < count; ++n) {
        // The fixed 46 bytes of a directory header must lie wholly before the end record and begin
        // with the header signature; this is tested before any of its length fields is read.
        if (pos < 0 || pos + 46 > end || Le32(d + pos) != 0x02014b50u)
            return false;
        const int nameLength = Le16(d + pos + 28), extra = Le16(d + pos + 30), comment = Le16(d + pos + 32);
        if (pos + 46 + nameLength > end)
            return false;
        names->append(QString::fromUtf8(zip.constData() + pos + 46, nameLength));
        // The next header follows the name, the extra field and the comment. An entry named
        // "deu.traineddata" (15 bytes) with neither of the last two moves the position on by 46 +
        // 15 = 61.
        pos += 46 + nameLength + extra + comment;
    }
    return true;
}

}  // namespace

// Pairs of language code and translated name, in the order in which the dialog lays out its check
// boxes. The codes also go into the download addresses, so they must match the server's pack
// names.
QList<QPair<QString, QString>> OcrLanguageTable() {
    static const char* const rows[][2] = {
        {"afr", QT_TRANSLATE_NOOP("QObject", "Afrikaans")},
        {"amh", QT_TRANSLATE_NOOP("QObject", "Amharic")},
        {"ara", QT_TRANSLATE_NOOP("QObject", "Arabic")},
        {"asm", QT_TRANSLATE_NOOP("QObject", "Assamese")},
        {"aze", QT_TRANSLATE_NOOP("QObject", "Azerbaijani")},
        {"aze_cyrl", QT_TRANSLATE_NOOP("QObject", "Azerbaijani (Cyrillic)")},
        {"bel", QT_TRANSLATE_NOOP("QObject", "Belarusian")},
        {"ben", QT_TRANSLATE_NOOP("QObject", "Bengali")},
        {"bod", QT_TRANSLATE_NOOP("QObject", "Tibetan Standard")},
        {"bos", QT_TRANSLATE_NOOP("QObject", "Bosnian")},
        {"bul", QT_TRANSLATE_NOOP("QObject", "Bulgarian")},
        {"cat", QT_TRANSLATE_NOOP("QObject", "Catalan")},
        {"ceb", QT_TRANSLATE_NOOP("QObject", "Cebuano")},
        {"ces", QT_TRANSLATE_NOOP("QObject", "Czech")},
        {"chi_sim", QT_TRANSLATE_NOOP("QObject", "Simplified Chinese")},
        {"chi_tra", QT_TRANSLATE_NOOP("QObject", "Traditional Chinese")},
        {"chr", QT_TRANSLATE_NOOP("QObject", "Cherokee")},
        {"cym", QT_TRANSLATE_NOOP("QObject", "Welsh")},
        {"dan", QT_TRANSLATE_NOOP("QObject", "Danish")},
        {"deu", QT_TRANSLATE_NOOP("QObject", "German")},
        {"deu_fast", QT_TRANSLATE_NOOP("QObject", "German (Fast)")},
        {"dzo", QT_TRANSLATE_NOOP("QObject", "Dzongkha")},
        {"ell", QT_TRANSLATE_NOOP("QObject", "Greek")},
        {"eng", QT_TRANSLATE_NOOP("QObject", "English")},
        {"eng_fast", QT_TRANSLATE_NOOP("QObject", "English (Fast)")},
        {"enm", QT_TRANSLATE_NOOP("QObject", "Middle English")},
        {"epo", QT_TRANSLATE_NOOP("QObject", "Esperanto")},
        {"est", QT_TRANSLATE_NOOP("QObject", "Estonian")},
        {"eus", QT_TRANSLATE_NOOP("QObject", "Basque")},
        {"fas", QT_TRANSLATE_NOOP("QObject", "Persian")},
        {"fin", QT_TRANSLATE_NOOP("QObject", "Finnish")},
        {"fra", QT_TRANSLATE_NOOP("QObject", "French")},
        {"frk", QT_TRANSLATE_NOOP("QObject", "Frankish")},
        {"frm", QT_TRANSLATE_NOOP("QObject", "Middle French")},
        {"gle", QT_TRANSLATE_NOOP("QObject", "Irish")},
        {"gle_uncial", QT_TRANSLATE_NOOP("QObject", "Irish (Uncial)")},
        {"glg", QT_TRANSLATE_NOOP("QObject", "Galician")},
        {"grc", QT_TRANSLATE_NOOP("QObject", "Greek")},
        {"guj", QT_TRANSLATE_NOOP("QObject", "Gujarati")},
        {"hat", QT_TRANSLATE_NOOP("QObject", "Haitian")},
        {"heb", QT_TRANSLATE_NOOP("QObject", "Hebrew")},
        {"hin", QT_TRANSLATE_NOOP("QObject", "Hindi")},
        {"hrv", QT_TRANSLATE_NOOP("QObject", "Croatian")},
        {"hun", QT_TRANSLATE_NOOP("QObject", "Hungarian")},
        {"iku", QT_TRANSLATE_NOOP("QObject", "Inuktitut")},
        {"ind", QT_TRANSLATE_NOOP("QObject", "Indonesian")},
        {"isl", QT_TRANSLATE_NOOP("QObject", "Icelandic")},
        {"ita", QT_TRANSLATE_NOOP("QObject", "Italian")},
        {"ita_old", QT_TRANSLATE_NOOP("QObject", "Old Italian")},
        {"jav", QT_TRANSLATE_NOOP("QObject", "Javanese")},
        {"jpn", QT_TRANSLATE_NOOP("QObject", "Japanese")},
        {"kan", QT_TRANSLATE_NOOP("QObject", "Kannada")},
        {"kat", QT_TRANSLATE_NOOP("QObject", "Georgian")},
        {"kat_old", QT_TRANSLATE_NOOP("QObject", "Old Georgian")},
        {"kaz", QT_TRANSLATE_NOOP("QObject", "Kazakh")},
        {"khm", QT_TRANSLATE_NOOP("QObject", "Khmer")},
        {"kir", QT_TRANSLATE_NOOP("QObject", "Kyrgyz")},
        {"kor", QT_TRANSLATE_NOOP("QObject", "Korean")},
        {"kur", QT_TRANSLATE_NOOP("QObject", "Kurdish")},
        {"lao", QT_TRANSLATE_NOOP("QObject", "Lao")},
        {"lat", QT_TRANSLATE_NOOP("QObject", "Latin")},
        {"lav", QT_TRANSLATE_NOOP("QObject", "Latvian")},
        {"lit", QT_TRANSLATE_NOOP("QObject", "Lithuanian")},
        {"mal", QT_TRANSLATE_NOOP("QObject", "Malayalam")},
        {"mar", QT_TRANSLATE_NOOP("QObject", "Marathi")},
        {"mkd", QT_TRANSLATE_NOOP("QObject", "Macedonian")},
        {"mlt", QT_TRANSLATE_NOOP("QObject", "Maltese")},
        {"msa", QT_TRANSLATE_NOOP("QObject", "Malay")},
        {"mya", QT_TRANSLATE_NOOP("QObject", "Burmese")},
        {"nep", QT_TRANSLATE_NOOP("QObject", "Nepali")},
        {"nld", QT_TRANSLATE_NOOP("QObject", "Dutch")},
        {"nor", QT_TRANSLATE_NOOP("QObject", "Norwegian")},
        {"ori", QT_TRANSLATE_NOOP("QObject", "Oriya")},
        {"osd", QT_TRANSLATE_NOOP("QObject", "script and orientation")},
        {"pan", QT_TRANSLATE_NOOP("QObject", "Punjabi")},
        {"pol", QT_TRANSLATE_NOOP("QObject", "Polish")},
        {"por", QT_TRANSLATE_NOOP("QObject", "Portuguese")},
        {"pus", QT_TRANSLATE_NOOP("QObject", "Pashto")},
        {"ron", QT_TRANSLATE_NOOP("QObject", "Romanian")},
        {"rus", QT_TRANSLATE_NOOP("QObject", "Russian")},
        {"rus_fast", QT_TRANSLATE_NOOP("QObject", "Russian (Fast)")},
        {"san", QT_TRANSLATE_NOOP("QObject", "Sanskrit")},
        {"sin", QT_TRANSLATE_NOOP("QObject", "Sinhala")},
        {"slk", QT_TRANSLATE_NOOP("QObject", "Slovak")},
        {"slk_frak", QT_TRANSLATE_NOOP("QObject", "Slovak Fractur")},
        {"slv", QT_TRANSLATE_NOOP("QObject", "Slovenian")},
        {"spa", QT_TRANSLATE_NOOP("QObject", "Spanish")},
        {"spa_old", QT_TRANSLATE_NOOP("QObject", "Old Spanish")},
        {"sqi", QT_TRANSLATE_NOOP("QObject", "Albanian")},
        {"srp", QT_TRANSLATE_NOOP("QObject", "Serbian")},
        {"srp_latn", QT_TRANSLATE_NOOP("QObject", "Serbian (Latin)")},
        {"swa", QT_TRANSLATE_NOOP("QObject", "Swahili")},
        {"swe", QT_TRANSLATE_NOOP("QObject", "Swedish")},
        {"syr", QT_TRANSLATE_NOOP("QObject", "Syriac")},
        {"tam", QT_TRANSLATE_NOOP("QObject", "Tamil")},
        {"tel", QT_TRANSLATE_NOOP("QObject", "Telugu")},
        {"tgk", QT_TRANSLATE_NOOP("QObject", "Tajik")},
        {"tir", QT_TRANSLATE_NOOP("QObject", "Tigrinya")},
        {"tha", QT_TRANSLATE_NOOP("QObject", "Thai")},
        {"tur", QT_TRANSLATE_NOOP("QObject", "Turkish")},
        {"uig", QT_TRANSLATE_NOOP("QObject", "Uyghur")},
        {"urd", QT_TRANSLATE_NOOP("QObject", "Urdu")},
        {"uzb", QT_TRANSLATE_NOOP("QObject", "Uzbek")},
        {"uzb_cyrl", QT_TRANSLATE_NOOP("QObject", "Uzbek (Cyrillic)")},
        {"vie", QT_TRANSLATE_NOOP("QObject", "Vietnamese")},
        {"yid", QT_TRANSLATE_NOOP("QObject", "Yiddish")},
    };
    // The rows hold only marked source strings; translating them here, on each call, gives the
    // names in the language of the user interface at that moment.
    QList<QPair<QString, QString>> table;
    for (const auto& row : rows)
        table.append({QString::fromLatin1(row[0]), QObject::tr(row[1])});
    return table;
}

// Checks the whole archive before anything is written, then unpacks in two phases: write all, then
// commit all. Returns false with a text in error, which may be null, on failure; written is also
// optional and is filled only on success, with the full destination paths.
bool UnpackLanguagePack(const QString& zipPath, const QString& folder, qint64 maxUnpackedBytes, QString* error,
                        QStringList* written) {
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QZipReader zip(zipPath, QIODevice::ReadOnly);
    if (!zip.isReadable() || zip.status() != QZipReader::NoError)
        return fail(QObject::tr("The archive cannot be read."));
    // The archive is opened a second time to read the stored names straight from its bytes, since
    // the reader's own list shows them already altered.
    QFile raw(zipPath);
    QStringList rawNames;
    if (!raw.open(QIODevice::ReadOnly) || !RawEntryNames(raw.readAll(), &rawNames))
        return fail(QObject::tr("The archive cannot be read."));
    for (const QString& name : rawNames) {
        // A folder entry ends with a slash, which the name check would refuse, so one slash is
        // taken off first. "tessdata/" therefore passes, while "tessdata/deu.traineddata" is
        // refused: packs must be flat.
        const bool directory = name.endsWith(QLatin1Char('/'));
        if (!SafeEntryName(directory ? name.left(name.size() - 1) : name))
            return fail(QObject::tr("The archive holds a file outside the language folder: %1").arg(name));
    }
    const QVector<QZipReader::FileInfo> entries = zip.fileInfoList();
    QVector<QZipReader::FileInfo> files;
    qint64 total = 0;
    for (const QZipReader::FileInfo& entry : entries) {
        // A link could point outside the folder, so a single one rejects the archive.
        if (entry.isSymLink)
            return fail(QObject::tr("The archive holds a link: %1").arg(entry.filePath));
        if (entry.isDir)
            continue;
        // These are the names that the destination paths are built from, so they are checked too,
        // besides the stored ones.
        if (!SafeEntryName(entry.filePath))
            return fail(QObject::tr("The archive holds a file outside the language folder: %1").arg(entry.filePath));
        // Adds up the declared sizes before anything is unpacked, so an archive that expands
        // enormously is turned away early. A negative size counts as 0 and cannot lower the total.
        total += qMax<qint64>(entry.size, 0);
        if (total > maxUnpackedBytes)
            return fail(QObject::tr("The archive unpacks to more than %1 bytes.").arg(maxUnpackedBytes));
        files << entry;
    }
    if (files.isEmpty())
        return fail(QObject::tr("The archive holds no language file."));

    // Every file is written beside its destination first; only when all are complete do they
    // replace what is there, so a pack is installed whole or not at all.
    std::vector<std::unique_ptr<QSaveFile>> saves;
    QStringList names;
    for (const QZipReader::FileInfo& entry : files) {
        const QString destination = QDir(folder).filePath(entry.filePath);
        const QByteArray data = zip.fileData(entry.filePath);
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.constData()),
                                uInt(data.size()));
        // Unpacked data must match both the declared size, which the limit above relied on, and
        // the stored checksum. Returning here drops the files prepared so far: a QSaveFile
        // destroyed without commit leaves its destination untouched.
        if (data.size() != entry.size || uint(crc) != entry.crc)
            return fail(QObject::tr("The archive is damaged: %1").arg(entry.filePath));
        auto save = std::make_unique<QSaveFile>(destination);
        if (!save->open(QIODevice::WriteOnly) || save->write(data) != data.size())
            return fail(destination + QLatin1Char('\n') + save->errorString());
        // The save objects are kept open and uncommitted until the loop is through; names runs
        // parallel to them, index for index.
        saves.push_back(std::move(save));
        names << destination;
    }
    QStringList done;
    for (size_t i = 0; i < saves.size(); ++i) {
        // Has to be asked before the commit, because afterwards the file exists either way. Only
        // files that were absent before are entered in done, so the clean-up never deletes a
        // language that was already there.
        const bool existed = QFileInfo::exists(names[int(i)]);
        if (!saves[i]->commit()) {
            const QString text = names[int(i)] + QLatin1Char('\n') + saves[i]->errorString();
            // Take back the new files of this pack already put in place.
            for (const QString& path : done)
                QFile::remove(path);
            return fail(text);
        }
        // Owner may read and write, everybody else may read, so that other accounts can use the
        // language data as well.
        QFile::setPermissions(names[int(i)], QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (!existed)
            done << names[int(i)];
    }
    if (written)
        *written = names;
    return true;
}

// ---- the dialog ----------------------------------------------------------------------------

InstalllanguagesDlg::InstalllanguagesDlg(QWidget* parent, const QString& dataPath) : QDialog(parent) {
    setObjectName(QStringLiteral("InstalllanguagesDlg"));
    setWindowTitle(tr("Install languages"));
    resize(705, 383);
    auto* layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    auto* group = new QGroupBox(tr("Languages"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* groupLayout = new QGridLayout(group);
    groupLayout->setObjectName(QStringLiteral("gridLayout_3"));
    auto* scroll = new QScrollArea(group);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 661, 248);
    // The grid belongs to the contents widget, which is also found through it later as the parent
    // for the check boxes.
    grid_ = new QGridLayout(contents);
    grid_->setObjectName(QStringLiteral("gridLayout_5"));
    scroll->setWidget(contents);
    groupLayout->addWidget(scroll, 0, 0);
    layout->addWidget(group, 0, 0);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setValue(0);
    layout->addWidget(progress_, 1, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    layout->addWidget(label_, 2, 0);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons_->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons_, 3, 0);

    // An ActionRole button triggers neither accepted nor rejected, so the dialog stays open while
    // the downloads run. Cancel goes to cancel() rather than straight to reject(), because a
    // running pack needs different treatment.
    installButton_ = buttons_->addButton(tr("Install"), QDialogButtonBox::ActionRole);
    installButton_->setEnabled(false);
    connect(installButton_, &QPushButton::clicked, this, &InstalllanguagesDlg::install);
    connect(buttons_, &QDialogButtonBox::rejected, this, &InstalllanguagesDlg::cancel);
    progress_->hide();
    label_->hide();

    // An empty path means the program's usual data folder. The list is built last, as it needs the
    // grid and this path.
    dataPath_ = dataPath.isEmpty() ? TesseractDataPath() : dataPath;
    BuildLanguageList();
}

InstalllanguagesDlg::~InstalllanguagesDlg() {
    // Signals are cut before each abort, since aborting a reply makes it emit finished, and the
    // handlers would then run on a dialog that is being destroyed.
    if (network_)
        network_->disconnect(this);
    if (listReply_) {
        listReply_->disconnect(this);
        listReply_->abort();
    }
    if (packReply_) {
        packReply_->disconnect(this);
        packReply_->abort();
    }
    // Deleting the temporary file object also removes a partial download from disk; by now no
    // reply can write to it any more.
    delete packFile_;
    // The manager was created without a parent, so the dialog must release it; deferring that is
    // sound even when the dialog goes away during one of the manager's own signals.
    if (network_)
        network_->deleteLater();
}

// The first limit applies to the download, the second to the sum of the unpacked sizes. Both are
// read when data arrives or is unpacked, so they have to be set before the installation starts.
void InstalllanguagesDlg::SetLimits(qint64 maxPackBytes, qint64 maxUnpackedBytes) {
    maxPackBytes_ = maxPackBytes;
    maxUnpackedBytes_ = maxUnpackedBytes;
}

// Creates one check box for each language in the table, followed by installed languages the table
// does not know, which are labelled with their bare code.
void InstalllanguagesDlg::BuildLanguageList() {
    // UnpackLanguageFile later uses the same path, so it is normalised here once.
    if (!dataPath_.endsWith(QLatin1Char('/')))
        dataPath_ += QLatin1Char('/');
    const QStringList installed = TesseractEngine::InstalledLanguages(dataPath_);
    QList<QPair<QString, QString>> table = OcrLanguageTable();
    for (const QString& code : installed) {
        bool known = false;
        for (const auto& row : table)
            known = known || row.first == code;
        if (!known)
            table.append({code, code});
    }
    int j = 0, column = 0, row = 0;
    for (const auto& entry : table) {
        if (entry.first.isEmpty())
            break;
        // Starts a new column after every five boxes; j > 1 keeps the very first box from doing
        // so. Index 7, for example, lands in column 1, row 2.
        if (j > 1 && j % 5 == 0)
            ++column, row = 0;
        auto* box = new QExtCheckBox(entry.second, entry.first, grid_->parentWidget());
        box->setObjectName(QStringLiteral("checkBox_") + entry.first);
        grid_->addWidget(box, row++, column);
        // Installed languages are shown ticked but disabled. Elsewhere "enabled and checked"
        // therefore means chosen for download. This happens before toggled is connected, so
        // filling the list does not call ch_lang.
        if (installed.contains(entry.first)) {
            box->setChecked(true);
            box->setEnabled(false);
        }
        connect(box, &QCheckBox::toggled, this, &InstalllanguagesDlg::ch_lang);
        boxes_ << box;
        ++j;
    }
}

// Install is offered only while at least one new language is ticked and neither the list request
// nor a download is under way.
void InstalllanguagesDlg::ch_lang(bool) {
    bool any = false;
    for (QExtCheckBox* box : boxes_)
        any = any || (box->isEnabled() && box->isChecked());
    installButton_->setEnabled(any && !busy_ && !listReply_);
}

// Returns an empty address unless the setting is a strictly valid https address with a host;
// install() takes empty as "no server set up".
QUrl InstalllanguagesDlg::ServerFromSettings() {
    const QString text =
        GlobalSettings::Instance()->ValueAbsolute(QLatin1String(kServerKey), QString()).toString().trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().toLower() != QLatin1String("https"))
        return QUrl();
    return url;
}

QUrl InstalllanguagesDlg::ListUrl(const QUrl& server) {
    QUrl url = server;
    QString path = url.path();
    // Trailing slashes go first so that the joined path has no double slash: "/ocr/" becomes
    // "/ocr/update/tesseract-4-lang.php".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/update/tesseract-4-lang.php"));
    url.setQuery(QString());
    return url;
}

QUrl InstalllanguagesDlg::PackUrl(const QString& urlTemplate, const QString& code, const QUrl& server) {
    QString text = urlTemplate;
    // Replaced in the text before parsing, because a question mark in an address would otherwise
    // begin the query part.
    text.replace(QLatin1String("???"), code);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") ||
        url.host().compare(server.host(), Qt::CaseInsensitive) != 0 || url.port(443) != server.port(443) ||
        !url.userInfo().isEmpty())
        return QUrl();
    return url;
}

void InstalllanguagesDlg::ReportError(const QString& text) {
    ShowMessageBox(text);
}

// Ends the dialog as rejected after the message. It does not stop the calling method, so callers
// return straight after it.
void InstalllanguagesDlg::Fail(const QString& text) {
    ReportError(text);
    reject();
}

void InstalllanguagesDlg::install() {
    // Disabled at once so that a second click cannot start a second request.
    installButton_->setEnabled(false);
    server_ = ServerFromSettings();
    if (server_.isEmpty()) {
        Fail(tr("No language pack server is set up (an https address in the setting \"%1\"). Copy the "
                "language files (*.traineddata) into this folder instead:\n%2")
                 .arg(QLatin1String(kServerKey), QDir::toNativeSeparators(dataPath_)));
        return;
    }
    if (!network_) {
        network_ = new QNetworkAccessManager();
        network_->setProxy(ProxyFromSettings());
        connect(network_, &QNetworkAccessManager::finished, this, &InstalllanguagesDlg::replyFinished);
    }
    QNetworkRequest request(ListUrl(server_));
    // Redirects may not leave the server's origin; without this a redirect could get round the
    // address check in PackUrl.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(60000);
    listReply_ = network_->get(request);
    connect(listReply_, &QNetworkReply::finished, this, &InstalllanguagesDlg::Read_All_Lang_Finished);
    // Stops an oversized reply while it is still arriving, whether the size was announced or
    // merely reached. The abort ends in Read_All_Lang_Finished with an error, which reports it.
    connect(listReply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if ((received > kMaxListReplyBytes || total > kMaxListReplyBytes) && listReply_)
            listReply_->abort();
    });
}

void InstalllanguagesDlg::Read_All_Lang_Finished() {
    QNetworkReply* reply = listReply_;
    if (!reply)
        return;
    // Cleared before anything else, because a set listReply_ tells ch_lang and cancel that the
    // request is still running.
    listReply_.clear();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        Fail(tr("ERROR!\n\n") + reply->errorString());
        return;
    }
    urlTemplate_ = QString::fromUtf8(reply->read(kMaxListReplyBytes)).trimmed();
    if (urlTemplate_.isEmpty()) {
        Fail(tr("Cannot connect! Please verify that you are connected to the Internet."));
        return;
    }
    // Tries the template with a sample code, so an unacceptable address is reported once, before
    // any pack is requested.
    if (PackUrl(urlTemplate_, QStringLiteral("eng"), server_).isEmpty()) {
        Fail(tr("ERROR!\n\nThe language pack server named an address that is not a secure address on the "
                "server itself:\n") +
             urlTemplate_);
        return;
    }
    nextIndex_ = 0;
    int chosen = 0;
    for (QExtCheckBox* box : boxes_)
        chosen += box->isEnabled() && box->isChecked();
    // This maximum only holds until the first pack announces its size; progressChanged then
    // switches the bar to bytes.
    progress_->setMaximum(chosen);
    progress_->setValue(0);
    progress_->show();
    label_->show();
    DownloadNext();
}

// Starts the next chosen pack, or accepts the dialog when none is left. It runs once after the
// template arrives and again after each pack.
void InstalllanguagesDlg::DownloadNext() {
    busy_ = true;
    currentCode_.clear();
    int found = -1;
    for (int i = nextIndex_; i < boxes_.size(); ++i) {
        if (boxes_[i]->isEnabled() && boxes_[i]->isChecked() && !boxes_[i]->Value().isEmpty()) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        accept();
        return;
    }
    currentCode_ = boxes_[found]->Value();
    // Boxes stay enabled and ticked after their pack is done, so this index is what prevents a
    // pack from being fetched twice.
    nextIndex_ = found + 1;
    const QUrl address = PackUrl(urlTemplate_, currentCode_, server_);
    label_->setText(address.toDisplayString());
    label_->repaint();

    delete packFile_;
    packFile_ = new QTemporaryFile(PrivateTempFolder() + QStringLiteral("/ocr-") + currentCode_ +
                                   QStringLiteral("-XXXXXX.zip"));
    // Reset for every pack; replyFinished reads these flags to tell a deliberate abort from a
    // network error.
    packTooLarge_ = packWriteFailed_ = false;
    // The folder is tested before open(), which is what creates the file; with an empty folder
    // name the file would be placed in the root directory.
    if (PrivateTempFolder().isEmpty() || !packFile_->open()) {
        Fail(tr("ERROR!\n\n") + tr("No private temporary file can be created for the download."));
        return;
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(120000);
    packReply_ = network_->get(request);
    Logger::Instance()->Log(QLatin1String(kLogCategory),
                            QStringLiteral("Downloading language files, request: /n") + address.toString());
    // The end of the download is not connected here: the manager's finished signal, set up in
    // install(), brings it to replyFinished.
    connect(packReply_, &QNetworkReply::downloadProgress, this, &InstalllanguagesDlg::progressChanged);
    connect(packReply_, &QNetworkReply::readyRead, this, &InstalllanguagesDlg::packDataArrived);
}

// Moves the bytes received so far into the temporary file, so the pack need not be held in memory.
// Also called by replyFinished to collect what is left.
void InstalllanguagesDlg::packDataArrived() {
    if (!packReply_ || !packFile_)
        return;
    const QByteArray data = packReply_->readAll();
    // Checked before writing, so the file never grows past the limit. With a limit of 100 and 90
    // bytes stored, a block of 20 aborts the download.
    if (packFile_->size() + data.size() > maxPackBytes_) {
        packTooLarge_ = true;
        packReply_->abort();
        // The abort can run replyFinished before it returns, and that deletes packFile_, so
        // neither pointer may be used after it.
        return;
    }
    if (packFile_->write(data) != data.size()) {
        packWriteFailed_ = true;
        packReply_->abort();
    }
}

void InstalllanguagesDlg::progressChanged(qint64 bytesReceived, qint64 bytesTotal) {
    // An announced size above the limit ends the download without waiting for the data to reach
    // it.
    if (bytesTotal > maxPackBytes_ && packReply_) {
        packTooLarge_ = true;
        packReply_->abort();
        return;
    }
    // The total is -1 when the server does not announce it; the bar then stays as it is. Values
    // are capped because the bar counts in int.
    if (bytesTotal > 0) {
        progress_->setMaximum(int(qMin<qint64>(bytesTotal, INT_MAX)));
        progress_->setValue(int(qMin<qint64>(bytesReceived, INT_MAX)));
    }
}

void InstalllanguagesDlg::replyFinished(QNetworkReply* reply) {
    // The manager reports every reply here, including the template request, which has its own
    // handler.
    if (reply != packReply_)
        return;
    packDataArrived();
    packReply_.clear();
    reply->deleteLater();
    // The flags are looked at before the reply's own error, since an abort leaves only a general
    // "cancelled" text there. The message is taken before the file object is deleted, as it may
    // come from it.
    if (packTooLarge_ || packWriteFailed_ || reply->error() != QNetworkReply::NoError) {
        const QString text = packTooLarge_ ? tr("The language pack is larger than %1 bytes.").arg(maxPackBytes_)
                             : packWriteFailed_ ? packFile_->errorString()
                                                : reply->errorString();
        delete packFile_;
        packFile_ = nullptr;
        Logger::Instance()->Log(QLatin1String(kLogCategory), QStringLiteral("Error NetworkReply: ") + text);
        Fail(tr("ERROR!\n\n") + text);
        return;
    }
    // Unpacking opens the file anew by its name, so buffered bytes must be on disk first.
    packFile_->flush();
    // The result is not used: a pack that fails to unpack has already been reported, and the
    // remaining ones still get their turn.
    UnpackLanguageFile(packFile_->fileName());
    delete packFile_;  // removes the download
    packFile_ = nullptr;
    // A cancel during the download takes effect here, after the current pack is finished.
    if (cancelRequested_)
        accept();
    else
        DownloadNext();
}

bool InstalllanguagesDlg::UnpackLanguageFile(const QString& zipPath) {
    Logger::Instance()->Log(QLatin1String(kLogCategory),
                            QStringLiteral("Unpacking file ") + QDir::toNativeSeparators(zipPath));
    QString error;
    if (UnpackLanguagePack(zipPath, dataPath_, maxUnpackedBytes_, &error))
        return true;
    Logger::Instance()->Log(QLatin1String(kLogCategory), QStringLiteral("Error: ") + error);
    ReportError(tr("ERROR!\n\n") + tr("The language pack \"%1\" was not installed.").arg(currentCode_) +
                QLatin1Char('\n') + error);
    return false;
}

// Before the packs start, the template request is dropped and the dialog closes at once. Later
// only a flag is set, so the pack in progress is completed first. Disconnecting before the abort
// keeps Read_All_Lang_Finished from showing an error for it.
void InstalllanguagesDlg::cancel() {
    if (!busy_) {
        if (listReply_) {
            listReply_->disconnect(this);
            listReply_->abort();
        }
        reject();
        return;
    }
    cancelRequested_ = true;
}

// Shows the dialog, or only a hint when the data folder is managed by the system's packages. True
// means that the dialog was accepted, not that every pack was installed: it is also accepted after
// a late cancel or after packs that failed to unpack.
bool RunLanguageInstaller(QWidget* parent) {
    const QString dataPath = TesseractDataPath();
    if (IsSystemTesseractDataPath(dataPath)) {
        ShowMessageBox(
            QObject::tr("Languages come with the system's packages: install, for example, %1 for German or %2 for "
                        "Chinese (Simplified).")
                .arg(TesseractLanguagePackage(QStringLiteral("deu")),
                     TesseractLanguagePackage(QStringLiteral("chi_sim"))));
        return false;
    }
    InstalllanguagesDlg dialog(parent, dataPath);
    return dialog.exec() == QDialog::Accepted;
}
