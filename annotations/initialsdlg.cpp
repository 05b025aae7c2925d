/*
 * Shows the saved initials as a grid of buttons and lets the user create new ones by typing,
 * drawing or choosing an image. Saved initials are one-page PDF files in the initials folder.
 * InitialsDlg scans that folder and its sub-folders on ReloadInitials and passes on the button the
 * user released. PlaceInitialsDlg keeps the three sources on stacked pages, whose order matches
 * the type box and the switches in UpdateOk and pushButton_ok. Its three save methods take a free
 * name from MakeInitialsFileName, build one page object inside WriteOnePage and end in Written,
 * which closes the dialog only when the file was written.
 */
#include "annotations/initialsdlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "annotations/qstampbutton.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/uitext.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "engine/api/fpdf_save.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/writer/cpdf_pagetree.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/docutil/docutil.h"
#include "engine_ext/paint/pdfpaintdevice.h"
#include "engine_ext/security/pdffilewriter.h"
#include "engine_ext/writer/pagecontentwriter.h"
#include "pageview/clabel.h"

namespace {

// Sub-folders of the initials folder are scanned this deep.
constexpr int kMaxInitialsDepth = 29;
// The longest side of the preview in pixels. It does not limit the saved picture, which
// SaveImageInitials reads from the file again.
constexpr int kImagePreview = 150;

// Handwriting families offered as styles when installed; the two standard fonts come through
// their usual substitutes.
const char* const kStyleFamilies[] = {"Bad Script", "Caveat", "Marck Script", "Pacifico", "Breip"};
// The second name of a pair is the family that LoadInitialsStyles looks for among the installed
// fonts.
const char* const kStandardStyles[][2] = {{"Courier", "Liberation Mono"}, {"Times-Roman", "Liberation Serif"}};

// Writes a one-page file of the size holding the object the maker builds for its document.
bool WriteOnePage(const QString& path, const QSizeF& size,
                  const std::function<std::unique_ptr<CPDF_PageObject>(CPDF_Document*)>& make) {
    // The document lives only for this call. The maker gets it so that streams it needs can be
    // added to the same document that is saved. The sizes come from widget and image pixels and
    // are used as page units one to one, so a 300 by 100 image gives a 300 by 100 page.
    CPDF_Document doc;
    doc.CreateNewDoc();
    CPDF_Dictionary* pageDict = PDF_CreateNewPage(&doc, 0, float(size.width()), float(size.height()));
    if (!pageDict)
        return false;
    CPDF_Page page(&doc, pageDict);
    page.ParseContent();
    std::unique_ptr<CPDF_PageObject> object = make(&doc);
    // The maker runs before the output is opened, so an object that cannot be built leaves no file
    // behind.
    if (!object)
        return false;
    // The page's list owns the object from here on.
    page.GetPageObjectList()->Append(std::move(object));
    {
        // Turns the object list into the page's content stream. This has to come before saving,
        // because the object so far exists only in memory and not in the document's data.
        PageContentWriter writer(&page, nullptr);
        writer.GenerateContent();
    }
    PDFFileWriter file;
    if (!file.Open(path))
        return false;
    const bool ok = SaveDocumentAs(&doc, &file, 0, 17, false);
    // Finish stands first so that it runs after a failed save too and learns of the failure. The
    // result is true only if both steps worked.
    return file.Finish(ok) && ok;
}

}  // namespace

// ---- the picker -----------------------------------------------------------------------------------

InitialsDlg::InitialsDlg(QWidget* parent) : MenuPicker(parent) {
    setObjectName(QStringLiteral("InitialsDlg"));
    resize(443, 176);
    grid_ = new QGridLayout(this);
    grid_->setObjectName(QStringLiteral("gridLayout"));
}

// Rebuilds the grid from the disk, so initials made since the last call appear only after another
// one. The old buttons are deleted first, and deleting a widget also takes it out of its layout.
void InitialsDlg::ReloadInitials() {
    qDeleteAll(buttons_);
    buttons_.clear();
    folder_ = InitialsFolder();
    // One running count for the whole scan, passed by reference through the recursion so that
    // files from different folders do not land in the same cell.
    int slot = 0;
    ScanInitialsFolder(folder_, 1, slot);
    adjustSize();
}

// Calls itself for each folder with depth one higher. The first call has depth 1, so files at
// depth 29 are still shown and folders below that are skipped; the limit also ends a scan that
// links would otherwise send round in circles.
void InitialsDlg::ScanInitialsFolder(const QString& folder, int depth, int& slot) {
    if (depth > kMaxInitialsDepth)
        return;
    for (const QFileInfo& entry : StampFolderEntries(folder)) {
        if (entry.isDir()) {
            ScanInitialsFolder(entry.absoluteFilePath(), depth + 1, slot);
            continue;
        }
        auto* button = new QStampButton;
        button->SetFilePath(entry.absoluteFilePath());
        button->SetPageNumber(0);
        button->LoadInitialsPreview();
        // Kept in the list so that the next ReloadInitials can delete it.
        buttons_.append(button);
        connect(button, &QStampButton::ReleasedInitialButton, this, &InitialsDlg::ReleasedInitialButton);
        // The buttons of sub-folders follow those before them.
        AddFiveARow(grid_, button, slot);
    }
}

void InitialsDlg::ReleasedInitialButton(const QString& fileName, const QPixmap& pixmap) {
    emit releasedInitialButton(fileName, pixmap);
}

// ---- the drawing area -----------------------------------------------------------------------------

WidgetDraw::WidgetDraw(QWidget* parent) : QWidget(parent) {
    setMinimumSize(300, 150);
}

// Emits no signal, so whoever calls it has to update the OK button, as slot_label_clear does.
void WidgetDraw::Clear() {
    drawing_ = QPainterPath();
    update();
}

// The whole drawing is one path painted with one pen, so a new colour or width also changes
// strokes already drawn.
void WidgetDraw::SetPen(const QColor& colour, double width) {
    colour_ = colour;
    width_ = width;
    update();
}

// A click without movement leaves only a move element, which would draw nothing. The first line
// element found is enough for true.
bool WidgetDraw::HasStroke() const {
    for (int i = 0; i < drawing_.elementCount(); ++i)
        if (drawing_.elementAt(i).type != QPainterPath::MoveToElement)
            return true;
    return false;
}

void WidgetDraw::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    drawing = true;
    // Starts a new sub-path, so this stroke is not joined to the end of the one before.
    drawing_.moveTo(event->pos());
}

void WidgetDraw::mouseMoveEvent(QMouseEvent* event) {
    // Moves can arrive with no press before them; without this test they would add lines to the
    // drawing.
    if (!drawing)
        return;
    drawing_.lineTo(event->pos());
    update();
}

void WidgetDraw::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    drawing = false;
    // Reports on the whole drawing, not just the last stroke: a mere click after a real stroke
    // still sends true and keeps OK enabled.
    emit DrawActivated(HasStroke());
}

void WidgetDraw::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::white);
    // The white ground is painted before this test, so an empty or cleared area still looks like
    // paper.
    if (drawing_.isEmpty())
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour_, width_));
    painter.drawPath(drawing_);
}

// ---- the creator ----------------------------------------------------------------------------------

PlaceInitialsDlg::PlaceInitialsDlg(QWidget* parent, const QList<sys_font_list_t>* fonts)
    : QDialog(parent), fonts_(fonts) {
    setWindowTitle(tr("Place Initials"));
    resize(532, 543);
    auto* outer = new QVBoxLayout(this);
    auto* how = new QGroupBox(tr("How would like to create your initials?"), this);
    auto* howLayout = new QVBoxLayout(how);
    type_ = new QComboBox(how);
    type_->setObjectName(QStringLiteral("comboBox_type"));
    // The order counts: the index is used directly as the page number in comboBox_type and as the
    // case in UpdateOk and pushButton_ok. A new entry needs its page and its cases at the same
    // place.
    type_->addItems({tr("Type my initials"), tr("Draw my initials"), tr("Select signature image")});
    howLayout->addWidget(type_);
    outer->addWidget(how);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("stackedWidget"));
    outer->addWidget(pages_, 1);

    // Typing.
    auto* typing = new QWidget;
    auto* typingLayout = new QVBoxLayout(typing);
    typingLayout->addWidget(new QLabel(tr("Enter your initials:"), typing));
    initials_ = new QLineEdit(typing);
    initials_->setObjectName(QStringLiteral("lineEdit"));
    typingLayout->addWidget(initials_);
    auto* reviewGroup = new QGroupBox(tr("Review Initials:"), typing);
    auto* reviewLayout = new QVBoxLayout(reviewGroup);
    // More than a preview: SaveTypedInitials paints this editor's document into the file, so what
    // it shows is what gets saved.
    review_ = new QTextEdit(reviewGroup);
    review_->setObjectName(QStringLiteral("textEdit"));
    review_->setReadOnly(true);
    reviewLayout->addWidget(review_);
    typingLayout->addWidget(reviewGroup);
    auto* styleGroup = new QGroupBox(tr("Style"), typing);
    auto* styleLayout = new QVBoxLayout(styleGroup);
    // Page 0 holds the free choice of font, size and colour; page 1 steps through the ready
    // styles.
    stylePages_ = new QStackedWidget(styleGroup);
    stylePages_->setObjectName(QStringLiteral("stackedWidget_2"));
    auto* fontPage = new QWidget;
    auto* fontForm = new QFormLayout(fontPage);
    font_ = new QFontComboBox(fontPage);
    font_->setObjectName(QStringLiteral("fontComboBox"));
    size_ = new FontSizeSpinBox(fontPage);
    size_->setObjectName(QStringLiteral("sb_initialsFontSize"));
    size_->setValue(size_->minimum());
    textColor_ = new QtColorComboBox(fontPage);
    textColor_->setObjectName(QStringLiteral("comboBox_text_color"));
    fontForm->addRow(tr("Font Family"), font_);
    fontForm->addRow(tr("Size"), size_);
    fontForm->addRow(tr("Color"), textColor_);
    stylePages_->addWidget(fontPage);
    auto* stylePage = new QWidget;
    auto* styleRow = new QHBoxLayout(stylePage);
    auto* nextStyle = new QPushButton(tr("Change Initials Style"), stylePage);
    nextStyle->setObjectName(QStringLiteral("pushButton_style"));
    styleLabel_ = new QLabel(tr("Style"), stylePage);
    styleLabel_->setObjectName(QStringLiteral("label_style"));
    auto* custom = new QPushButton(tr("Custom"), stylePage);
    custom->setObjectName(QStringLiteral("pushButton_custom"));
    styleRow->addWidget(nextStyle);
    styleRow->addWidget(styleLabel_, 1);
    styleRow->addWidget(custom);
    stylePages_->addWidget(stylePage);
    styleLayout->addWidget(stylePages_);
    typingLayout->addWidget(styleGroup);
    pages_->addWidget(typing);

    // Drawing.
    auto* drawingPage = new QWidget;
    auto* drawingLayout = new QVBoxLayout(drawingPage);
    auto* drawTitle = new QHBoxLayout;
    drawTitle->addWidget(new QLabel(tr("Draw Initials:"), drawingPage));
    clear_ = new CLabel(drawingPage);
    clear_->setText(QStringLiteral("<font color=#007af4>") + tr("Clear") + QStringLiteral("</font>"));
    clear_->SetClickable(true);
    clear_->setCursor(Qt::PointingHandCursor);
    drawTitle->addStretch(1);
    drawTitle->addWidget(clear_);
    drawingLayout->addLayout(drawTitle);
    auto* paintFrame = new QFrame(drawingPage);
    paintFrame->setObjectName(QStringLiteral("widget_paint"));
    paintFrame->setFrameShape(QFrame::StyledPanel);
    auto* paintLayout = new QVBoxLayout(paintFrame);
    draw_ = new WidgetDraw(paintFrame);
    paintLayout->addWidget(draw_);
    drawingLayout->addWidget(paintFrame, 1);
    auto* penRow = new QHBoxLayout;
    drawColor_ = new QtColorComboBox(drawingPage);
    drawColor_->setObjectName(QStringLiteral("comboBox_draw_color"));
    width_ = new QDoubleSpinBox(drawingPage);
    width_->setObjectName(QStringLiteral("doubleSpinBox_width"));
    width_->setSingleStep(0.1);
    width_->setValue(1.5);
    penRow->addWidget(new QLabel(tr("Color"), drawingPage));
    penRow->addWidget(drawColor_);
    penRow->addWidget(new QLabel(tr("Width"), drawingPage));
    penRow->addWidget(width_);
    penRow->addStretch(1);
    drawingLayout->addLayout(penRow);
    pages_->addWidget(drawingPage);

    // Image.
    auto* imagePage = new QWidget;
    auto* imageLayout = new QVBoxLayout(imagePage);
    auto* browseRow = new QHBoxLayout;
    browseRow->addWidget(new QLabel(tr("Browse and select an image of your signature"), imagePage));
    auto* browse = new QToolButton(imagePage);
    browse->setObjectName(QStringLiteral("toolButton_browse"));
    browse->setText(QStringLiteral("..."));
    browseRow->addWidget(browse);
    imageLayout->addLayout(browseRow);
    image_ = new QLabel(imagePage);
    image_->setObjectName(QStringLiteral("image_label"));
    image_->setFrameShape(QFrame::StyledPanel);
    imageLayout->addWidget(image_, 1);
    pages_->addWidget(imagePage);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The box's accepted signal is not connected. The button leads to pushButton_ok, so a click
    // does not close the dialog unless a file has been written.
    ok_ = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("pushButton_ok"));
    ok_->setEnabled(false);
    ok_->setDefault(true);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(clear_, &CLabel::clicked, this, &PlaceInitialsDlg::slot_label_clear);
    connect(type_, qOverload<int>(&QComboBox::currentIndexChanged), this, &PlaceInitialsDlg::comboBox_type);
    connect(font_, &QFontComboBox::currentFontChanged, this, &PlaceInitialsDlg::currentFontChanged);
    connect(nextStyle, &QPushButton::clicked, this, &PlaceInitialsDlg::pushButton_style);
    connect(custom, &QPushButton::clicked, this, &PlaceInitialsDlg::pushButton_custom);
    connect(initials_, &QLineEdit::textChanged, this, &PlaceInitialsDlg::textChanged);
    connect(size_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PlaceInitialsDlg::spinBox_font_size);
    connect(width_, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PlaceInitialsDlg::doubleSpinBox_width);
    connect(browse, &QToolButton::clicked, this, &PlaceInitialsDlg::toolButton_browse);
    // The colour boxes are filled before their index signals are connected below, so setting them
    // up runs neither colour slot.
    for (QtColorComboBox* box : {textColor_, drawColor_}) {
        box->AddStandardColors(false);
        box->SetColorDialogEnabled(true);
        box->SetCurrentColor(Qt::black);
    }
    connect(textColor_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PlaceInitialsDlg::currentIndexChangedColor);
    connect(drawColor_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PlaceInitialsDlg::currentIndexChangedPathColor);
    connect(ok_, &QPushButton::clicked, this, &PlaceInitialsDlg::pushButton_ok);
    connect(draw_, &WidgetDraw::DrawActivated, this, &PlaceInitialsDlg::DrawActivated);

    // Fixes black on white for all three colour groups, so a dark desktop theme does not change
    // how the initials look in the review.
    QPalette palette = review_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, QColor(65, 139, 212));
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::Base, Qt::white);
    }
    review_->setPalette(palette);
    review_->setTextColor(Qt::black);
    // Needs the font box, the style label and the review to exist, since it sets a font and
    // refreshes the text.
    LoadInitialsStyles();
    initials_->setFocus();
    // The sizes are meant for 96 dpi. At 144 dpi the factor is 1.5, so 532 by 543 becomes a
    // minimum of 798 by 815.
    const int dpi = logicalDpiX();
    if (dpi > 96)
        setMinimumSize(qRound(width() * dpi / 96.0), qRound(height() * dpi / 96.0));
}

// Collects the styles whose family is installed, handwriting first and the standard ones after
// them. A missing family is left out rather than replaced by a font that looks different.
void PlaceInitialsDlg::LoadInitialsStyles() {
    folder_ = InitialsFolder();
    const QStringList installed = QFontDatabase().families();
    for (const char* family : kStyleFamilies)
        if (installed.contains(QLatin1String(family)))
            styles_.append(QFont(QLatin1String(family)));
    for (const auto& standard : kStandardStyles)
        if (installed.contains(QLatin1String(standard[1])))
            styles_.append(QFont(QLatin1String(standard[1])));
    // Without a single style there is nothing to step through, so the free font choice is shown
    // instead.
    if (styles_.isEmpty()) {
        stylePages_->setCurrentIndex(0);
    } else {
        stylePages_->setCurrentIndex(1);
        pushButton_style();
    }
    // Needed when no style was found, because then pushButton_style has not refreshed the review.
    UpdateReview();
}

// Rebuilds the review from the text, font, size and colour boxes; the slots of these boxes all end
// here. The size is cut to whole points, so 12.5 gives 12.
void PlaceInitialsDlg::UpdateReview() {
    QFont font = font_->currentFont();
    // The size box's lowest value ("Auto") leaves the font at its own size.
    if (size_->value() >= 1)
        font.setPointSize(int(size_->value()));
    review_->clear();
    review_->setCurrentFont(font);
    review_->setTextColor(textColor_->CurrentColor());
    review_->setPlainText(initials_->text());
    // With everything selected, the font and colour calls below apply to each character and not
    // just to text typed next.
    review_->selectAll();
    review_->setCurrentFont(font);
    review_->setTextColor(textColor_->CurrentColor());
    QTextCursor cursor = review_->textCursor();
    // Drops the selection again, or the highlight would cover the initials in the review.
    cursor.clearSelection();
    review_->setTextCursor(cursor);
}

// Enables OK only if the source now chosen has something to save: text, a stroke or a loaded
// image. The other sources do not count, even if they are filled.
void PlaceInitialsDlg::UpdateOk() {
    switch (type_->currentIndex()) {
    case 0:
        ok_->setEnabled(!initials_->text().isEmpty());
        break;
    case 1:
        ok_->setEnabled(draw_->HasStroke());
        break;
    default:
        ok_->setEnabled(!imagePath_.isEmpty());
        break;
    }
}

void PlaceInitialsDlg::comboBox_type(int index) {
    pages_->setCurrentIndex(index);
    // Each page keeps its input while hidden, so OK has to be judged anew for the page that comes
    // up.
    UpdateOk();
}

void PlaceInitialsDlg::textChanged(const QString&) {
    UpdateReview();
    UpdateOk();
}

void PlaceInitialsDlg::currentFontChanged(const QFont&) {
    UpdateReview();
}

void PlaceInitialsDlg::spinBox_font_size(double) {
    UpdateReview();
}

void PlaceInitialsDlg::currentIndexChangedColor(int) {
    UpdateReview();
}

void PlaceInitialsDlg::pushButton_style() {
    if (styles_.isEmpty())
        return;
    // Wraps round at the end: with three styles, index 2 is followed by 0, and the label then
    // reads "Style 1 of 3".
    style_ = (style_ + 1) % styles_.size();
    // The font box reports a change only if the font differs, so with a single style no signal may
    // come. That is why UpdateReview is also called directly below.
    font_->setCurrentFont(styles_[style_]);
    styleLabel_->setText(tr("Style") + QLatin1Char(' ') + QString::number(style_ + 1) + QLatin1Char(' ') + tr("of") +
                         QLatin1Char(' ') + QString::number(styles_.size()));
    UpdateReview();
}

// The font box keeps the font of the last style, which becomes the starting point for the user's
// own choice.
void PlaceInitialsDlg::pushButton_custom() {
    stylePages_->setCurrentIndex(0);
    // One before the first style, so that a further step in pushButton_style would land on index
    // 0.
    style_ = -1;
}

void PlaceInitialsDlg::currentIndexChangedPathColor(int) {
    // SetPen takes colour and width together, so the width in use is read back and passed along
    // unchanged.
    draw_->SetPen(drawColor_->CurrentColor(), draw_->PenWidth());
}

void PlaceInitialsDlg::doubleSpinBox_width(double width) {
    // The counterpart of the colour slot: here the colour is read back and only the width is new.
    draw_->SetPen(draw_->PenColor(), width);
}

void PlaceInitialsDlg::slot_label_clear() {
    draw_->Clear();
    // WidgetDraw::Clear sends no DrawActivated, so OK is switched off here.
    ok_->setEnabled(false);
}

void PlaceInitialsDlg::DrawActivated(bool on) {
    ok_->setEnabled(on);
}

// Loads the image for the preview and remembers its path. False means that the file could not be
// read as an image; the path is then emptied and OK goes off, and the caller shows the message.
bool PlaceInitialsDlg::ChooseImage(const QString& path) {
    QImage image(path);
    if (image.isNull()) {
        imagePath_.clear();
        UpdateOk();
        return false;
    }
    // The longer side is brought down to the limit and the other follows in proportion: 600 by 200
    // becomes 150 by 50, and 200 by 600 becomes 50 by 150. Smaller images are not enlarged.
    if (image.width() > kImagePreview || image.height() > kImagePreview)
        image = image.width() > image.height() ? image.scaledToWidth(kImagePreview, Qt::SmoothTransformation)
                                               : image.scaledToHeight(kImagePreview, Qt::SmoothTransformation);
    // The path is kept instead of the scaled image, so the saved initials have the full
    // resolution.
    imagePath_ = path;
    image_->setPixmap(QPixmap::fromImage(image));
    UpdateOk();
    return true;
}

void PlaceInitialsDlg::toolButton_browse() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/');
    QString start = GlobalSettings::GetOpenimagepath(GlobalSettings::Instance(), documents);
    // Falls back to the documents folder when the remembered one no longer exists.
    if (!QDir(start).exists())
        start = documents;
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Image"), start, tr("Image Files (*.svg *.svgz *.tif *.png *.jpg *.jpeg *.bmp *.ppm)"));
    // An empty path means that the dialog was cancelled; an image chosen earlier then stays in
    // place.
    if (!path.isEmpty() && !ChooseImage(path))
        QMessageBox::warning(this, windowTitle(), UiText::ErrorLoadingImage());
    UpdateOk();
}

// Finds the first free name for the word: "type.pdf", then "type1.pdf", "type2.pdf" and so on. It
// creates the folder if needed but not the file, so the name is taken only once WriteOnePage has
// written it.
QString PlaceInitialsDlg::MakeInitialsFileName(const QString& word) {
    QDir().mkpath(folder_);
    QString path;
    // Numbering goes on past 99, so an old file is never overwritten.
    for (int n = 0;; ++n) {
        path = QDir(folder_).filePath(word + (n > 0 ? QString::number(n) : QString()) + QStringLiteral(".pdf"));
        if (!QFileInfo::exists(path))
            break;
    }
    // A deleted file of the same name may have left its size in the settings; without this the new
    // initials would inherit it.
    GlobalSettings::Instance()->Remove(GlobalSettings::InitialsSizeKey(path));
    return path;
}

// The common end of the save methods. On success the path goes into saved_ before accept(), so it
// is already set when the dialog reports that it is finished.
bool PlaceInitialsDlg::Written(bool ok, const QString& path) {
    if (!ok) {
        // The dialog stays open: the initials are not lost with it.
        QMessageBox::warning(this, windowTitle(), tr("The initials could not be written to %1.").arg(path));
        return false;
    }
    saved_ = path;
    accept();
    return true;
}

// Paints the review's text document into a form XObject, so the page takes over the font, size and
// colour that UpdateReview set there.
bool PlaceInitialsDlg::SaveTypedInitials() {
    const QString path = MakeInitialsFileName(QStringLiteral("type"));
    QTextDocument* text = review_->document();
    // Shrinks the layout to fit the text; the page takes its size from this and not from the width
    // of the editor.
    text->adjustSize();
    const QSize size = text->size().toSize();
    // A page without width or height cannot be written, so this counts as a failed save and the
    // user gets the message.
    if (size.isEmpty())
        return Written(false, path);
    const bool ok = WriteOnePage(path, size, [&](CPDF_Document* doc) -> std::unique_ptr<CPDF_PageObject> {
        auto resources = std::make_unique<CPDF_Dictionary>();
        QByteArray content;
        {
            // The device writes PDF operators into content and the fonts they need into resources.
            // Painter and device end with this block, so both are complete before they are read
            // below.
            PDFPaintDevice device(size, QRect(QPoint(0, 0), size), 1.0, &content, doc, resources.get(), nullptr);
            QPainter painter(&device);
            text->drawContents(&painter);
        }
        auto dict = std::make_unique<CPDF_Dictionary>();
        dict->SetAtName("Type", "XObject");
        dict->SetAtName("Subtype", "Form");
        auto bbox = std::make_unique<CPDF_Array>();
        // The box covers the whole painted area, from the origin to width and height. Anything
        // outside a form's BBox is clipped.
        for (int v : {0, 0, size.width(), size.height()})
            bbox->AddNumber(float(v));
        dict->SetAt("BBox", std::move(bbox));
        dict->SetAt("Matrix", CreateRotationMatrixArray(0));
        // The pointer is taken before the move below, because the form object needs the resources
        // after the dictionary has become their owner.
        CPDF_Dictionary* resourcesRaw = resources.get();
        dict->SetAt("Resources", std::move(resources));
        auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content.constData()),
                                                    size_t(content.size()), std::move(dict));
        // The document owns the stream once it has been added; this pointer stays usable because
        // the document outlives the maker's call.
        CPDF_Stream* raw = stream.get();
        doc->AddIndirectObject(std::move(stream));
        auto form = std::make_unique<CPDF_FormObject>();
        form->DefaultStates();
        form->m_pForm = std::make_shared<CPDF_Form>(doc, nullptr, raw, resourcesRaw);
        // The bounding box is worked out from the parsed content, so the parsing has to come
        // first.
        form->m_pForm->ParseContent(nullptr, nullptr, nullptr, nullptr);
        form->CalcBoundingBox();
        return form;
    });
    return Written(ok, path);
}

// Writes the strokes as a vector path that can be enlarged without steps. The page is the
// drawing's bounding box with a margin of one pen width on each side.
bool PlaceInitialsDlg::SaveDrawnInitials() {
    const QString path = MakeInitialsFileName(QStringLiteral("draw"));
    const double w = width_->value();
    QPainterPath drawing = draw_->Drawing();
    const QRectF box = drawing.boundingRect();
    // Moves the drawing so that its box starts at (w, w). With a width of 1.5 and a box of 100 by
    // 50 at (40, 30), the shift is -38.5 and -28.5 and the page is 103 by 53. A stroke reaches
    // half its width beyond its path, so its edge is not cut off.
    drawing.translate(w - box.left(), w - box.top());
    const QSizeF page(box.width() + 2 * w, box.height() + 2 * w);
    const QColor colour = drawColor_->CurrentColor();
    const bool ok = WriteOnePage(path, page, [&](CPDF_Document*) -> std::unique_ptr<CPDF_PageObject> {
        auto object = std::make_unique<CPDF_PathObject>();
        object->DefaultStates();
        for (int i = 0; i < drawing.elementCount(); ++i) {
            // The widget's y grows downwards and the page's y upwards, so y is taken from the page
            // height: on a page 53 high, 1.5 becomes 51.5. Two point types are enough, since
            // WidgetDraw adds only moves and lines.
            const QPainterPath::Element e = drawing.elementAt(i);
            object->m_Path.AppendPoint(float(e.x), float(page.height() - e.y),
                                       e.type == QPainterPath::MoveToElement ? FXPT_MOVETO : FXPT_LINETO);
        }
        // The path is stroked and not filled; a fill would close each stroke and colour the area
        // inside.
        object->m_bStroke = true;
        object->m_FillType = 0;
        // The same width that was used for the margin, so the page size and the line fit together.
        object->m_GraphState.GetModify()->m_LineWidth = float(w);
        const float rgb[3] = {float(colour.redF()), float(colour.greenF()), float(colour.blueF())};
        object->m_ColorState.SetStrokeColor(CPDF_ColorSpace::GetStockCS(PDFCS_DEVICERGB), rgb, 3);
        object->CalcBoundingBox();
        return object;
    });
    return Written(ok, path);
}

// Loads the chosen file again in full size, clears its light pixels and places it on a page of the
// same size in units as the image has pixels.
bool PlaceInitialsDlg::SaveImageInitials() {
    QImage image(imagePath_);
    if (image.isNull())
        return false;
    // The loop below reads each row as QRgb values, which holds only for a format with 32 bits per
    // pixel; this one also has the alpha channel needed for transparency.
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Light pixels (paper) become transparent.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Lightness is the mean of the largest and smallest colour component. A grey of 200 has
        // 200 and is cleared, while pure red has about 127 and stays, as does a pixel of exactly
        // 180. The colours of the pixels that stay are not changed.
        for (int x = 0; x < image.width(); ++x)
            if (QColor(row[x]).lightness() > 180)
                row[x] = qRgba(0, 0, 0, 0);
    }
    const QString path = MakeInitialsFileName(QStringLiteral("image"));
    const bool ok = WriteOnePage(path, image.size(), [&](CPDF_Document* doc) -> std::unique_ptr<CPDF_PageObject> {
        // The rectangle begins at y equal to the image height, which is the upper edge of the
        // page, as page y grows upwards.
        return CreateImageObject(image, doc, QRectF(0, image.height(), image.width(), image.height()));
    });
    return Written(ok, path);
}

// The results are not needed here: Written closes the dialog after a success, and otherwise it
// stays open with the input in place for another try.
void PlaceInitialsDlg::pushButton_ok(bool) {
    switch (type_->currentIndex()) {
    case 0:
        SaveTypedInitials();
        break;
    case 1:
        SaveDrawnInitials();
        break;
    default:
        SaveImageInitials();
        break;
    }
}
