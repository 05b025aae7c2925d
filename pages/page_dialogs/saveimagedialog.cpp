/*
 * Collects what an export of pages to image files needs: the target name, the pages, the format
 * with its options, the resolution and whether annotations are drawn. The caller sets the page
 * width, then the height, then calls LoadSettings, which fills the controls from GlobalSettings
 * and proposes a file name. A click on a format button updates format_, from which ApplyFormat
 * sets the state of the option controls and RewriteSuffix the ending of the name. pb_ok accepts
 * the dialog only after its checks pass and the choices are back in the settings. No image is
 * written here.
 */
#include "pages/page_dialogs/saveimagedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

#include <cmath>

#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/uitext.h"
#include "pages/exportbasedialog.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "panels/pagerangewidget.h"

// Builds the widgets with fixed starting values; stored choices arrive only with LoadSettings. The
// connections come last, so values set during construction, such as the 300 dpi, run no slot while
// other widgets are still null.
SaveImageDialog::SaveImageDialog(int pageCount, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SaveImageDialog"));
    setWindowTitle(tr("Export to Image"));
    resize(546, 450);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_5"));
    auto* fileBox = new QGroupBox(tr("File Name"), this);
    fileBox->setObjectName(QStringLiteral("groupBox"));
    auto* fileGrid = new QGridLayout(fileBox);
    le_filename = new QLineEdit(fileBox);
    le_filename->setObjectName(QStringLiteral("le_filename"));
    auto* browse = new QPushButton(QStringLiteral("..."), fileBox);
    browse->setObjectName(QStringLiteral("pb_filename"));
    fileGrid->addWidget(le_filename, 0, 0);
    fileGrid->addWidget(browse, 0, 1);
    grid->addWidget(fileBox, 0, 0);
    auto* rangeHolder = new QWidget(this);
    rangeHolder->setObjectName(QStringLiteral("widget_2"));
    auto* rangeGrid = new QGridLayout(rangeHolder);
    rangeGrid->setObjectName(QStringLiteral("gridLayoutPageRange"));
    range_ = new PageRangeWidget(this, pageCount, 0, 2);
    rangeGrid->addWidget(range_, 0, 0);
    grid->addWidget(rangeHolder, 1, 0);

    auto* formatBox = new QGroupBox(tr("Format"), this);
    formatBox->setObjectName(QStringLiteral("groupBox_3"));
    auto* formatGrid = new QGridLayout(formatBox);
    rb_bmp_ = new QRadioButton(QStringLiteral("BMP"), formatBox);
    rb_png_ = new QRadioButton(QStringLiteral("PNG"), formatBox);
    rb_jpg_ = new QRadioButton(QStringLiteral("JPEG"), formatBox);
    rb_tif_ = new QRadioButton(QStringLiteral("TIFF"), formatBox);
    rb_bmp_->setObjectName(QStringLiteral("rb_bmp"));
    rb_png_->setObjectName(QStringLiteral("rb_png"));
    rb_jpg_->setObjectName(QStringLiteral("rb_jpg"));
    rb_tif_->setObjectName(QStringLiteral("rb_tif"));
    rb_tif_->setChecked(true);
    label_6 = new QLabel(tr("JPEG Quality"), formatBox);
    sp_q_jpg = new QSpinBox(formatBox);
    sp_q_jpg->setObjectName(QStringLiteral("sp_q_jpg"));
    sp_q_jpg->setRange(1, 100);
    sp_q_jpg->setMaximumWidth(95);
    label_7 = new QLabel(tr("TIFF Compression"), formatBox);
    cb_tif = new QComboBox(formatBox);
    cb_tif->setObjectName(QStringLiteral("cb_tif"));
    // The position in this list is what export_image_tiff_format stores, and index 4, JPEG, is
    // what turns on the quality field in ApplyFormat and tif_currentIndexChanged. Reordering the
    // entries would change what a stored number selects.
    cb_tif->addItems({QStringLiteral("LZW"), QStringLiteral("ZIP"), QStringLiteral("CCITT FAX 3"),
                      QStringLiteral("CCITT FAX 4"), QStringLiteral("JPEG")});
    ch_transparent = new QCheckBox(tr("Transparent"), formatBox);
    ch_transparent->setObjectName(QStringLiteral("ch_transparent"));
    ch_multipage = new QCheckBox(tr("MultiPage"), formatBox);
    ch_multipage->setObjectName(QStringLiteral("ch_multipage"));
    formatGrid->addWidget(rb_bmp_, 0, 0);
    formatGrid->addWidget(rb_png_, 0, 1);
    formatGrid->addWidget(label_6, 0, 2);
    formatGrid->addWidget(label_7, 0, 3);
    formatGrid->addWidget(ch_transparent, 0, 4);
    formatGrid->addWidget(rb_jpg_, 1, 0);
    formatGrid->addWidget(rb_tif_, 1, 1);
    formatGrid->addWidget(sp_q_jpg, 1, 2);
    formatGrid->addWidget(cb_tif, 1, 3);
    formatGrid->addWidget(ch_multipage, 1, 4);
    grid->addWidget(formatBox, 2, 0);

    auto* sizeBox = new QGroupBox(tr("Size"), this);
    sizeBox->setObjectName(QStringLiteral("groupBox_4"));
    auto* sizeGrid = new QGridLayout(sizeBox);
    lineEdit = new QLineEdit(sizeBox);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit_2 = new QLineEdit(sizeBox);
    lineEdit_2->setObjectName(QStringLiteral("lineEdit_2"));
    for (QLineEdit* field : {lineEdit, lineEdit_2}) {
        // Display only: the user changes the resolution, and ShowPixelSize fills both fields.
        field->setEnabled(false);
        field->setReadOnly(true);
    }
    doubleSpinBox_dpi = new QDoubleSpinBox(sizeBox);
    doubleSpinBox_dpi->setObjectName(QStringLiteral("doubleSpinBox_dpi"));
    doubleSpinBox_dpi->setRange(1, 1200);
    doubleSpinBox_dpi->setSingleStep(10);
    doubleSpinBox_dpi->setValue(300);
    sizeGrid->addWidget(new QLabel(tr("Width"), sizeBox), 0, 0);
    sizeGrid->addWidget(lineEdit, 0, 1);
    sizeGrid->addWidget(new QLabel(tr("Height"), sizeBox), 0, 2);
    sizeGrid->addWidget(lineEdit_2, 0, 3);
    sizeGrid->addWidget(new QLabel(tr("DPI"), sizeBox), 0, 4);
    sizeGrid->addWidget(doubleSpinBox_dpi, 0, 5);
    grid->addWidget(sizeBox, 3, 0);
    ch_antialiasing = new QCheckBox(tr("Antialiasing"), this);
    ch_antialiasing->setObjectName(QStringLiteral("ch_antialiasing"));
    // Hidden from the user, though LoadSettings and pb_ok still carry its state from and to the
    // settings.
    ch_antialiasing->hide();
    grid->addWidget(ch_antialiasing, 4, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* frameGrid = new QGridLayout(frame);
    frameGrid->addWidget(new QLabel(tr("Export:"), frame), 0, 0);
    comboBox_is_annot = new QComboBox(frame);
    comboBox_is_annot->setObjectName(QStringLiteral("comboBox_is_annot"));
    comboBox_is_annot->addItems({tr("Document"), tr("Document and Annotations")});
    comboBox_is_annot->setCurrentIndex(1);
    frameGrid->addWidget(comboBox_is_annot, 0, 1);
    grid->addWidget(frame, 5, 0);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->setMaximumHeight(71);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("pb_export"));
    grid->addWidget(buttons, 6, 0);
    setTabOrder(le_filename, browse);
    setTabOrder(browse, rb_jpg_);
    setTabOrder(rb_jpg_, rb_bmp_);
    setTabOrder(rb_bmp_, rb_png_);

    connect(browse, &QPushButton::clicked, this, &SaveImageDialog::pb_filename);
    // clicked isn't sent for setChecked, unlike toggled, so the setChecked call in ApplyFormat
    // doesn't run these slots again.
    connect(rb_bmp_, &QRadioButton::clicked, this, &SaveImageDialog::rb_bmp);
    connect(rb_png_, &QRadioButton::clicked, this, &SaveImageDialog::rb_png);
    connect(rb_jpg_, &QRadioButton::clicked, this, &SaveImageDialog::rb_jpg);
    connect(rb_tif_, &QRadioButton::clicked, this, &SaveImageDialog::rb_tif);
    // The Export button has the accept role but leads to pb_ok instead of accept, so a failed
    // check can leave the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &SaveImageDialog::pb_ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(doubleSpinBox_dpi, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &SaveImageDialog::dpi_valueChanged);
    connect(cb_tif, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SaveImageDialog::tif_currentIndexChanged);
}

void SaveImageDialog::SetPageWidth(double points) {
    pageWidth_ = points;
    lineEdit->setText(QString::number(points));
}

// Call this after SetPageWidth: it recalculates both fields from the stored width and height.
void SaveImageDialog::SetPageHeight(double points) {
    pageHeight_ = points;
    ShowPixelSize();
}

// Page sizes are in points, 72 to the inch, so the pixels are points * dpi / 72, rounded to the
// nearest whole number. A page of 612 by 792 points at 300 dpi shows 2550 by 3300.
void SaveImageDialog::ShowPixelSize() {
    lineEdit->setText(QString::number(std::lround(dpi * pageWidth_ / 72)));
    lineEdit_2->setText(QString::number(std::lround(pageHeight_ * dpi / 72)));
}

void SaveImageDialog::dpi_valueChanged(double value) {
    dpi = value;
    ShowPixelSize();
}

// Index 4 is the JPEG entry, the one TIFF compression that uses the quality value. The list is
// enabled for TIFF alone, so the format needs no test here.
void SaveImageDialog::tif_currentIndexChanged(int index) {
    label_6->setEnabled(index == 4);
    sp_q_jpg->setEnabled(index == 4);
}

// Needs the page size set beforehand, because it ends by showing the pixel size. baseName is the
// document's name without folder or suffix.
void SaveImageDialog::LoadSettings(const QString& baseName) {
    GlobalSettings* s = GlobalSettings::Instance();
    const QString fallback =
        QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/");
    folder_ = s->Value(QStringLiteral("export_image_path")).toString();
    if (folder_.isEmpty())
        folder_ = fallback;
    format_ = s->Value(QStringLiteral("export_image_image_format"), QStringLiteral("tif")).toString();
    transparent_ = s->Value(QStringLiteral("export_image_transparent"), true).toBool();
    // Anything other than a stored 0 selects the second entry, with annotations, so an odd number
    // can't leave the list without a selection.
    comboBox_is_annot->setCurrentIndex(s->Value(QStringLiteral("export_image_annot"), 1).toInt() == 0 ? 0 : 1);
    ch_antialiasing->setChecked(s->Value(QStringLiteral("export_image_antialiasing"), false).toBool());
    ch_transparent->setChecked(transparent_);
    // Start with the option controls off; ApplyFormat below enables the ones the loaded format
    // uses.
    for (QWidget* w : {static_cast<QWidget*>(label_6), static_cast<QWidget*>(sp_q_jpg),
                       static_cast<QWidget*>(label_7), static_cast<QWidget*>(cb_tif)})
        w->setEnabled(false);
    sp_q_jpg->setValue(s->Value(QStringLiteral("export_image_jpeg_level"), 80).toInt());
    {
        // Without the blocker a change of index would run tif_currentIndexChanged, which looks at
        // the index alone and not at the format. ApplyFormat decides about the quality field with
        // both in view.
        const QSignalBlocker block(cb_tif);
        // The list has five entries, so the stored number is held to 0 to 4.
        cb_tif->setCurrentIndex(std::clamp(s->Value(QStringLiteral("export_image_tiff_format"), 0).toInt(), 0, 4));
    }
    // An unknown or empty stored format counts as TIFF, before format_ is used for the controls
    // and the suffix.
    if (format_ != QLatin1String("bmp") && format_ != QLatin1String("png") && format_ != QLatin1String("jpg"))
        format_ = QStringLiteral("tif");
    ApplyFormat(true);
    const QString suffix = format_ == QLatin1String("tif") ? QStringLiteral(".tiff") : QLatin1Char('.') + format_;
    // A stored folder may end in either kind of slash; one is added only when both are absent,
    // since the base name is appended directly.
    if (!folder_.isEmpty() && !folder_.endsWith(QLatin1Char('\\')) && !folder_.endsWith(QLatin1Char('/')))
        folder_ += QDir::separator();
    const QString base = folder_ + baseName;
    // The suffix goes in so that the name is tested as a whole file name, and is added again
    // because the returned path comes without it.
    le_filename->setText(QDir::toNativeSeparators(MakeUniqueFilePath(base, suffix) + suffix));
    const double stored = s->Value(QStringLiteral("export_image_dpi"), 300.0).toDouble();
    if (stored >= 1 && stored < 1200) {
        dpi = stored;
        // A value that differs from the shown one runs dpi_valueChanged; the ShowPixelSize call at
        // the end also covers the case where nothing changes and no signal comes.
        doubleSpinBox_dpi->setValue(stored);
    } else {
        dpi = 300;
    }
    ShowPixelSize();
}

// Brings the buttons and option controls in line with format_, which must be set first. atLoading
// tells the opening of the dialog from a click on a format button.
void SaveImageDialog::ApplyFormat(bool atLoading) {
    const bool tif = format_ == QLatin1String("tif");
    const bool jpg = format_ == QLatin1String("jpg");
    const bool png = format_ == QLatin1String("png");
    label_7->setEnabled(tif);
    cb_tif->setEnabled(tif);
    // Quality matters for JPEG files and for TIFF files with JPEG compression, the entry at index
    // 4.
    const bool quality = jpg || (tif && cb_tif->currentIndex() == 4);
    label_6->setEnabled(quality);
    sp_q_jpg->setEnabled(quality);
    ch_multipage->setEnabled(tif);
    // Ticked by default only when the dialog opens with TIFF. A click on any format button clears
    // it, the TIFF button included.
    ch_multipage->setChecked(tif && atLoading);
    ch_transparent->setEnabled(png);
    // Other formats show the box unticked, but transparent_ keeps the loaded choice, so going back
    // to PNG brings it back.
    ch_transparent->setChecked(png && transparent_);
    (tif ? rb_tif_ : jpg ? rb_jpg_ : png ? rb_png_ : rb_bmp_)->setChecked(true);
}

// Replaces only the last suffix: with PNG chosen, "scan.v2.tiff" becomes "scan.v2.png". A relative
// name comes out absolute, and an empty field stays empty.
void SaveImageDialog::RewriteSuffix() {
    const QString name = le_filename->text();
    if (name.isEmpty())
        return;
    const QFileInfo info(name);
    le_filename->setText(QDir::toNativeSeparators(info.absolutePath()) + QDir::separator() + info.completeBaseName() +
                         QLatin1Char('.') + format_);
}

// In this and the three slots after it, format_ has to change first, since both calls read it.
void SaveImageDialog::rb_bmp() {
    format_ = QStringLiteral("bmp");
    ApplyFormat(false);
    RewriteSuffix();
}

void SaveImageDialog::rb_jpg() {
    format_ = QStringLiteral("jpg");
    ApplyFormat(false);
    RewriteSuffix();
}

void SaveImageDialog::rb_png() {
    format_ = QStringLiteral("png");
    ApplyFormat(false);
    RewriteSuffix();
}

void SaveImageDialog::rb_tif() {
    format_ = QStringLiteral("tif");
    ApplyFormat(false);
    RewriteSuffix();
}

void SaveImageDialog::pb_filename() {
    const QString chosen = QFileDialog::getSaveFileName(this, UiText::SaveAsImage(), le_filename->text(),
                                                        tr("All Files (*)"));
    if (!chosen.isEmpty())
        le_filename->setText(QDir::toNativeSeparators(chosen));
}

void SaveImageDialog::GetPages(QList<int>& pages) {
    range_->GetPages(pages, 3);
}

// The full path without its last suffix; the suffix for the written files comes from format_
// instead. "out.tiff" has 8 characters and a suffix of 4, so 8 - 4 - 1 leaves "out".
QString SaveImageDialog::GetBaseFileName() const {
    const QString name = le_filename->text();
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // Only the file name is searched, so a dot in a folder name doesn't count. Without this
    // return, the subtraction below would cut the last character off a name that has no dot.
    if (!info.fileName().contains(QLatin1Char('.')))
        return name;
    return name.left(name.size() - suffix.size() - 1);
}

bool SaveImageDialog::IsExportAnnotations() const {
    return comboBox_is_annot->currentIndex() == 1;
}

QStringList SaveImageDialog::TargetFiles(const QList<int>& pages) const {
    const QString base = GetBaseFileName();
    QStringList files;
    if (format_ == QLatin1String("tif") && ch_multipage->isChecked() && pages.size() >= 2) {
        files << (QFileInfo(base).suffix().isEmpty() ? base + QStringLiteral(".tiff") : base);
    }
    // Page indexes are 0-based and file names 1-based: pages 0 and 2 as PNG give "out_1.png" and
    // "out_3.png", while a single page gives plain "out.png". A page listed twice yields the same
    // name twice, which removeDuplicates reduces to one.
    for (int page : pages)
        files << (pages.size() == 1 ? base + QLatin1Char('.') + format_
                                    : base + QLatin1Char('_') + QString::number(page + 1) + QLatin1Char('.') + format_);
    files.removeDuplicates();
    return files;
}

// Each failed check or declined question returns with the dialog still open and the settings
// untouched.
void SaveImageDialog::pb_ok() {
    if (!range_->CheckPageRange())
        return;
    const QString path = le_filename->text();
    if (path.isEmpty() || !ExportBaseDialog::CanWrite(path)) {
        PageDialogMessages::Show(nullptr, ExportBaseDialog::CantSaveText(path));
        return;
    }
    QList<int> pages;
    GetPages(pages);
    // Files open in a tab are refused before the overwrite question, so the user isn't asked about
    // a file that can't be replaced anyway.
    if (ExportBaseDialog::RefuseOpenTabFiles(TargetFiles(pages)))
        return;
    QStringList existing;
    for (const QString& file : TargetFiles(pages))
        if (QFileInfo::exists(file))
            existing << QFileInfo(file).fileName();
    // One question covers all existing files; with none there, it is skipped.
    if (!existing.isEmpty() &&
        !PageDialogMessages::Ask(this, QStringLiteral("Overwrite File?"),
                                 tr("These files already exist and will be replaced:") + QLatin1Char('\n') +
                                     existing.join(QLatin1Char('\n')),
                                 tr("Overwrite"), tr("Cancel")))
        return;
    // Keep the folder of the accepted path, with a trailing separator, as the starting folder for
    // the next LoadSettings.
    folder_ = QDir::toNativeSeparators(QFileInfo(path).absolutePath()) + QDir::separator();
    GlobalSettings* s = GlobalSettings::Instance();
    s->SetValue(QStringLiteral("export_image_path"), folder_);
    s->SetValue(QStringLiteral("export_image_image_format"), format_);
    s->SetValue(QStringLiteral("export_image_tiff_format"), cb_tif->currentIndex());
    s->SetValue(QStringLiteral("export_image_jpeg_level"), sp_q_jpg->value());
    s->SetValue(QStringLiteral("export_image_transparent"), ch_transparent->isChecked());
    s->SetValue(QStringLiteral("export_image_antialiasing"), ch_antialiasing->isChecked());
    s->SetValue(QStringLiteral("export_image_multipage"), ch_multipage->isChecked());
    s->SetValue(QStringLiteral("export_image_dpi"), doubleSpinBox_dpi->value());
    s->SetValue(QStringLiteral("export_image_annot"), comboBox_is_annot->currentIndex());
    // Last, so that the settings are already stored when exec returns to the caller.
    accept();
}
