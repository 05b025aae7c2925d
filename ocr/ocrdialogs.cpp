/*
 * Lets the user choose how pages are recognized, shows the progress of the run and asks about
 * doubtful words. The options dialog fills its controls from the global settings, writes them back
 * when Ok passes the page range check, and hands the choices over as an OcrOptions. The progress
 * window takes the target and the options, owns the OcrRun that does the work, and starts it
 * shortly after it is first shown. Questions from the run open the word dialog and return as an
 * OcrAnswer. InitEngine must come before the window is shown.
 */
#include "ocr/ocrdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>

#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "app/util/onlinehelp.h"
#include "app/util/tesseractdatapath.h"
#include "app/widgets/qextcheckbox.h"
#include "ocr/languagepacks.h"
#include "ocr/tesseractengine.h"
#include "panels/pagerangewidget.h"

namespace {

// Shared by all progress windows and kept until it is set again; while it is empty, ConfirmStop
// shows the real message box.
std::function<bool()> g_stopQuestion;

QString ProductTitle() {
    return QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Pardeel")
                                                            : QApplication::applicationDisplayName();
}

}  // namespace

// ---- options dialog ------------------------------------------------------------------------

OCRDialog::OCRDialog(QWidget* parent, int pageCount, int currentPage) : QDialog(parent) {
    setObjectName(QStringLiteral("OCRDialog"));
    setWindowTitle(tr("OCR Engine"));
    resize(650, 570);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(9, 9, 9, 6);
    pageRange_ = new PageRangeWidget(this, pageCount, currentPage, 0);
    pageRange_->setObjectName(QStringLiteral("widget_pageRange"));
    grid->addWidget(pageRange_, 0, 0, 1, 2);

    auto* languages = new QGroupBox(tr("Languages"), this);
    languages->setObjectName(QStringLiteral("groupBox"));
    auto* languagesLayout = new QVBoxLayout(languages);
    auto* scroll = new QScrollArea(languages);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget(scroll);
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // The grid belongs to the scrolled widget, which is how BuildLanguageBoxes later finds the
    // parent for its boxes.
    languageGrid_ = new QGridLayout(contents);
    languageGrid_->setObjectName(QStringLiteral("gridLayout_5"));
    scroll->setWidget(contents);
    languagesLayout->addWidget(scroll);
    selected_ = new QLabel(languages);
    selected_->setObjectName(QStringLiteral("label_selected"));
    selected_->setWordWrap(true);
    languagesLayout->addWidget(selected_);
    languageNote_ = new QLabel(languages);
    languageNote_->setObjectName(QStringLiteral("label_languageNote"));
    languageNote_->setWordWrap(true);
    languagesLayout->addWidget(languageNote_);
    grid->addWidget(languages, 1, 0);
    installButton_ = new QPushButton(tr("Install languages"), this);
    installButton_->setObjectName(QStringLiteral("pushButton_install_lang"));
    grid->addWidget(installButton_, 1, 1, Qt::AlignTop);

    auto* fontFrame = new QFrame(this);
    fontFrame->setObjectName(QStringLiteral("frame_font"));
    auto* fontLayout = new QGridLayout(fontFrame);
    fontLayout->addWidget(new QLabel(tr("Font Family"), fontFrame), 0, 0);
    fontCombo_ = new QtFontComboBox(fontFrame);
    fontCombo_->setMaximumWidth(250);
    fontLayout->addWidget(fontCombo_, 0, 1);
    searchable_ = new QRadioButton(tr("Searchable Text"), fontFrame);
    searchable_->setObjectName(QStringLiteral("radioButton_search"));
    // The two radio buttons exclude each other because they share fontFrame as parent.
    searchable_->setChecked(true);
    editable_ = new QRadioButton(tr("Editable Text"), fontFrame);
    editable_->setObjectName(QStringLiteral("radioButton_edit"));
    fontLayout->addWidget(searchable_, 1, 0);
    fontLayout->addWidget(editable_, 1, 1);
    grid->addWidget(fontFrame, 2, 0, 1, 2);

    advancedButton_ = new QToolButton(this);
    advancedButton_->setObjectName(QStringLiteral("toolButton_advanced"));
    advancedButton_->setText(tr("Advanced"));
    advancedButton_->setCheckable(true);
    advancedButton_->setAutoRaise(true);
    grid->addWidget(advancedButton_, 3, 0, Qt::AlignLeft);
    advancedFrame_ = new QFrame(this);
    advancedFrame_->setObjectName(QStringLiteral("advanced_frame"));
    auto* advancedLayout = new QGridLayout(advancedFrame_);
    deskew_ = new QCheckBox(tr("Deskew"), advancedFrame_);
    deskew_->setObjectName(QStringLiteral("checkBox_Deskew"));
    advancedLayout->addWidget(deskew_, 0, 0, 1, 2);
    auto* level = new QLabel(tr("Minimal confidence level:"), advancedFrame_);
    level->setObjectName(QStringLiteral("confidence_level"));
    advancedLayout->addWidget(level, 1, 0);
    confidence_ = new QDoubleSpinBox(advancedFrame_);
    confidence_->setObjectName(QStringLiteral("confidenceLevel_spinBox"));
    confidence_->setRange(0, 100);
    // The same default that LoadSettings falls back to for a missing or out-of-range value.
    confidence_->setValue(35);
    advancedLayout->addWidget(confidence_, 1, 1);
    forceEditing_ = new QCheckBox(tr("Force manual text editing if confidence level not achieved"), advancedFrame_);
    forceEditing_->setObjectName(QStringLiteral("forceEditing_checkBox"));
    advancedLayout->addWidget(forceEditing_, 2, 0, 1, 2);
    grid->addWidget(advancedFrame_, 4, 0, 1, 2);
    advancedFrame_->hide();

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* help = buttons_->addButton(QDialogButtonBox::Help);
    grid->addWidget(buttons_, 5, 0, 1, 2);
    grid->setRowStretch(1, 1);
    // Ok stays off until at least one language is ticked; ch_lang switches it.
    OkButton()->setEnabled(false);

    // Ok goes to scan and not straight to accept, so that the page range is checked and the
    // settings are saved first.
    connect(buttons_, &QDialogButtonBox::accepted, this, &OCRDialog::scan);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, []() { OpenOnlineHelp(QStringLiteral("ocr/"), QString()); });
    connect(installButton_, &QPushButton::clicked, this, &OCRDialog::pushButton_install_lang);
    connect(advancedButton_, &QToolButton::clicked, this, &OCRDialog::advanced_groupBox);

    const QString dataPath = TesseractDataPath();
    bool writable = false;
    {
        // Creating a file is the test for write access, and the temporary file is removed again
        // when probe leaves this block. The name is appended directly to the path, so dataPath has
        // to end with a separator for the probe to land inside the folder.
        QTemporaryFile probe(dataPath + QStringLiteral("probe_XXXXXX"));
        writable = probe.open();
    }
    if (IsSystemTesseractDataPath(dataPath)) {
        // The system folder is filled by the package manager, not by the program.
        writable = false;
        languageNote_->setText(tr("Languages come with the system's packages: install, for example, %1 for "
                                  "German or %2 for Chinese (Simplified).")
                                   .arg(TesseractLanguagePackage(QStringLiteral("deu")),
                                        TesseractLanguagePackage(QStringLiteral("chi_sim"))));
    } else {
        languageNote_->hide();
    }
    installButton_->setEnabled(writable);
    // Comes last because it ends in ch_lang, which needs the selection label and the button box to
    // exist.
    BuildLanguageBoxes();
}

QPushButton* OCRDialog::OkButton() const {
    return buttons_->button(QDialogButtonBox::Ok);
}

// Builds one check box for each installed language, in the order of the language table. It also
// runs after an installation, so it first removes the boxes of the previous round; the new ones
// start unticked.
void OCRDialog::BuildLanguageBoxes() {
    // Deleting a widget also takes it out of its layout, so the grid needs no separate clearing.
    qDeleteAll(languageBoxes_);
    languageBoxes_.clear();
    const QStringList installed = TesseractEngine::InstalledLanguages(TesseractDataPath());
    QList<QPair<QString, QString>> table = OcrLanguageTable();
    // An installed language that the table does not list is added at its end with its code as the
    // title, so it can still be chosen.
    for (const QString& code : installed) {
        bool known = false;
        for (const auto& entry : table)
            known = known || entry.first == code;
        if (!known)
            table.append({code, code});
    }
    int k = 0, column = 0, row = 0;
    for (const auto& entry : table) {
        if (!installed.contains(entry.first))
            continue;
        // Five boxes go into a column: with seven languages, boxes 0 to 4 fill column 0 and boxes
        // 5 and 6 start column 1 at row 0. The test on k keeps the first box from opening a new
        // column, since 0 % 5 is 0 too.
        if (k > 1 && k % 5 == 0)
            ++column, row = 0;
        auto* box = new QExtCheckBox(entry.second, entry.first, languageGrid_->parentWidget());
        box->setObjectName(QStringLiteral("checkBox_") + entry.first);
        languageGrid_->addWidget(box, row++, column);
        connect(box, &QCheckBox::toggled, this, &OCRDialog::ch_lang);
        languageBoxes_ << box;
        ++k;
    }
    // The row below the five boxes and the column after the last one take all spare space, which
    // keeps the boxes together at the top left.
    languageGrid_->setRowStretch(5, 1);
    languageGrid_->setColumnStretch(column + 1, 1);
    // No box has sent a toggle yet, so the label and the Ok button are brought up to date by hand.
    ch_lang(false);
}

// Rebuilds the label from all boxes on each toggle; the argument is not used, so a direct call
// with either value has the same effect.
void OCRDialog::ch_lang(bool) {
    QStringList names;
    for (QExtCheckBox* box : languageBoxes_)
        if (box->isChecked())
            names << box->text();
    selected_->setText(tr("Selected") + QStringLiteral(" : ") + names.join(QStringLiteral(", ")));
    OkButton()->setEnabled(!names.isEmpty());
}

// Fills the font list and restores the choices of the last run. The language boxes must already
// exist, which the constructor ensures, because stored languages are restored by ticking them.
void OCRDialog::LoadSettings(const QList<sys_font_list_t>& fonts) {
    FillFontComboBox(fontCombo_, &fonts, false);
    GlobalSettings* s = GlobalSettings::Instance();
    const QString name = s ? s->Value(QStringLiteral("tesseract_ocr_font_name")).toString() : QString();
    // A stored font that is no longer in the list gives -1 here, just like an empty name, and the
    // choice falls through to Helvetica.
    const int stored = name.isEmpty() ? -1 : fontCombo_->findText(name);
    const int helvetica = fontCombo_->findText(QStringLiteral("Helvetica"));
    if (stored >= 0)
        fontCombo_->setCurrentIndex(stored);
    else if (helvetica >= 0)
        fontCombo_->setCurrentIndex(helvetica);
    else {
        // Helvetica stands for the default recognition font even where no such file is installed.
        fontCombo_->insertItem(0, QStringLiteral("Helvetica"));
        fontCombo_->setCurrentIndex(0);
    }
    // Without settings the other controls keep the values the constructor gave them.
    if (!s)
        return;
    deskew_->setChecked(s->Value(QStringLiteral("tesseract_ocr_deskew"), false).toBool());
    // When nothing is stored the choice is Editable Text, whereas the constructor alone leaves
    // Searchable Text checked.
    const bool editable = s->Value(QStringLiteral("tesseract_ocr_font_editable"), true).toBool();
    editable_->setChecked(editable);
    searchable_->setChecked(!editable);
    double level = s->Value(QStringLiteral("tesseract_ocr_confidence_level"), 35.0).toDouble();
    // A stored value such as 250 becomes 35; the spin box on its own would have clamped it to 100.
    if (level < 0 || level > 100)
        level = 35;
    confidence_->setValue(level);
    forceEditing_->setChecked(s->Value(QStringLiteral("tesseract_ocr_force_manual"), false).toBool());
    const int count = s->BeginReadArray(QStringLiteral("tesseract_ocr_langs"));
    for (int i = 0; i < count; ++i) {
        s->SetArrayIndex(i);
        const QString code = s->Value(QStringLiteral("ext")).toString();
        // A stored code without a box, for example a language removed since, is passed over.
        // Ticking a box triggers ch_lang, so the label and the Ok button follow without a further
        // call.
        for (QExtCheckBox* box : languageBoxes_)
            if (box->Value() == code) {
                box->setChecked(true);
                break;
            }
    }
    s->EndArray();
}

// The codes come in the order of the boxes, not in the order in which the user ticked them.
QStringList OCRDialog::GetLanguages() const {
    QStringList codes;
    for (QExtCheckBox* box : languageBoxes_)
        if (box->isChecked() && !box->Value().isEmpty())
            codes << box->Value();
    return codes;
}

sys_font_list_t OCRDialog::GetFont() const {
    return FontItemRecord(fontCombo_, fontCombo_->currentIndex());
}

// Copies the state of the controls into the caller's options. The font is not part of them and is
// read through GetFont.
void OCRDialog::GetOptions(OcrOptions* options) {
    QList<int> pages;
    pageRange_->GetPages(pages, 3);
    // The list is emptied first, so options used for an earlier run do not keep their old pages.
    options->pages.clear();
    // The widget counts pages from 0 and the options count from 1: page index 0 is stored as 1,
    // and OcrRun::Start subtracts the 1 again.
    for (int p : pages)
        options->pages << p + 1;
    options->editable = editable_->isChecked();
    // Going through float rounds the level to single precision, so 35.1 arrives as about
    // 35.0999985, while a whole number such as 35 is unchanged.
    options->minimalConfidence = double(float(confidence_->value()));
    options->forceManual = forceEditing_->isChecked();
    options->languages = GetLanguages();
    options->deskew = deskew_->isChecked();
}

void OCRDialog::SaveSettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    if (!s)
        return;
    // Stores the text shown in the combo box, since LoadSettings finds the font again by that
    // text.
    s->SetValue(QStringLiteral("tesseract_ocr_font_name"), fontCombo_->currentText());
    s->SetValue(QStringLiteral("tesseract_ocr_font_editable"), editable_->isChecked());
    s->SetValue(QStringLiteral("tesseract_ocr_deskew"), deskew_->isChecked());
    s->SetValue(QStringLiteral("tesseract_ocr_confidence_level"), confidence_->value());
    s->SetValue(QStringLiteral("tesseract_ocr_force_manual"), forceEditing_->isChecked());
    // The old list goes first, so that a shorter selection leaves no entries of a longer one
    // behind: after three languages and then one, only one is stored.
    s->Remove(QStringLiteral("tesseract_ocr_langs"));
    s->BeginWriteArray(QStringLiteral("tesseract_ocr_langs"));
    int index = 0;
    for (const QString& code : GetLanguages()) {
        s->SetArrayIndex(index++);
        s->SetValue(QStringLiteral("ext"), code);
    }
    s->EndArray();
}

// Nothing is saved when the range check fails, and the dialog stays open for a correction.
void OCRDialog::scan() {
    if (!pageRange_->CheckPageRange())
        return;
    SaveSettings();
    accept();
}

// A second gate behind scan: whatever path tries to accept the dialog, it stays open while the
// range is invalid. Cancelling passes through regardless of the range.
void OCRDialog::done(int result) {
    if (result == QDialog::Accepted && !pageRange_->IsRangeValid())
        return;
    QDialog::done(result);
}

// The boxes are rebuilt only when the installer reports success; otherwise the current ticks
// remain.
void OCRDialog::pushButton_install_lang() {
    if (RunLanguageInstaller(this))
        BuildLanguageBoxes();
}

// Shows or hides the advanced options and lets the window grow or shrink by their height. The
// button has already toggled when clicked arrives, so isChecked gives the new state.
void OCRDialog::advanced_groupBox() {
    const bool show = advancedButton_->isChecked();
    const int delta = advancedFrame_->sizeHint().height();
    advancedFrame_->setVisible(show);
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(300);
    const QRect from = geometry();
    animation->setStartValue(from);
    // Only the bottom edge moves: with a window 570 high and a frame of 90, opening ends at 660
    // and closing takes the 90 off again.
    animation->setEndValue(from.adjusted(0, 0, 0, show ? delta : -delta));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- word question -------------------------------------------------------------------------

ManuallyTextOCRDlg::ManuallyTextOCRDlg(QWidget* parent) : QDialog(parent), result_(QMessageBox::Cancel) {
    setObjectName(QStringLiteral("ManuallyTextOCRDlg"));
    setWindowTitle(tr("Recognized text"));
    resize(522, 421);
    auto* grid = new QGridLayout(this);
    auto* original = new QGroupBox(tr("Original"), this);
    auto* originalLayout = new QGridLayout(original);
    auto* scroll = new QScrollArea(original);
    scroll->setWidgetResizable(true);
    picture_ = new QLabel(scroll);
    picture_->setObjectName(QStringLiteral("graphicsView"));
    scroll->setWidget(picture_);
    originalLayout->addWidget(scroll);
    grid->addWidget(original, 0, 0);
    auto* textBox = new QGroupBox(tr("Text"), this);
    auto* textLayout = new QGridLayout(textBox);
    lineEdit_ = new QLineEdit(textBox);
    textLayout->addWidget(lineEdit_);
    grid->addWidget(textBox, 1, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* yes = buttons->addButton(QDialogButtonBox::Yes);
    QPushButton* yesToAll = buttons->addButton(QDialogButtonBox::YesToAll);
    QPushButton* notText = buttons->addButton(tr("Not Text"), QDialogButtonBox::AcceptRole);
    grid->addWidget(buttons, 2, 0);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The result is set before accept, because accept ends exec and the caller reads Result right
    // after it. Escape, Cancel and the title bar set nothing and so leave the initial Cancel.
    connect(yes, &QPushButton::clicked, this, [this]() { result_ = QMessageBox::Yes, accept(); });
    connect(yesToAll, &QPushButton::clicked, this, [this]() { result_ = QMessageBox::YesToAll, accept(); });
    connect(notText, &QPushButton::clicked, this, [this]() { result_ = QMessageBox::No, accept(); });
    // The accept role of "Not Text" must not also end the dialog through the box's signal.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
}

// Resets the answer as well, so a dialog used for a second word does not report the answer to the
// first.
void ManuallyTextOCRDlg::SetImage(const QImage& image) {
    result_ = QMessageBox::Cancel;
    // Keeps the picture at full size: the label cannot get smaller than the image, so the scroll
    // area scrolls when there is too little room.
    picture_->setMinimumSize(image.size());
    picture_->setPixmap(QPixmap::fromImage(image));
}

void ManuallyTextOCRDlg::SetText(const QString& text) {
    result_ = QMessageBox::Cancel;
    lineEdit_->setText(text);
}

QString ManuallyTextOCRDlg::GetText() const {
    return lineEdit_->text();
}

// ---- progress window -----------------------------------------------------------------------

OCRExe::OCRExe(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OCRExe"));
    setWindowTitle(tr("OCR"));
    resize(585, 59);
    auto* grid = new QGridLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setValue(0);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("pushButton_cancel"));
    grid->addWidget(bar_, 0, 0);
    grid->addWidget(cancel_, 0, 1);
    run_ = new OcrRun(this);
    connect(cancel_, &QPushButton::clicked, this, &OCRExe::PushButtonCancel);
    connect(run_, &OcrRun::maximumChanged, bar_, &QProgressBar::setMaximum);
    // The bar never moves backwards during a run, and the value is capped because QProgressBar
    // ignores values beyond its maximum instead of stopping at it.
    connect(run_, &OcrRun::progressChanged, this, [this](int value) {
        if (value > bar_->value())
            bar_->setValue(std::min(value, bar_->maximum()));
    });
    connect(run_, &OcrRun::finished, this, &OCRExe::Finish);
    // The run calls this on the thread of the window while a pool job waits for the answer, so Ask
    // may open dialogs.
    run_->SetQuestion([this](const QString& text, const QImage& image) { return Ask(text, image); });
}

// The run is a child of this window, so without the explicit delete the QObject base would destroy
// it only after the member target_ was already gone.
OCRExe::~OCRExe() {
    // The run waits for its jobs; the target they write to goes after it.
    delete run_;
    run_ = nullptr;
}

bool OCRExe::InitEngine(const QString& fileName, OcrTarget* target, const OcrOptions& options,
                        const OcrEngineFactory& factory) {
    // Ownership passes here, before anything can fail, so the caller must not delete the target
    // even when false is returned.
    target_.reset(target);
    setWindowTitle(windowTitle() + QStringLiteral(": ") + fileName);
    // Changing the flags hides a window that is already visible, which is one more reason to call
    // this before showing it.
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    return run_->Init(target, options, factory);
}

// Cancels at once, without the question that PushButtonCancel asks.
void OCRExe::CancelWorker() {
    if (run_)
        run_->Cancel();
}

void OCRExe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Start prepares the first page images on this thread, so the delay gives the window time to
    // be painted. Showing the window twice before that sets two timers, but started_ lets only the
    // first one act.
    if (!started_)
        QTimer::singleShot(300, this, &OCRExe::Start);
}

void OCRExe::closeEvent(QCloseEvent* event) {
    // Closing the window is a cancel: the run ends through Finish.
    if (!done_) {
        // The window has to stay open while jobs wind down; when the run reports its end, Finish
        // sets done_ and its own close gets past this check.
        event->ignore();
        PushButtonCancel();
        return;
    }
    QDialog::closeEvent(event);
}

void OCRExe::Start() {
    if (started_)
        return;
    started_ = true;
    bar_->setValue(0);
    run_->Start();
}

void OCRExe::SetStopQuestionForTesting(std::function<bool()> ask) {
    g_stopQuestion = std::move(ask);
}

bool OCRExe::ConfirmStop(QWidget* parent) {
    if (g_stopQuestion)
        return g_stopQuestion();
    // The box is a child of parent and exec runs an event loop, in which parent may be destroyed
    // along with the box. The QPointer is then null and the delete below is skipped.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, ProductTitle(),
                                                tr("Are you sure you want to stop document recognition?"),
                                                QMessageBox::Ok | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Ok);
    const int answer = box->exec();
    if (box)
        delete box;
    return answer == QMessageBox::Ok;
}

void OCRExe::PushButtonCancel() {
    if (ConfirmStop(this) && run_)
        run_->Cancel();
}

// Turns the result code of the word dialog into an answer for the run. It touches no widget and no
// state, so it can be tried with plain values.
OcrAnswer OCRExe::AnswerFor(int code, const QString& text, bool confirmStop) {
    OcrAnswer answer;
    answer.text = text;
    switch (code) {
    // Yes with an emptied text field counts as a refusal, so the word is left out.
    case QMessageBox::Yes: answer.accept = !text.isEmpty(); break;
    case QMessageBox::YesToAll:
        // Accepted even with an empty text, which RunJob drops later; what matters is that
        // askAgain ends the questions for the rest of the run.
        answer.accept = true;
        answer.askAgain = false;
        break;
    case QMessageBox::No: answer.accept = false; break;
    // Cancel or a closed dialog always drops this word, but the run ends only if the user
    // confirmed it; otherwise it continues with the next word.
    default:
        answer.accept = false;
        answer.stopRun = confirmStop;
        break;
    }
    return answer;
}

OcrAnswer OCRExe::Ask(const QString& text, const QImage& image) {
    ManuallyTextOCRDlg dialog;
    dialog.SetImage(image);
    dialog.SetText(text);
    dialog.exec();
    const int code = dialog.Result();
    const QString answerText = dialog.GetText();
    const bool closed = code != QMessageBox::Yes && code != QMessageBox::YesToAll && code != QMessageBox::No;
    // The && keeps the stop question for a closed dialog only; after Yes, Yes to All or Not Text
    // no second box appears.
    return AnswerFor(code, answerText, closed && ConfirmStop(this));
}

void OCRExe::Finish() {
    // Must be set before close, or closeEvent would refuse the close and ask whether to stop a run
    // that is already over.
    done_ = true;
    QApplication::beep();
    close();
    emit OCRFinished();
}
