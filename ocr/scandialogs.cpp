/*
 * Asks the user how to scan, runs the scanner and passes the pages on. RunScanCommand leads: it
 * shows ScannerDialog, reads the choices, gives RunScanLoop a callback that runs ScanExeDlg, then
 * reports errors and opens a newly made file. The device is used off the GUI thread throughout:
 * the scanner list comes back through a future, the offer and the pages through a thread that is
 * joined before its result is read. Source, mode, resolution and the feeder choice are remembered
 * per device, the other choices once for all devices.
 */
#include "ocr/scandialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QStandardItemModel>
#include <QtConcurrent>

#include <thread>

#include "app/settings/globalsettings.h"
#include "app/util/messagebox.h"
#include "document/qpdfdocument.h"

namespace {

// A slash separates groups in a settings key, so those in the device name are replaced, and colons
// too: "net:host/a" with "mode" gives "ScannerDevices/net_host_a/mode". Reading and storing must
// both build their keys here to meet.
QString Key(const QString& device, const char* what) {
    // One group of remembered choices per device.
    QString name = device;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('_'));
    return QStringLiteral("ScannerDevices/") + name + QLatin1Char('/') + QLatin1String(what);
}

// These choices are shared by all devices. Without settings, or before the first store, the answer
// is false.
bool StoredBool(const char* key) {
    GlobalSettings* s = GlobalSettings::Instance();
    return s && s->Value(QStringLiteral("WinScanner:") + QLatin1String(key), false).toBool();
}

// Tries "untitled.pdf", then "untitled (1).pdf", "untitled (2).pdf" and so on, and returns the
// first name not in use. Nothing is created, so Scan() checks the name again.
QString UniqueUntitled(const QString& folder) {
    QString path = QDir(folder).filePath(QObject::tr("untitled") + QStringLiteral(".pdf"));
    for (int i = 1; QFileInfo::exists(path); ++i)
        path = QDir(folder).filePath(QObject::tr("untitled") + QStringLiteral(" (%1).pdf").arg(i));
    return path;
}

}  // namespace

// Builds the widgets, restores the remembered choices, connects the signals and only then starts
// looking for scanners. When canAppend is false the append button is disabled, so GetDestination()
// can only give a new document.
ScannerDialog::ScannerDialog(QWidget* parent, bool canAppend) : QDialog(parent) {
    setObjectName(QStringLiteral("ScannerDialog"));
    setWindowTitle(tr("Scan"));
    auto* layout = new QVBoxLayout(this);
    auto* input = new QGroupBox(tr("Input"), this);
    auto* form = new QFormLayout(input);
    devices_ = new QComboBox(input);
    devices_->setObjectName(QStringLiteral("comboBox_scanner"));
    form->addRow(tr("Scanner"), devices_);
    source_ = new QComboBox(input);
    form->addRow(tr("Source"), source_);
    mode_ = new QComboBox(input);
    // The label is translated, the item data is not: the data is what gets compared with the
    // device's modes, stored in the settings and sent in the request.
    mode_->addItem(tr("Colour"), QStringLiteral("Color"));
    mode_->addItem(tr("Grey"), QStringLiteral("Gray"));
    mode_->addItem(tr("Black and white"), QStringLiteral("Lineart"));
    form->addRow(tr("Mode"), mode_);
    resolution_ = new QSpinBox(input);
    resolution_->setSuffix(tr(" dpi"));
    resolution_->setRange(1, 9600);
    resolution_->setValue(300);
    form->addRow(tr("Resolution"), resolution_);
    allPages_ = new QCheckBox(tr("All pages in the feeder"), input);
    form->addRow(QString(), allPages_);
    status_ = new QLabel(tr("Looking for scanners..."), input);
    status_->setWordWrap(true);
    form->addRow(QString(), status_);
    layout->addWidget(input);

    auto* cleanup = new QGroupBox(this);
    auto* cleanupLayout = new QVBoxLayout(cleanup);
    autoRotate_ = new QCheckBox(tr("Deskew"), cleanup);
    autoRotate_->setObjectName(QStringLiteral("checkBox_autoRotate"));
    removeBg_ = new QCheckBox(tr("Remove background"), cleanup);
    removeBg_->setObjectName(QStringLiteral("checkBox_removeBg"));
    skipEmpty_ = new QCheckBox(tr("Skip empty pages"), cleanup);
    skipEmpty_->setObjectName(QStringLiteral("checkBox_skipEmpty"));
    askMore_ = new QCheckBox(tr("Ask for more pages after each scan"), cleanup);
    askMore_->setObjectName(QStringLiteral("checkBox_scan_msg"));
    for (QCheckBox* box : {autoRotate_, removeBg_, skipEmpty_, askMore_})
        cleanupLayout->addWidget(box);
    layout->addWidget(cleanup);

    auto* output = new QGroupBox(tr("Output"), this);
    auto* outputLayout = new QFormLayout(output);
    newFile_ = new QRadioButton(tr("Create New Document"), output);
    newFile_->setObjectName(QStringLiteral("radioButton_new_file"));
    newFile_->setChecked(true);
    fileName_ = new QLineEdit(output);
    fileName_->setObjectName(QStringLiteral("lineEdit_fileName"));
    auto* browse = new QPushButton(tr("Browse..."), output);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileName_);
    fileRow->addWidget(browse);
    outputLayout->addRow(newFile_);
    outputLayout->addRow(fileRow);
    append_ = new QRadioButton(tr("Append to Current Document"), output);
    append_->setObjectName(QStringLiteral("radioButton_append"));
    position_ = new QComboBox(output);
    position_->addItem(tr("Before current page"), int(ScanDestination::BeforeCurrent));
    position_->addItem(tr("After current page"), int(ScanDestination::AfterCurrent));
    position_->addItem(tr("Before first page"), int(ScanDestination::BeforeFirst));
    position_->addItem(tr("After last page"), int(ScanDestination::AfterLast));
    position_->setCurrentIndex(3);
    outputLayout->addRow(append_, position_);
    append_->setEnabled(canAppend);
    position_->setEnabled(false);
    layout->addWidget(output);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    scan_ = buttons->addButton(tr("Scan"), QDialogButtonBox::AcceptRole);
    // Stays disabled until the list has come back with at least one device, so Scan() has a device
    // to work with.
    scan_->setEnabled(false);
    layout->addWidget(buttons);

    GlobalSettings* s = GlobalSettings::Instance();
    QString folder = s ? s->Value(QStringLiteral("ExportPagesPath")).toString() : QString();
    // The remembered folder may have been deleted or renamed since; the documents folder takes its
    // place.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    fileName_->setText(UniqueUntitled(folder));
    autoRotate_->setChecked(StoredBool("AutoRotate"));
    removeBg_->setChecked(StoredBool("RemoveBg"));
    skipEmpty_->setChecked(StoredBool("SkipEmpty"));
    askMore_->setChecked(s && s->Value(QStringLiteral("ShowScanMessage"), false).toBool());

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(scan_, &QPushButton::clicked, this, &ScannerDialog::Scan);
    connect(browse, &QPushButton::clicked, this, &ScannerDialog::Browse);
    // textEdited comes from typing only, not from setText(). The name set by Browse() therefore
    // keeps browsed_, and a single typed change withdraws the permission to replace an existing
    // file.
    connect(fileName_, &QLineEdit::textEdited, this, [this]() { browsed_ = false; });
    connect(append_, &QRadioButton::toggled, this, [this](bool on) {
        position_->setEnabled(on);
        fileName_->setEnabled(!on);
    });
    connect(devices_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ScannerDialog::DeviceChosen);
    // Network backends can take seconds to answer: the list is made off the GUI thread.
    connect(&listing_, &QFutureWatcherBase::finished, this, [this]() {
        const auto listed = listing_.result();
        deviceList_ = listed.first;
        for (const ScannerDevice& d : deviceList_)
            devices_->addItem(QStringLiteral("%1 %2 (%3)").arg(d.vendor, d.model, d.name), d.name);
        listed_ = true;
        // An error from the listing is shown in place of the general message when there is one.
        if (deviceList_.isEmpty())
            status_->setText(listed.second.isEmpty() ? tr("No scanner was found.") : listed.second);
        else
            status_->clear();
        scan_->setEnabled(!deviceList_.isEmpty());
    });
    // Started after the connection above, so the finished signal cannot be missed. The task
    // captures nothing of the dialog, because the dialog may be closed while the backends are
    // still answering.
    listing_.setFuture(QtConcurrent::run([]() {
        QString error;
        QList<ScannerDevice> devices = ScannerSession::ListDevices(&error);
        return qMakePair(devices, error);
    }));
}

// Reads what the device offers, fits the widgets to it and then puts back the choices remembered
// for this device. The index is -1 when the box has no current item.
void ScannerDialog::DeviceChosen(int index) {
    if (index < 0)
        return;
    const QString id = devices_->itemData(index).toString();
    // The offer is read on a thread of its own as well; the handle stays there.
    ScannerOffer offer;
    // The thread writes into the local offer by reference, so it must be joined before the offer
    // is read or leaves scope. If the device cannot be opened, the offer stays as constructed.
    std::thread reader([&offer, id]() {
        ScannerSession session;
        if (session.Open(id))
            offer = session.Offer();
    });
    reader.join();
    // Has to come before the choices are restored: it fills the source list and sets the
    // resolution limits that the remembered values are matched against.
    ShowOffer(offer);
    GlobalSettings* s = GlobalSettings::Instance();
    if (!s)
        return;
    const QString source = s->Value(Key(id, "source")).toString();
    // A remembered source that the device no longer lists is ignored.
    if (!source.isEmpty() && source_->findText(source) >= 0)
        source_->setCurrentText(source);
    // With nothing stored the text is empty, matches no item and gives -1, so the mode stays as it
    // is.
    const int mode = mode_->findData(s->Value(Key(id, "mode")).toString());
    if (mode >= 0)
        mode_->setCurrentIndex(mode);
    allPages_->setChecked(s->Value(Key(id, "allPages"), false).toBool());
    // 0 stands for nothing stored. The spin box itself brings a value outside its range to the
    // nearest limit.
    const int dpi = s->Value(Key(id, "resolution"), 0).toInt();
    if (dpi > 0)
        resolution_->setValue(dpi);
}

void ScannerDialog::ShowOffer(const ScannerOffer& offer) {
    source_->clear();
    source_->addItems(offer.sources);
    source_->setEnabled(!offer.sources.isEmpty());
    // A real span from the device is used as it is. Otherwise the limits are taken from the list
    // of single values: 100, 300 and 600 give 100 to 600.
    if (offer.maxResolution > offer.minResolution)
        resolution_->setRange(offer.minResolution, offer.maxResolution);
    else if (!offer.resolutions.isEmpty())
        resolution_->setRange(*std::min_element(offer.resolutions.begin(), offer.resolutions.end()),
                              *std::max_element(offer.resolutions.begin(), offer.resolutions.end()));
    if (resolution_->value() == 300 && offer.defaultResolution > 0 && resolution_->maximum() < 300)
        resolution_->setValue(offer.defaultResolution);
    // Black and white is offered when the device scans 1-bit images ("Lineart") or by depth.
    for (int i = 0; i < mode_->count(); ++i) {
        const QString code = mode_->itemData(i).toString();
        const bool offered = offer.modes.isEmpty() || offer.modes.contains(code) || code == QLatin1String("Lineart");
        qobject_cast<QStandardItemModel*>(mode_->model())->item(i)->setEnabled(offered);
    }
}

// The position counts only while appending is chosen. Its number is a ScanDestination stored as
// item data by the constructor, so the cast back gives the same value.
ScanDestination ScannerDialog::GetDestination() const {
    if (!append_->isChecked())
        return ScanDestination::NewDocument;
    return ScanDestination(position_->currentData().toInt());
}

QString ScannerDialog::GetScannerId() const {
    return devices_->currentIndex() >= 0 ? devices_->currentData().toString() : QString();
}

// Adds the ending when it is missing: "scan" becomes "scan.pdf", while "Scan.PDF" is kept. An
// empty field gives ".pdf", whose base name is empty, and Scan() refuses that as too short.
QString ScannerDialog::GetFilePath() const {
    QString path = fileName_->text().trimmed();
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    return QDir::fromNativeSeparators(path);
}

// The source is sent as its displayed text, since the items are the device's own names; the mode
// is sent as its untranslated code.
ScanRequest ScannerDialog::GetRequest() const {
    ScanRequest request;
    request.source = source_->currentText();
    request.mode = mode_->currentData().toString();
    request.resolution = resolution_->value();
    request.allPages = allPages_->isChecked();
    return request;
}

// The values are matched by position, so their order must follow the members of ScanCleanup.
ScanCleanup ScannerDialog::GetCleanup() const {
    return {autoRotate_->isChecked(), removeBg_->isChecked(), skipEmpty_->isChecked()};
}

bool ScannerDialog::AskForMore() const {
    return askMore_->isChecked();
}

void ScannerDialog::Browse() {
    QString chosen = QFileDialog::getSaveFileName(this, tr("Save As PDF"), fileName_->text(), tr("PDF Files (*.pdf)"));
    // Cancelling returns an empty string, which ends here and leaves the name and browsed_ as they
    // were.
    if (chosen.size() <= 3)
        return;
    if (!chosen.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".pdf");
    // The file dialog asked before an existing file was chosen: it is replaced.
    fileName_->setText(chosen);
    browsed_ = true;
}

// Called by Scan() once the file name has passed its checks, so a cancelled dialog leaves the
// settings alone. The keys must match those read in the constructor and in DeviceChosen().
void ScannerDialog::StoreDeviceSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    if (!s)
        return;
    const QString id = GetScannerId();
    s->SetValue(Key(id, "source"), source_->currentText());
    s->SetValue(Key(id, "mode"), mode_->currentData().toString());
    s->SetValue(Key(id, "resolution"), resolution_->value());
    s->SetValue(Key(id, "allPages"), allPages_->isChecked());
    s->SetValue(QStringLiteral("ExportPagesPath"), QFileInfo(GetFilePath()).absolutePath());
    s->SetValue(QStringLiteral("WinScanner:AutoRotate"), autoRotate_->isChecked());
    s->SetValue(QStringLiteral("WinScanner:RemoveBg"), removeBg_->isChecked());
    s->SetValue(QStringLiteral("WinScanner:SkipEmpty"), skipEmpty_->isChecked());
    s->SetValue(QStringLiteral("ShowScanMessage"), askMore_->isChecked());
}

// The file checks apply to a new document only. Each failed check returns without accept(), which
// keeps the dialog open for another name.
void ScannerDialog::Scan() {
    if (GetDestination() == ScanDestination::NewDocument) {
        const QString path = GetFilePath();
        // The ending is not counted: "ab.pdf" is refused and "abc.pdf" passes.
        if (QFileInfo(path).completeBaseName().size() <= 2) {
            ShowMessageBox(tr("The file name is too short.\n") + path);
            return;
        }
        if (QFileInfo::exists(path)) {
            // A name that was typed, or suggested and left, never replaces a file; only one picked
            // with Browse() and not edited since may do so.
            if (!browsed_) {
                ShowMessageBox(tr("The file already exists.\n") + path);
                return;
            }
            // Chosen with Browse, where replacing it was confirmed.
            if (!QFile::remove(path)) {
                ShowMessageBox(tr("The file is locked but unexpected error occurred.\n") + path);
                return;
            }
        }
    }
    StoreDeviceSettings();
    accept();
}

// ---- progress -----------------------------------------------------------------------------

ScanExeDlg::ScanExeDlg(QWidget* parent, const QString& deviceId, const ScanRequest& request)
    : QDialog(parent), deviceId_(deviceId), request_(request) {
    setObjectName(QStringLiteral("ScanExeDlg"));
    setWindowTitle(tr("Scanning..."));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    // An equal minimum and maximum make the bar a busy indicator, since the number of pages is not
    // known beforehand.
    bar_->setRange(0, 0);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancel, 0, Qt::AlignCenter);
    // Only raises a flag that the scan is given a pointer to. The dialog stays up until the worker
    // has ended.
    connect(cancel, &QPushButton::pressed, this, [this]() { cancel_ = true; });
}

ScanExeDlg::~ScanExeDlg() = default;

// Returns when the scan is over, while a local event loop keeps the window and its Cancel button
// working. The flag is cleared first because the same dialog serves several runs, and an earlier
// cancel would otherwise still be set.
ScanResult ScanExeDlg::Run(const QString& folder) {
    cancel_ = false;
    ScanResult result;
    bool done = false;
    QEventLoop loop;
    QTimer timer;
    // The worker only stores the page number; the label is updated here, as widgets may be used on
    // the GUI thread alone.
    connect(&timer, &QTimer::timeout, this, [this]() {
        label_->setText(tr("Reading page %1...").arg(int(page_)));
    });
    timer.start(100);
    // The device is opened, used and closed on this one thread.
    std::thread worker([&]() {
        ScannerSession session;
        QString error;
        if (!session.Open(deviceId_, &error))
            result.error = error;
        else
            result = session.Scan(request_, folder, &cancel_, [this](int page) { page_ = page; });
        // Queued to the loop object, so the lambda runs on the thread that made the loop. That way
        // done is read and written on one thread only.
        QMetaObject::invokeMethod(&loop, [&]() {
            done = true;
            loop.quit();
        }, Qt::QueuedConnection);
    });
    show();
    // If the queued call was already handled while the window was being shown, its quit() came
    // before exec() and had no effect; waiting then would never end.
    if (!done)
        loop.exec();
    // The worker refers to locals of this function and may still be finishing after it has posted
    // the call, so it is joined before the result is returned.
    worker.join();
    hide();
    return result;
}

// ---- the command ----------------------------------------------------------------------------

void RunScanCommand(QWidget* parent, QPDFDocument* current, const std::function<bool(const QString&)>& open) {
    // Appending is offered only when there is a document to append to.
    ScannerDialog dialog(parent, current != nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ScanDestination destination = dialog.GetDestination();
    const QString path = dialog.GetFilePath();
    const bool askMore = dialog.AskForMore();
    // One progress dialog is used for each round of the loop, with the same device and request.
    ScanExeDlg progress(parent, dialog.GetScannerId(), dialog.GetRequest());
    const ScanLoopResult result = RunScanLoop(
        [&progress](const QString& folder) { return progress.Run(folder); },
        [askMore, parent]() {
            // Without the option the loop is told at once that no more pages follow. In the
            // question, No is the default button.
            if (!askMore)
                return false;
            return QMessageBox::question(parent, QApplication::applicationDisplayName(),
                                         QObject::tr("Scan more pages?"), QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
        },
        dialog.GetCleanup(), destination, path, current);
    // A scanner error does not discard what came before it. If it stops after 3 pages, the message
    // says that 3 are kept, and a new document is still opened below.
    if (!result.scanError.isEmpty())
        ShowMessageBox(QObject::tr("The scanner reported an error: %1").arg(result.scanError) +
                       (result.pages > 0 ? QObject::tr("\nThe %1 pages received before it are kept.").arg(result.pages)
                                         : QString()));
    if (!result.error.isEmpty())
        ShowMessageBox(result.error);
    // Pages added to the current document need no opening, and without any page there is nothing
    // to open.
    if (destination == ScanDestination::NewDocument && result.pages > 0 && open)
        open(path);
}
