// One page of the document model: the setters of the form fields and comments of the selection.
#include <memory>

#include "engine/forms/cpdf_formcontrol.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_dictionary.h"
#include "model/documentmodel.h"
#include "model/pageedits.h"
#include "model/pagemodel.h"
#include "shapes/annotshape.h"

namespace {

// The annotation subtypes the comment setters change.
const QStringList& CommentSubtypeNames() {
    // Built once, on the first call, and shared afterwards. The entries are compared, case
    // included, with what AnnotShape::GetSubtypeName returns and not with the PDF Subtype entry:
    // "Cloud" and "FreeTextCallout" are not subtypes of the PDF format. A comment kind missing
    // here is passed over by SetCommentTexts and SetCommentProperties without any error.
    static const QStringList names = {
        "Text",    "Highlight",      "Underline", "StrikeOut", "Squiggly",       "Square",
        "Polygon", "Cloud",          "Circle",    "PolyLine",  "Line",           "Ink",
        "Stamp",   "FileAttachment", "FreeText",  "Redact",    "FreeTextCallout"};
    return names;
}

}  // namespace

// One pass over the shape list does the work, and the notifications follow once at the end, so a
// setter applied to ten fields repaints and reports once. The change flags are only ever raised
// here, never cleared.
bool PageModel::ForAnnotations(int picked,
                               AnnotationFlag flag,
                               bool quietly,
                               const std::function<bool(AnnotShape*)>& admits,
                               const std::function<void(AnnotShape*)>& op) {
    QList<PDFShape*>& shapes = objects_.shapes;
    bool touched = false, comments = false;
    for (int i = 0; i < shapes.size(); ++i) {
        PDFShape* shape = shapes[i];
        // The active shape is tested by index because it need not carry the selected mark itself.
        // A picked of -1 matches no index, so it adds nothing to the selection.
        const bool selected = i == objects_.activeIndex || shape->IsSelected() || i == picked;
        // The order matters: the cast to AnnotShape holds only once IsAnnotation has said yes,
        // since the list also has page object shapes, and admits must see nothing else.
        if (!selected || !shape->IsAnnotation() || !admits(static_cast<AnnotShape*>(shape)))
            continue;
        op(static_cast<AnnotShape*>(shape));
        touched = true;
        const bool markup = shape->IsMarkup();
        // Remembers whether at least one changed annotation was a comment; the notice to the
        // document below depends on it.
        comments |= markup;
        switch (flag) {
            case AnnotationFlag::None:
                break;
            case AnnotationFlag::Forms:
                objects_.formsChanged = true;
                break;
            // Decided for each shape: with a highlight and a text field both selected, the
            // highlight raises commentsChanged and the field raises formsChanged, in the same
            // pass.
            case AnnotationFlag::CommentsOrForms:
                (markup ? objects_.commentsChanged : objects_.formsChanged) = true;
                break;
            case AnnotationFlag::Comments:
                objects_.commentsChanged = true;
                break;
        }
    }
    // With nothing admitted, neither the views nor the document hear of it, and no flag was
    // raised.
    if (!touched)
        return false;
    // The quiet form makes the views repaint without telling their panels, which would otherwise
    // reload a value the user is still typing there.
    Note(quietly ? AnnotationsChangedQuietly : AnnotationsChanged);
    if (document_) {
        DocumentModel::Changes what = DocumentModel::AnnotationsChanged;
        // Form values count as changed only when no comment was among the changed annotations. Two
        // text fields report AnnotationsChanged and FormValuesChanged; a text field together with
        // a highlight reports AnnotationsChanged alone.
        if (!comments && flag != AnnotationFlag::Comments)
            what |= DocumentModel::FormValuesChanged;
        document_->NoteChange(what, {Index()});
    }
    return true;
}

void PageModel::ForAnnotations(AnnotationFlag flag,
                               bool quietly,
                               const std::function<void(AnnotShape*)>& op) {
    // For setters that take whatever annotation is selected: -1 leaves out a picked comment and
    // the predicate admits all. Each op therefore has to cope with annotations of other kinds than
    // its own.
    ForAnnotations(
        -1, flag, quietly, [](AnnotShape*) { return true; }, op);
}

// ---- form fields ----------------------------------------------------------------------------------

void PageModel::ChangeFieldName(const QString& text) {
    // The same call serves fields and comments, hence CommentsOrForms: the flag raised follows the
    // kind of each annotation and not the name of the setter.
    ForAnnotations(AnnotationFlag::CommentsOrForms, false, [&](AnnotShape* a) { a->SetAuthor(text); });
}

void PageModel::ChangeFieldAlternateName(const QString& text) {
    ForAnnotations(AnnotationFlag::CommentsOrForms, false, [&](AnnotShape* a) { a->SetToolTip(text); });
}

void PageModel::ChangeFieldRotation(int rotation) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetWidgetRotation(rotation); });
}

void PageModel::ChangeFieldColor(const QColor& colour) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetColor(colour); });
}

void PageModel::ChangeFieldColorFull(const QColor& colour) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetBackgroundColor(colour); });
}

void PageModel::ChangeFieldColorBorder(const QColor& colour) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetBorderColor(colour); });
}

void PageModel::ChangeFieldFontColor(const QColor& colour) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetTextColor(colour); });
}

void PageModel::ChangeFieldBorderStyle(int style) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetBorderStyle(style); });
}

void PageModel::ChangeFieldBorderWidth(int width) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetBorderWidth(width); });
}

void PageModel::ChangeFieldFontFamily(const QString& name) {
    // The field's font resource is named in Latin-1.
    const QString latin = QString::fromLatin1(name.toLatin1());
    // Converted once before the pass, so every selected field gets the same name. Characters
    // outside Latin-1 do not survive the conversion; they come back as a replacement such as a
    // question mark.
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetFont(latin); });
}

void PageModel::ChangeFieldFontSize(double size) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetFontSize(size); });
}

void PageModel::ChangeFieldHighlight(int mode) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetHighlightMode(mode); });
}

void PageModel::ChangeControlAlignment(int alignment) {
    ForAnnotations(AnnotationFlag::CommentsOrForms, false,
                   [&](AnnotShape* a) { a->SetAlignment(alignment); });
}

void PageModel::ChangeTextValue(const QString& text, bool asDefault) {
    // Quiet because the panel that sent the text shows it already. The value and the default value
    // are separate: one call changes one of them and leaves the other.
    ForAnnotations(AnnotationFlag::CommentsOrForms, true, [&](AnnotShape* a) {
        if (asDefault)
            a->SetDefaultValue(text);
        else
            a->SetValue(text);
    });
}

void PageModel::ChangeCheckboxExport(const QByteArray& name) {
    ForAnnotations(AnnotationFlag::CommentsOrForms, false, [&](AnnotShape* a) { a->SetExportValue(name); });
}

void PageModel::ChangeCheckboxStyle(int style) {
    ForAnnotations(AnnotationFlag::CommentsOrForms, false, [&](AnnotShape* a) { a->SetCheckStyle(style); });
}

void PageModel::ChangeCheckboxDefaultChecked(bool on) {
    ForAnnotations(AnnotationFlag::CommentsOrForms, false, [&](AnnotShape* a) { a->SetDefaultChecked(on); });
}

void PageModel::ChangeButtonBehavior(int mode) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetButtonHighlightMode(mode); });
}

void PageModel::ChangeButtonLabel(const QString& text) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetButtonCaption(text); });
}

void PageModel::ChangeButtonLabelDown(const QString& text) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetButtonCaptionDown(text); });
}

void PageModel::ChangeButtonLabelRoll(const QString& text) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetButtonCaptionRoll(text); });
}

void PageModel::ChangeButtonLayout(int layout) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetTextPosition(layout); });
}

void PageModel::AddButtonIcon(const QString& path, int which) {
    ForAnnotations(AnnotationFlag::Forms, true, [&](AnnotShape* a) { a->SetButtonIcon(path, which); });
}

void PageModel::ClearButtonIcon() {
    ForAnnotations(AnnotationFlag::Forms, true, [](AnnotShape* a) { a->ClearButtonIcon(); });
}

void PageModel::ClearButtonIconDown() {
    ForAnnotations(AnnotationFlag::Forms, true, [](AnnotShape* a) { a->ClearButtonIconDown(); });
}

void PageModel::ClearButtonIconRoll() {
    ForAnnotations(AnnotationFlag::Forms, true, [](AnnotShape* a) { a->ClearButtonIconRoll(); });
}

void PageModel::SetIconFit(const CPDF_IconFit& fit) {
    // One dictionary serves all the selected buttons. It is owned here and freed on return, so the
    // shapes are only lent the pointer for the length of the pass.
    std::unique_ptr<CPDF_Dictionary> dict(fit.ToDictionary());
    ForAnnotations(AnnotationFlag::Forms, true, [&](AnnotShape* a) { a->SetIconFit(dict.get()); });
}

void PageModel::ChangeListBoxItems(int selected, const QStringList& texts, const QStringList& values) {
    ForAnnotations(AnnotationFlag::Forms, false,
                   [&](AnnotShape* a) { a->SetOptions(selected, texts, values); });
}

void PageModel::ChangeListBoxSelection(int index) {
    ForAnnotations(AnnotationFlag::Forms, false, [&](AnnotShape* a) { a->SetSelectedIndex(index); });
}

void PageModel::SetFieldFlags(int flags, int maxLength) {
    // The flag is None because the choice has three outcomes here, one of them no flag at all,
    // which the shared switch cannot express; the op raises the flags itself. A signature field
    // still counts as touched, so the views are told about it.
    ForAnnotations(
        -1, AnnotationFlag::None, false, [](AnnotShape*) { return true; },
        [&](AnnotShape* a) {
            a->SetFieldFlags(flags, maxLength);
            // A signature field's flags are no change of the form's fields.
            if (a->IsMarkup())
                objects_.commentsChanged = true;
            else if (!a->IsSignatureField())
                objects_.formsChanged = true;
        });
}

// ---- comments -------------------------------------------------------------------------------------

void PageModel::SetCommentFlags(int flags, int picked) {
    ForAnnotations(
        picked, AnnotationFlag::CommentsOrForms, false, [](AnnotShape*) { return true; },
        [flags](AnnotShape* a) { a->SetFlags(flags); });
}

void PageModel::SetCommentTexts(const QString& subject,
                                const QString& author,
                                const QString& contents,
                                int picked) {
    // Selected fields, and annotations of kinds outside the list, are skipped, so the three texts
    // reach comments only.
    ForAnnotations(
        picked, AnnotationFlag::Comments, true,
        [](AnnotShape* a) { return CommentSubtypeNames().contains(a->GetSubtypeName()); },
        [&](AnnotShape* a) { a->SetCommentTexts(subject, author, contents); });
}

void PageModel::SetCommentProperties(const QColor& colour,
                                     double opacity,
                                     double width,
                                     int icon,
                                     int picked) {
    ForAnnotations(
        picked, AnnotationFlag::Comments, false,
        [](AnnotShape* a) {
            const QString subtype = a->GetSubtypeName();
            // Free text comments are taken by SetCommentTexts but left out here: colour, opacity,
            // width and icon do not reach them through this setter, even when they are selected
            // along with others.
            return CommentSubtypeNames().contains(subtype) && subtype != "FreeText" &&
                   subtype != "FreeTextCallout";
        },
        [&](AnnotShape* a) { a->SetCommentProperties(colour, opacity, width, icon); });
}

void PageModel::SetReviewState(int state, int picked) {
    // Admits by IsMarkup and not by the subtype list, so the two tests need not agree on every
    // annotation.
    ForAnnotations(
        picked, AnnotationFlag::Comments, false, [](AnnotShape* a) { return a->IsMarkup(); },
        [state](AnnotShape* a) { a->SetReviewState(state); });
}

// ---- actions --------------------------------------------------------------------------------------

bool PageModel::SetAction(unsigned int actionObjNum, int trigger, unsigned int annotObjNum) {
    QList<PDFShape*>& shapes = objects_.shapes;
    AnnotShape* target = nullptr;
    // A number other than 0 looks through the whole page and ignores the selection; 0 means the
    // active shape, if that is an annotation.
    if (annotObjNum != 0) {
        // The test of target keeps the first match, as the loop runs on to the end of the list.
        for (PDFShape* shape : shapes)
            if (!target && shape->IsAnnotation() && shape->GetObjNum() == annotObjNum)
                target = static_cast<AnnotShape*>(shape);
        if (!target)
            return false;
    } else if (objects_.activeIndex >= 0 && objects_.activeIndex < shapes.size() &&
               shapes[objects_.activeIndex]->IsAnnotation()) {
        target = static_cast<AnnotShape*>(shapes[objects_.activeIndex]);
    }
    // Reached only with annotObjNum 0 and no active annotation. That counts as success with
    // nothing changed and nobody told; false is kept for a number not found on the page.
    if (!target)
        return true;
    target->SetTriggerAction(int(actionObjNum), trigger);
    // One annotation is changed directly and not through ForAnnotations, so the flag, the views
    // and the document have to be seen to here. The document hears AnnotationsChanged without
    // FormValuesChanged, as an action leaves the field values alone.
    objects_.formsChanged = true;
    Note(AnnotationsChanged);
    if (document_)
        document_->NoteChange(DocumentModel::AnnotationsChanged, {Index()});
    return true;
}

void PageModel::RemoveAction(int trigger, int position) {
    QList<PDFShape*>& shapes = objects_.shapes;
    const int active = objects_.activeIndex;
    // The index is checked against both ends before use: -1 stands for no active shape, and the
    // cast below needs an annotation.
    if (active < 0 || active >= shapes.size() || !shapes[active]->IsAnnotation())
        return;
    static_cast<AnnotShape*>(shapes[active])->RemoveChainedAction(trigger, position);
    objects_.formsChanged = true;
    Note(AnnotationsChanged);
    if (document_)
        document_->NoteChange(DocumentModel::AnnotationsChanged, {Index()});
}

// ---- the page's annotation list -------------------------------------------------------------------

bool PageModel::EditAnnotationList(const std::function<bool(CPDF_Page*, CPDF_Document*)>& edit) {
    // A page inside a document model takes the engine document from it; a page made on its own
    // uses the one given to its constructor. Without a document or a page dictionary there is
    // nothing to edit.
    CPDF_Document* document = document_ ? document_->Document() : engineDocument_;
    if (!document || !dict_)
        return false;
    // Declared outside the branch so that a page made for this one edit lives until edit has
    // returned, then goes. It is not stored in enginePage_, so the model holds no engine page
    // afterwards that it did not hold before.
    std::unique_ptr<CPDF_Page> passing;
    CPDF_Page* page = enginePage_.get();
    if (!page) {
        // Made over the same page dictionary as a held page would be, so the edit reaches the
        // document although this page object is dropped.
        passing = std::make_unique<CPDF_Page>(document, dict_, false);
        page = passing.get();
    }
    // The edit reports whether it changed the page; on false no flag is raised and no view
    // rebuilds its shapes.
    if (!edit(page, document))
        return false;
    objects_.commentsChanged = true;
    Note(AnnotationListChanged);
    if (document_)
        document_->NoteChange(DocumentModel::AnnotationsChanged, {Index()});
    return true;
}

bool PageModel::ImportAnnotation(CPDF_Dictionary* annot) {
    // The result of ImportAnnotationToPage decides whether the change is announced. The source
    // dictionary is captured as a bare pointer, which is enough because the edit runs before this
    // call returns.
    return EditAnnotationList([annot](CPDF_Page* page, CPDF_Document* document) {
        return ImportAnnotationToPage(page, document, annot);
    });
}

bool PageModel::DeleteAnnotation(int objNum) {
    // The annotation is found by object number on the engine page, so this works without a
    // selection and on a page whose shapes were never built.
    return EditAnnotationList([objNum](CPDF_Page* page, CPDF_Document* document) {
        return RemoveAnnotationFromPage(page, document, objNum);
    });
}
