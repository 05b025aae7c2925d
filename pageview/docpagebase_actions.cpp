// The object context menu of the page view and its actions: editing an image in the desktop's
// program and taking it back, replacing and saving images, assigning a layer, signature fields;
// and the document's image services per page (export, look scanned, optimisation).
#include "pageview/docpagebase.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include "app/util/desktopopener.h"
#include "app/util/files.h"
#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "document/editmode.h"
#include "app/theme/palettes.h"
#include "app/util/messagebox.h"
#include "app/util/uitext.h"
#include "model/optionalcontent.h"
#include "model/pageexport.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_colorspace.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_string.h"
#include "pageview/pageimageoptimize.h"
#include "model/pageundorecord.h"
#include "shapes/annotshape.h"
#include "engine_ext/writer/optimizeoptions.h"
#include "pageview/pageimageextraction.h"
#include "shapes/pdfshape.h"
#include "shapes/pdfshapeimage.h"
#include "shapes/pdfshapepath.h"

namespace {

// One pointer shared by all DocPageBase objects. It starts null and stays so until
// SetImageServices is called, so every use below tests it first.
DocPageBase::ImageServices* g_imageServices = nullptr;

// The cast is unchecked, so callers must already know the shape is a signature annotation.
// ShowObjectMenu tests IsAnnotation and the annotation type before it calls this.
bool IsSigned(PDFShape* shape) {
    auto* annot = static_cast<AnnotShape*>(shape);
    return !annot->GetSignatureContents().isEmpty();
}

}  // namespace

// Stores the pointer without taking ownership: nothing here deletes it, so the object must stay
// alive while pages can still use it. Passing null turns the services off again.
void DocPageBase::SetImageServices(ImageServices* services) {
    g_imageServices = services;
}

// ---- the object context menu ---------------------------------------------------------------------------

void DocPageBase::ShowObjectMenu(QContextMenuEvent* event) {
    // Accepted before any early return, so the event doesn't travel on to the parent widget even
    // when no menu is shown.
    event->accept();
    if (!enginePage_)
        return;
    // While a tool is active, the context click only ends the tool and returns to plain selection;
    // a second click is then needed to get the menu.
    if (tool != None) {
        ResetToolState(None);
        SetTool(None);
        emit canselAllSesions();
        emit changeShapes(pageIndex);
        return;
    }
    // This compares by position in the enum, so the order of the edit mode values matters: every
    // mode declared after EditForms has no object menu.
    if (editMode > EditForms)
        return;
    EnsureShapeList();
    // The actions outlive each menu, while this method runs for every context click. The dynamic
    // property on actCopy marks the whole group as connected; without it, each opening would add
    // another connection and one click on Delete would run several times.
    if (!actCopy->property("connected").toBool()) {
        actCopy->setProperty("connected", true);
        connect(actCopy, &QAction::triggered, this, [this] { emit signalCopy(); });
        connect(actCut, &QAction::triggered, this, [this] { emit signalCut(); });
        connect(actPaste, &QAction::triggered, this, [this] { emit signalPaste(); });
        connect(actSelectAll, &QAction::triggered, this, [this] { SelectAllShapes(); });
        connect(actOptions, &QAction::triggered, this, [this] { emit showObjectInspector(); });
        connect(actEditText, &QAction::triggered, this, [this] { emit signalEditText(); });
        connect(actEditImage, &QAction::triggered, this, [this] { ActEditImage(); });
        connect(actReplaceImage, &QAction::triggered, this, [this] { ActReplaceImage(); });
        connect(actEditPathNodes, &QAction::triggered, this, [this] { ActEditPathNodes(); });
        connect(actSign, &QAction::triggered, this, [this] { ActSign(); });
        connect(actClearSignature, &QAction::triggered, this, [this] { ActClearSing(); });
        connect(actUndo, &QAction::triggered, this, [this] { emit signalUndo(); });
        connect(actDelete, &QAction::triggered, this, [this] {
            bool emitChange = true;
            DeleteSelected(&emitChange);
        });
        connect(actFitToPage, &QAction::triggered, this, [this] { ActSetFitToPage(); });
        connect(actSaveImage, &QAction::triggered, this, [this] { ActSaveImageToFile(); });
        connect(actSetLayers, &QAction::triggered, this, [this] { ActSetLayersToObjects(); });
    }
    // The menu lives on the stack and only borrows the actions: QMenu does not take ownership of a
    // QAction passed to addAction, so they survive for the next opening.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("objectMenu"));
    if (GlobalSettings::GetAppStyle(GlobalSettings::Instance(), QStringLiteral("Dark")) == QLatin1String("Dark"))
        menu.setPalette(MakeLightPalette());
    // Undoes the disabling that the text block branch below may have done the last time the menu
    // was opened.
    actFitToPage->setEnabled(true);
    actEditText->setText(UiText::EditText());
    int index = -1;
    // The entries specific to the active shape come first, and the first matching branch wins.
    // With no active shape, only the general entries further down are shown.
    if (PDFShape* active = GetActiveShape(index)) {
        if (active->IsAnnotation() && active->GetAnnotType() == AnnotSignature) {
            menu.addAction(actSign);
            if (IsSigned(active))
                menu.addAction(actClearSignature);
            menu.addSeparator();
        } else if (active->IsText() || active->IsRichTextContainer()) {
            menu.addAction(actEditText);
            menu.addSeparator();
        } else if (active->IsImage()) {
            menu.addAction(actEditImage);
            menu.addAction(actSaveImage);
            menu.addAction(actReplaceImage);
            // Node editing gets a short menu of its own, with only Delete and Undo, and returns
            // before the general entries are added.
            menu.addSeparator();
        } else if (active->IsPath() && nodeEditing) {
            actDelete->setText(tr("Delete Node"));
            // Only the out parameter of GetNodeRects matters here. It stays at -1 when no node is
            // grabbed, which leaves Delete Node disabled; index 0 is a valid node, hence the test
            // for >= 0.
            int grabbed = -1;
            static_cast<PdfShapePath*>(active)->GetNodeRects(&grabbed);
            actDelete->setEnabled(grabbed >= 0);
            actUndo->setText(UiText::Undo());
            actUndo->setEnabled(Model().UndoDepth() > 0);
            menu.addAction(actDelete);
            menu.addAction(actUndo);
            menu.exec(event->globalPos());
            pressIgnored = true;
            return;
        } else if (active->IsPath()) {
            menu.addAction(actEditPathNodes);
            menu.addSeparator();
        } else if (editMode == EditText && editTextAsBlocks && active->IsTextBlock()) {
            menu.addAction(actEditText);
            menu.addSeparator();
            actFitToPage->setEnabled(false);
        }
    }
    // The texts are set on every opening because the actions are shared: after a node menu,
    // actDelete would otherwise still read "Delete Node".
    actDelete->setText(tr("Delete"));
    actCut->setText(UiText::Cut());
    actCopy->setText(UiText::Copy());
    actPaste->setText(UiText::Paste());
    actUndo->setText(UiText::Undo());
    for (QAction* a : {actCut, actCopy, actPaste, actDelete, actSelectAll, actUndo})
        menu.addAction(a);
    menu.addSeparator();
    menu.addAction(actFitToPage);
    menu.addSeparator();
    menu.addAction(actOptions);
    menu.addAction(actSetLayers);
    // Enabling follows the whole selection, not just the active shape. Cut and layer assignment
    // need canCopy, Copy and Options need at least one selected shape, and Delete has its own
    // flag. This also overrides the state that the node menu left on Delete.
    bool canCopy = false, canDelete = false;
    const int count = GetSelectionState(canCopy, canDelete);
    actCut->setEnabled(canCopy);
    actSetLayers->setEnabled(canCopy);
    actCopy->setEnabled(count != 0);
    actOptions->setEnabled(count != 0);
    actDelete->setEnabled(canDelete);
    actUndo->setEnabled(Model().UndoDepth() > 0);
    actPaste->setEnabled(true);
    actSelectAll->setEnabled(true);
    // exec blocks until the menu closes, and a chosen action's slot runs within it, so
    // pressIgnored is set only after the action has been handled.
    menu.exec(event->globalPos());
    pressIgnored = true;
}

// Switches a path to node editing, but only with no tool active, a single selected shape and one
// of the two modes that edit vector objects. Once nodeEditing is set, ShowObjectMenu offers the
// node menu for that path.
void DocPageBase::ObjectDoubleClick(QMouseEvent* event) {
    event->accept();
    if ((editMode != EditAllObjects && editMode != EditVectorImages) || tool != None)
        return;
    int index = -1;
    PDFShape* active = GetActiveShape(index);
    if (!active || !active->IsPath() || nodeEditing || HasMultipleSelection())
        return;
    nodeEditing = true;
    RepaintShape(active, paintMargin);
}

// Sets the same state as a double click on a path, reached from the menu. The shape is looked up
// again here, since the action carries no reference to it.
void DocPageBase::ActEditPathNodes() {
    int index = -1;
    PDFShape* active = GetActiveShape(index);
    if (!active || !active->IsPath())
        return;
    nodeEditing = true;
    RepaintShape(active, paintMargin);
}

// ---- images ---------------------------------------------------------------------------------------------------

// Puts the new pixels into the active image as one undo step.
void DocPageBase::ReplaceActiveImage(QImage image, bool isMask) {
    int index = -1;
    PDFShape* active = GetActiveShape(index);
    if (!active || !active->IsImage() || image.isNull())
        return;
    // Mono, RGB32 and ARGB32 go through unchanged; anything else, such as an indexed 8-bit or a
    // 24-bit RGB image, is converted to ARGB32, which keeps an alpha channel if there is one.
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    // Both undo calls must come before SetImage, so that the record is taken while the shape still
    // has its old pixels. The first runs with the record closed; the second, with it open, makes
    // the Restore record.
    undoRecordOpen = false;
    CommitUndoRecord(-1, -1);
    undoRecordOpen = true;
    CommitUndoRecord(PageUndoRecord::Restore, -1);
    objectsChanged = true;
    static_cast<PdfShapeImage*>(active)->SetImage(image, isMask, false, document_);
    // Rendered results cached for the page still show the old image, so they are dropped before
    // the shape is repainted.
    if (enginePage_)
        enginePage_->ClearRenderCache();
    RepaintShape(active, paintMargin);
    emit changeShapes(pageIndex);
}

// Works as a round trip through a file: the image is saved, opened in the desktop's program, and
// read back from the same path once the user presses Replace. Each failure or cancellation on the
// way returns with the page unchanged.
void DocPageBase::ActEditImage() {
    int index = -1;
    PDFShape* active = GetActiveShape(index);
    if (!enginePage_ || !active || !active->IsImage())
        return;
    auto* imageShape = static_cast<PdfShapeImage*>(active);
    bool isMask = false;
    // isMask is filled in here and handed back to ReplaceActiveImage at the end, because the
    // edited file itself can't tell whether the image served as a mask.
    const QImage image = imageShape->GetImage(&isMask, enginePage_->m_pResources);
    // A one-bit image is written as BMP and all others as PNG. The suffix serves three purposes:
    // dialog filter, file ending and the format name given to save.
    const QString suffix = image.format() == QImage::Format_Mono ? QStringLiteral("bmp") : QStringLiteral("png");
    const QString proposed = DocumentsFolder() + QDir::separator() +
                             QStringLiteral("img_") + QString::number(active->GetObjNum());
    QString name = QFileDialog::getSaveFileName(this, UiText::SaveAsImage(), proposed,
                                                QStringLiteral("*.") + suffix, nullptr,
                                                QFileDialog::DontUseNativeDialog);
    if (name.isEmpty())
        return;
    // The file goes exactly where the user chose; the path keeps its separators.
    if (name.right(4).toLower() != QLatin1Char('.') + suffix)
        name += QLatin1Char('.') + suffix;
    if (!image.save(name, suffix.toLatin1().constData())) {
        ShowMessageBox(tr("An error occurred when attempting to open external application for editing.") + name);
        return;
    }
    // The desktop's opener runs the editor; when no program is set for the image type the user
    // is told so over the page (and can still edit the file in a program of their choice).
    const QFileInfo saved(name);
    // The guarded pointer becomes null if this widget is destroyed, so the callback never holds a
    // dangling parent for its message box.
    const QPointer<QWidget> over(this);
    const auto tell = [over](const QString& text) { ShowWarningMessageBox(text, over); };
    if (!DesktopOpener::Open(saved.absoluteFilePath(), saved.fileName(), tell)) {
        ShowMessageBox(tr("An error occurred when attempting to open external application for editing.") + name);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(Pardeel::kProductName), tr("Edit the image and press Replace"),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("editImageBox"));
    QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::ActionRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    // The modal box keeps the method waiting while the user edits. Closing it with Escape counts
    // as Cancel, since that button has the reject role.
    box.exec();
    if (box.clickedButton() != replace)
        return;
    QImage edited;
    if (!edited.load(name))
        return;
    // The active shape is looked up afresh in ReplaceActiveImage, not taken from the pointer
    // obtained before the dialogs ran.
    ReplaceActiveImage(edited, isMask);
}

// Returns an empty string when the user cancels, and leaves the remembered folder alone in that
// case. Otherwise the folder of the chosen file becomes the starting point for the next time.
QString DocPageBase::ChooseImageFile() {
    GlobalSettings* settings = GlobalSettings::Instance();
    QString folder = GlobalSettings::GetOpenimagepath(settings, DocumentsFolder());
    // The remembered folder may have been removed or renamed since, so it is used only if it is
    // still a directory.
    if (!QFileInfo(folder).isDir())
        folder = DocumentsFolder();
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Image"), folder,
        tr("Image Files (*.svg *.svgz *.tif *.tiff *.png *.jpg *.jpeg *.bmp *.ppm);; All Files (*)"), nullptr,
        QFileDialog::DontResolveSymlinks | QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty())
        GlobalSettings::SetOpenimagepath(settings, QFileInfo(path).absolutePath());
    return path;
}

void DocPageBase::ActReplaceImage() {
    const QString path = ChooseImageFile();
    int index = -1;
    // Looked up after the file dialog has closed, because its event loop can run other code that
    // changes the selection.
    PDFShape* active = GetActiveShape(index);
    if (path.isEmpty() || !active || !active->IsImage())
        return;
    bool isMask = false;
    // GetImage is called for the mask flag; the pixels it returns are overwritten by load on the
    // next step. The new picture therefore takes over the mask role of the old one.
    QImage image = static_cast<PdfShapeImage*>(active)->GetImage(&isMask, enginePage_ ? enginePage_->m_pResources : nullptr);
    if (!image.load(path)) {
        ShowMessageBox(tr("The image could not be read: ") + path);
        return;
    }
    ReplaceActiveImage(image, isMask);
}

void DocPageBase::ActSaveImageToFile() {
    int index = -1;
    PDFShape* active = GetActiveShape(index);
    if (!active || active->GetKind() != ShapeKindImage)
        return;
    GlobalSettings* settings = GlobalSettings::Instance();
    QString folder = GlobalSettings::GetExportImagePath(settings);
    if (folder.isEmpty())
        folder = DocumentsFolder();
    const QString pngFilter = tr("PNG Images (*.png)");
    QString selected;
    QString name = QFileDialog::getSaveFileName(this, UiText::SaveAs(), folder,
                                                pngFilter + QStringLiteral(";;") + tr("BMP Images (*.bmp)"),
                                                &selected, QFileDialog::DontUseNativeDialog);
    // An empty name means the dialog was cancelled; names of up to three characters are turned
    // away along with it.
    if (name.size() <= 3)
        return;
    const QFileInfo info(name);
    folder = info.absolutePath() + QLatin1Char('/');
    // The chosen filter decides the format, not the typed ending. "photo.png" saved under the BMP
    // filter becomes "photo.png.bmp", while "photo.BMP" is kept as it is.
    const bool png = selected == pngFilter;
    const QString suffix = png ? QStringLiteral("png") : QStringLiteral("bmp");
    if (info.suffix().toLower() != suffix)
        name += QLatin1Char('.') + suffix;
    bool isMask = false;
    const QImage image =
        static_cast<PdfShapeImage*>(active)->GetImage(&isMask, enginePage_ ? enginePage_->m_pResources : nullptr);
    image.save(name, suffix.toLatin1().constData());
    GlobalSettings::SetExportImagePath(settings, folder);
}

bool DocPageBase::ExportPageImages(const QString& base, const QString& formatText, int pageNumber) {
    EnsureShapeList();
    return WritePageShapeImages(shapes, enginePage_ ? enginePage_->m_pResources : nullptr, base, formatText, pageNumber);
}

// Adds one page to a running total: failed is only ever set, never cleared, so one bad page marks
// the whole export. ExportPageImages must run first, as it makes sure the shape list exists before
// the loop counts the images.
void DocPageBase::ExportImages(const QString& folder, const QString& format, PageImageCounter& counter) {
    if (!ExportPageImages(folder, format, counter.pageNumber))
        counter.failed = true;
    for (PDFShape* shape : shapes)
        counter.imageCount += shape->IsImage() ? 1 : 0;
}

// Builds the list of operations once, in the fixed order contrast, brightness, noise, and applies
// it to every image on the page. Options that are switched off add nothing to the list.
void DocPageBase::ApplyImageOperations(const LookScannedOptions& options) {
    EnsureShapeList();
    QList<ImageOperation> operations;
    if (options.contrast)
        operations.append({ImageOperation::Contrast, options.contrastValue, 0});
    if (options.brightness)
        operations.append({ImageOperation::Brighten, options.brightnessValue, 0});
    // The noise values are cut to whole numbers before being passed on, so 2.7 becomes 2.0.
    if (options.noise)
        operations.append({ImageOperation::GaussianNoise, double(int(options.noiseFirst)), double(int(options.noiseSecond))});
    for (PDFShape* shape : shapes) {
        if (!shape->IsImage())
            continue;
        auto* image = static_cast<PdfShapeImage*>(shape);
        bool isMask = false;
        QImage pixels = image->GetImage(&isMask, enginePage_ ? enginePage_->m_pResources : nullptr);
        if (pixels.isNull())
            continue;
        if (g_imageServices)
            pixels = g_imageServices->ApplyOperations(pixels, operations);
        // The mask flag read with the pixels is passed back, so a mask remains a mask after
        // processing.
        image->SetImage(pixels, isMask, false, document_);
    }
    if (enginePage_)
        enginePage_->ClearRenderCache();
}

// Returns early when no option asks for work. Otherwise OptimizeShapeImages handles the shapes and
// calls back for the ones to repaint. The return value is the page's objectsChanged flag, which is
// also true if an earlier edit had set it.
bool DocPageBase::OptimizePageImages(CPDF_Document* document, const OptimizeOptions& options, bool autoRotate,
                                     bool removeBackground) {
    EnsureShapeList();
    const bool imageFlags = options.optimiseColour || options.optimiseMono;
    if (!imageFlags && !autoRotate && !removeBackground && options.grayMode == 0)
        return false;
    // Stays empty unless rotation or background removal is wanted. The lambda captures the
    // parameters by reference, so it must not be kept beyond this call. Without image services it
    // yields a null image.
    std::function<QImage(const QImage&)> process;
    if (autoRotate || removeBackground)
        process = [&](const QImage& source) {
            return g_imageServices ? g_imageServices->ProcessScanned(source, autoRotate, removeBackground) : QImage();
        };
    if (OptimizeShapeImages(shapes, document, enginePage_ ? enginePage_->m_pResources : nullptr, options, process,
                            [this](PDFShape* shape) {
                                RepaintShape(shape, paintMargin);
                                emit changeShapes(pageIndex);
                            }))
        objectsChanged = true;
    if (objectsChanged && enginePage_)
        enginePage_->ClearRenderCache();
    return objectsChanged;
}

bool DocPageBase::OptimizeScannedImages(CPDF_Document* document, const ScanCleanupOptions& options, int deskew,
                                        int removeBackground) {
    return OptimizePageImages(document, options, deskew != 0, removeBackground != 0);
}

QList<QPair<int, int>> DocPageBase::TakeReplacedImageObjNums() {
    // The leading :: is required: inside the class the plain name would find this member function
    // and hide the free function.
    return ::TakeReplacedImageObjNums(shapes);
}

// ---- layers and signatures --------------------------------------------------------------------------------

void DocPageBase::ActSetLayersToObjects() {
    OptionalContentProperties model(document_);
    // items and numbers run in parallel, and entry 0 stands for no layer with number 0. Each later
    // append must add to both lists, since the chosen row is turned back into an object number by
    // its index.
    QStringList items{QLatin1Char('<') + UiText::None() + QLatin1Char('>')};
    QList<int> numbers{0};
    for (const OptionalContentGroup& group : model.GetGroups()) {
        // Groups without a positive object number can't be told apart from the "none" entry, so
        // they are not offered.
        if (group.GetObjNum() <= 0)
            continue;
        items.append(group.GetName());
        numbers.append(group.GetObjNum());
    }
    int index = -1;
    PDFShape* active = GetActiveShape(index);
    const int current = active ? int(active->GetLayerObjNum()) : 0;
    // indexOf gives -1 for a layer that isn't listed, which max turns into the "none" row. With
    // numbers 0, 12, 15 and a current layer of 15, row 2 is preselected.
    const int preselected = std::max(0, numbers.indexOf(current));
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("layerDialog"));
    dialog.setWindowTitle(tr("Layers"));
    dialog.setLabelText(tr("Select layer to assign to objects"));
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setStyleSheet(QStringLiteral("combobox-popup: 0"));
    dialog.setTextValue(items.value(preselected));
    if (QComboBox* combo = dialog.findChild<QComboBox*>())
        combo->setCurrentIndex(preselected);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int chosen = items.indexOf(dialog.textValue());
    // The choice goes to the model, not just to the active shape that supplied the preselection.
    // The default of 0 covers a text that isn't found, which then means no layer.
    Model().SetLayer(unsigned(numbers.value(chosen, 0)));
    Model().RepaintSelection();
    emit changeShapes(pageIndex);
}

// Prefers the active shape and falls back to the one under the pointer, with a bounds check
// because hoverIndex may not match the list. Returns null unless the result is a signature field,
// so callers may cast it to AnnotShape.
PDFShape* DocPageBase::SignatureTarget() {
    int index = -1;
    PDFShape* shape = GetActiveShape(index);
    if (!shape && hoverIndex >= 0 && hoverIndex < shapes.size())
        shape = shapes[hoverIndex];
    return shape && shape->IsAnnotation() && shape->IsSignatureField() ? shape : nullptr;
}

void DocPageBase::ActSign() {
    if (PDFShape* shape = SignatureTarget())
        emit showSignatureDialog(static_cast<AnnotShape*>(shape)->GetFormControl());
}

// The value is removed first, so that the appearance is rebuilt for an empty field. Only then is
// the form reloaded, to make it read the changed field again.
void DocPageBase::ActClearSing() {
    PDFShape* shape = SignatureTarget();
    if (!shape)
        return;
    auto* annot = static_cast<AnnotShape*>(shape);
    annot->ClearSignatureValue();
    annot->RegenerateAppearance(0);
    // Each step down to the interactive form may give null, for instance when no form environment
    // exists; the reload is then skipped, while the field itself has still been cleared.
    if (auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle_))
        if (CPDFSDK_Document* sdk = env->GetSDKDocument())
            if (CPDFSDK_InterForm* form = sdk->GetInterForm())
                form->GetInterForm()->Reload();
    RepaintShape(shape, paintMargin);
    // Marks a form change, separate from the objectsChanged flag used for edits to page content.
    formsChanged = true;
    emit changeShapes(pageIndex);
}
