/*
 * Lets the user choose pages, compression and filters for cleaning up scans, and turns the choices
 * into a page list and a ScanCleanupOptions. The constructor builds the controls, then Init must
 * supply the page count and current page and load the stored settings. The line edit holds the
 * page range for all three radio buttons: their slots write into it, line_textEdited checks typed
 * text, and GetPages reads it alone. Settings are stored only on OK.
 */
#include "ocr/optimizescanneddialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "app/settings/globalsettings.h"
#include "app/util/pagerange.h"

namespace {

// Without a settings instance the fallback is returned, so the dialog still opens with its
// defaults.
QVariant Stored(const char* key, const QVariant& fallback) {
    GlobalSettings* s = GlobalSettings::Instance();
    return s ? s->Value(QLatin1String(key), fallback) : fallback;
}

void Store(const char* key, const QVariant& value) {
    if (GlobalSettings* s = GlobalSettings::Instance())
        s->SetValue(QLatin1String(key), value);
}

constexpr char kAllPages[] = "OptimizeScannedPages::AllPages";
constexpr char kImages[] = "OptimizeScannedPages::Images";
// Holds the slider's step, not a resolution.
constexpr char kDpi[] = "OptimizeScannedPages::DPI";
// This key and the next hold combo box indexes, so reordering the entries would change what stored
// settings mean.
constexpr char kColour[] = "OptimizeScannedPages::ColorImages";
constexpr char kMono[] = "OptimizeScannedPages::MonochromeImages";
constexpr char kDeskew[] = "OptimizeScannedPages::Deskew";
constexpr char kBackground[] = "OptimizeScannedPages::Background";

// Black-and-white methods by combo index: ZIP, CCITT Group 4, JBIG2.
constexpr int kMonoMethods[] = {0, 5, 3};

}  // namespace

// Step 3, the default, gives 65; a step outside 1 to 6 gets the highest quality, 80.
int OptimizeScannedPagesDlg::JpegQualityForStep(int step) {
    static const int qualities[] = {45, 55, 65, 70, 75, 80};
    return step >= 1 && step <= 6 ? qualities[step - 1] : 80;
}

OptimizeScannedPagesDlg::OptimizeScannedPagesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OptimizeScannedPagesDlg"));
    setWindowTitle(tr("Optimize Scanned Pages"));
    resize(505, 487);
    auto* layout = new QVBoxLayout(this);

    auto* range = new QGroupBox(tr("Page Range"), this);
    auto* rangeLayout = new QGridLayout(range);
    current_ = new QRadioButton(tr("Current Page"), range);
    current_->setObjectName(QStringLiteral("rb_current"));
    current_->setChecked(true);
    all_ = new QRadioButton(tr("All Pages"), range);
    all_->setObjectName(QStringLiteral("rb_all"));
    select_ = new QRadioButton(tr("Pages"), range);
    select_->setObjectName(QStringLiteral("rb_select"));
    lineEdit_ = new QLineEdit(range);
    lineEdit_->setObjectName(QStringLiteral("lineEdit"));
    // Matches the preset Current Page; only the Pages choice opens the field for typing.
    lineEdit_->setEnabled(false);
    rangeLayout->addWidget(current_, 0, 0, 1, 2);
    rangeLayout->addWidget(all_, 1, 0, 1, 2);
    rangeLayout->addWidget(select_, 2, 0);
    rangeLayout->addWidget(lineEdit_, 2, 1);
    rangeLayout->addWidget(new QLabel(tr("Sample: 1,6-8,12"), range), 3, 1);
    layout->addWidget(range);

    images_ = new QGroupBox(tr("Apply Adaptive Compression"), this);
    images_->setObjectName(QStringLiteral("groupBox_Images"));
    images_->setCheckable(true);
    images_->setChecked(true);
    images_->setMinimumHeight(121);
    auto* imagesLayout = new QGridLayout(images_);
    colour_ = new QComboBox(images_);
    colour_->setObjectName(QStringLiteral("cb_colorImages"));
    colour_->addItems({tr("ZIP"), tr("JPEG")});
    colour_->setCurrentIndex(1);
    colour_->setMinimumWidth(150);
    mono_ = new QComboBox(images_);
    mono_->setObjectName(QStringLiteral("cb_monochromeImages"));
    mono_->addItems({tr("ZIP"), tr("CCITT Group 4"), tr("JBIG2")});
    mono_->setCurrentIndex(0);
    mono_->setMinimumWidth(150);
    imagesLayout->addWidget(new QLabel(tr("Color and Grayscale Images"), images_), 0, 0);
    imagesLayout->addWidget(colour_, 0, 1, 1, 2);
    imagesLayout->addWidget(new QLabel(tr("Black and White Images"), images_), 1, 0);
    imagesLayout->addWidget(mono_, 1, 1, 1, 2);
    auto* sliderRow = new QHBoxLayout();
    slider_ = new QSlider(Qt::Horizontal, images_);
    slider_->setObjectName(QStringLiteral("horizontalSlider_dpi"));
    // The range must fit the six qualities in JpegQualityForStep.
    slider_->setRange(1, 6);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setValue(3);
    sliderRow->addWidget(new QLabel(tr("Small Size"), images_));
    sliderRow->addWidget(slider_, 1);
    sliderRow->addWidget(new QLabel(tr("High Quality"), images_));
    imagesLayout->addLayout(sliderRow, 2, 0, 1, 3);
    layout->addWidget(images_);

    auto* filters = new QGroupBox(tr("Filters"), this);
    auto* filtersLayout = new QVBoxLayout(filters);
    deskew_ = new QCheckBox(tr("Deskew"), filters);
    deskew_->setObjectName(QStringLiteral("checkBox_autoRotate"));
    background_ = new QCheckBox(tr("Remove background"), filters);
    background_->setObjectName(QStringLiteral("checkBox_removeBg"));
    filtersLayout->addWidget(deskew_);
    filtersLayout->addWidget(background_);
    layout->addWidget(filters);
    layout->addStretch(1);

    buttons_ = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    buttons_->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons_);

    // The size is designed for 91 dpi and grows with the screen: at 96 dpi the minimum becomes 532
    // x 513. At 91 dpi or less no minimum is set.
    if (QScreen* screen = this->screen()) {
        const double dpi = screen->logicalDotsPerInchX();
        if (dpi > 91)
            setMinimumSize(int(505 * dpi / 91), int(487 * dpi / 91));
    }
    // The clicked signal, unlike toggled, is not sent by setChecked, so Init can select a button
    // without running these slots and has to set the line edit itself.
    connect(all_, &QRadioButton::clicked, this, &OptimizeScannedPagesDlg::rb_all);
    connect(current_, &QRadioButton::clicked, this, &OptimizeScannedPagesDlg::rb_current);
    connect(select_, &QRadioButton::clicked, this, &OptimizeScannedPagesDlg::rb_select);
    // Sent on Enter or loss of focus, so half-typed ranges are not checked at every key.
    connect(lineEdit_, &QLineEdit::editingFinished, this, &OptimizeScannedPagesDlg::line_textEdited);
    // Handles OK and Restore Defaults; Cancel matches neither branch there and closes through the
    // rejected signal below.
    connect(buttons_, &QDialogButtonBox::clicked, this, &OptimizeScannedPagesDlg::clicked_buttons);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// currentPage counts from 1, while preselectedPages counts from 0. The page count has to be set
// before line_textEdited runs, because the check compares against it.
void OptimizeScannedPagesDlg::Init(int pageCount, int currentPage, const QList<int>* preselectedPages) {
    currentText_ = QString::number(currentPage);
    lastAccepted_ = currentText_;
    pageCount_ = pageCount;
    pageCountText_ = QString::number(pageCount);
    lineEdit_->setText(currentText_);
    // A single preselected page is ignored and the current page stays chosen. Pages {0, 2, 4}
    // become "1, 3, 5".
    if (preselectedPages && preselectedPages->size() > 1) {
        QStringList numbers;
        for (int page : *preselectedPages)
            numbers << QString::number(page + 1);
        lineEdit_->setText(numbers.join(QStringLiteral(", ")));
        // Set before the check, so that a rejected text would be replaced by itself and not by the
        // current page.
        lastAccepted_ = lineEdit_->text();
        line_textEdited();
        select_->setChecked(true);
        lineEdit_->setEnabled(true);
    }
    // Comes after the preselection and so overrides it when All Pages was chosen last time.
    if (Stored(kAllPages, false).toBool()) {
        all_->setChecked(true);
        lineEdit_->setEnabled(false);
        lineEdit_->setText(QStringLiteral("1-") + pageCountText_);
    }
    images_->setChecked(Stored(kImages, true).toBool());
    const int dpi = Stored(kDpi, 3).toInt();
    // A value out of range leaves the slider at the constructor's 3; a stored 0 passes and is
    // bounded to 1 by the slider.
    if (dpi >= 0 && dpi <= 6)
        slider_->setValue(dpi);
    const int colour = Stored(kColour, 1).toInt();
    // The index is tested against the combo box, so a damaged setting cannot leave it without a
    // selection.
    if (colour >= 0 && colour < colour_->count())
        colour_->setCurrentIndex(colour);
    const int mono = Stored(kMono, 0).toInt();
    if (mono >= 0 && mono < mono_->count())
        mono_->setCurrentIndex(mono);
    deskew_->setChecked(Stored(kDeskew, true).toBool());
    background_->setChecked(Stored(kBackground, false).toBool());
}

void OptimizeScannedPagesDlg::rb_all() {
    lineEdit_->setEnabled(false);
    lineEdit_->setText(QStringLiteral("1-") + pageCountText_);
}

void OptimizeScannedPagesDlg::rb_current() {
    lineEdit_->setEnabled(false);
    lineEdit_->setText(currentText_);
}

// Leaves the text in place, so the current page or the full range becomes the starting point for
// typing.
void OptimizeScannedPagesDlg::rb_select() {
    lineEdit_->setEnabled(true);
}

// Accepts the text or puts the last accepted one back. With 10 pages, "3.12" is read as "3,12" and
// rejected because 12 exceeds the count. Calling setText does not send editingFinished, so the
// slot does not trigger itself.
void OptimizeScannedPagesDlg::line_textEdited() {
    // "." stands for "," here as it does when the pages are taken.
    const QString text = lineEdit_->text();
    QString readable = text;
    readable.replace(QLatin1Char('.'), QLatin1Char(','));
    bool ok = false;
    lastParsed_ = ParsePageRange(readable, &ok);
    const bool inRange =
        ok && std::all_of(lastParsed_.begin(), lastParsed_.end(), [this](int page) { return page <= pageCount_; });
    if (inRange) {
        lastAccepted_ = text;
    } else if (text.size() < 2) {
        lineEdit_->setText(lastAccepted_);
    } else if (text.startsWith(QLatin1Char('-')) || text.endsWith(QLatin1Char('-'))) {
        // A range open at one end is kept as typed even though it failed the check above.
        lastAccepted_ = text;
    } else {
        lineEdit_->setText(lastAccepted_);
    }
}

// Appends to the caller's list without clearing it, in ascending order and counted from 0: "3,1"
// adds 0 and 2.
void OptimizeScannedPagesDlg::GetPages(QList<int>& pages) const {
    QString text = lineEdit_->text();
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    // The limit is at least 1 even when the page count is 0.
    QList<int> numbers = ParsePageRange(text, nullptr, std::max(pageCount_, 1));
    std::sort(numbers.begin(), numbers.end());
    for (int number : numbers)
        pages << number - 1;
}

// The one slider step sets the JPEG quality and both resolutions, and the group's check box
// switches colour and black-and-white images together. The remaining fields are filled even when
// the group is off.
void OptimizeScannedPagesDlg::GetOptions(bool& deskew, bool& removeBackground, ScanCleanupOptions& options) const {
    deskew = deskew_->isChecked();
    removeBackground = background_->isChecked();
    const int step = slider_->value();
    options.optimiseColour = images_->isChecked();
    options.optimiseMono = images_->isChecked();
    options.jpegQuality = JpegQualityForStep(step);
    options.colourFormat = colour_->currentIndex() == 0 ? 0 : 1;
    // The combo index is translated to the method number, so CCITT at index 1 gives 5. The clamp
    // turns -1, an empty selection, into the first entry.
    options.monoFormat = kMonoMethods[std::clamp(mono_->currentIndex(), 0, 2)];
    options.colourDpi = ColourDpiForStep(step);
    options.monoDpi = MonoDpiForStep(step);
    options.grayMode = 0;
}

void OptimizeScannedPagesDlg::clicked_buttons(QAbstractButton* button) {
    const QDialogButtonBox::StandardButton which = buttons_->standardButton(button);
    // Resets the controls only: the page range stays, and nothing is stored until OK. The values
    // must agree with the fallbacks in Init.
    if (which == QDialogButtonBox::RestoreDefaults) {
        slider_->setValue(3);
        colour_->setCurrentIndex(1);
        mono_->setCurrentIndex(0);
        deskew_->setChecked(true);
        background_->setChecked(false);
        images_->setChecked(true);
    } else if (which == QDialogButtonBox::Ok) {
        // Of the page range only the All Pages choice is remembered, not the typed text.
        Store(kAllPages, all_->isChecked());
        Store(kImages, images_->isChecked());
        Store(kDpi, slider_->value());
        Store(kColour, colour_->currentIndex());
        Store(kMono, mono_->currentIndex());
        Store(kDeskew, deskew_->isChecked());
        Store(kBackground, background_->isChecked());
        accept();
    }
}
