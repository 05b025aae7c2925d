// Filling the Object Inspector from the selected object: page objects, comments, links and form
// fields, the action tree and the layer combo. Everything here runs with the re-entrancy guard
// raised, so the controls it loads send nothing back to the document.
#include "panels/objectinspector.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QTreeWidget>

#include "app/fonts/fontpickers.h"
#include "app/util/uitext.h"
#include "app/widgets/qtcolorcombobox.h"
#include "app/widgets/valuespinbox.h"
#include "model/optionalcontent.h"
#include "engine/doc/cpdf_action.h"
#include "engine/page/cpdf_pageobject.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_objects.h"
#include "document/qpdfdocument.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "pageview/annottextinspectorbase.h"
#include "panels/fieldscripts.h"
#include "panels/inspectordialogs.h"
#include "panels/objectinspectorform.h"
#include "shapes/annotshape.h"
#include "shapes/pdfshapecontainer.h"
#include "shapes/pdfshapetext.h"

namespace {

// Field flag bits, 1 the lowest.
constexpr int Bit(int n) { return 1 << (n - 1); }

// The context is fixed and the text is known only at run time, so a subtype or kind name finds its
// label when the translations hold it under "MainWindow". Without a translation Qt returns the
// text unchanged, and the label then reads as the name itself.
QString MainWindowText(const QString& text)
{
    return QCoreApplication::translate("MainWindow", text.toUtf8().constData());
}

// Comment subtypes that have comment options.
bool HasCommentOptions(const QString& name)
{
    // The list is built on the first call and kept. The match is exact and case-sensitive; a name
    // outside the list makes ShowComment set the label, hide the Comment section and stop there.
    static const QStringList names = {"Text",    "Highlight", "Underline", "StrikeOut", "Squiggly", "Polygon",
                                      "Cloud",   "Square",    "Circle",    "PolyLine",  "Line",     "Ink",
                                      "Stamp",   "FileAttachment", "FreeText", "Redact", "FreeTextCallout"};
    return names.contains(name);
}

// The note icon of a sticky note or attachment: the shape's own choice when it made one, else
// the icon its Name entry names (no Name or "Note" is the text note); -1 for an unknown name.
int IconIndex(AnnotShape* annot)
{
    // Zero is a valid icon number, so a negative value is what stands for "no choice made" and
    // leads on to the dictionary.
    if (annot->GetIconIndex() >= 0)
        return annot->GetIconIndex();
    CPDF_Dictionary* dict = annot->GetAnnotDict();
    const QString name = dict ? dict->GetNameBy("Name").ToQString() : QString();
    // An annotation without a dictionary ends here too, because its name was left empty above.
    if (name.isEmpty() || name == QLatin1String("Note"))
        return 8;
    // The position found is used directly as the row of comboBox_comment_type, so the order of
    // GetIconName and the order of the combo's entries must agree. The -1 for an unknown name
    // leaves the combo with no entry selected.
    for (int i = 0; i < 19; ++i) {
        if (GetIconName(i) == name)
            return i;
    }
    return -1;
}

// Looks through the whole tree below root by object name, for widgets reached by name instead of
// through the form's members. The result is null when no widget of that name and type exists, so
// callers test it before use.
template <typename Widget>
Widget* Child(QWidget* root, const char* name)
{
    return root->findChild<Widget*>(QLatin1String(name));
}

// The scripts of the shown form field, written straight into its additional actions; every
// write marks the document modified.
class AnnotFieldScripts : public FieldScripts {
public:
    // Neither pointer is owned. ShowSelection destroys this object before it turns to the next
    // selection, so the annotation must stay alive until then.
    AnnotFieldScripts(AnnotShape* annot, QPDFDocument* document) : annot_(annot), document_(document) {}
    QString Script(int trigger) const override
    {
        // A field without additional actions, and one whose trigger has no action, both give an
        // empty string. A caller can't tell these cases from an action whose script is empty.
        CPDF_Dictionary* aa = annot_->GetAdditionalActions();
        const CPDF_Action action = aa ? CPDF_AAction(aa).GetAction(trigger) : CPDF_Action();
        return action.IsValid() ? action.GetJavaScript().ToQString() : QString();
    }
    void SetScript(int trigger, const QString& text) override
    {
        // The calculate script has its own setter on the annotation; the other triggers share one
        // that takes the trigger number.
        if (trigger == Calculate)
            annot_->SetCalculateScript(text);
        else
            annot_->SetTriggerScript(text, trigger);
        Modified();
    }
    void RemoveScript(int trigger) override
    {
        // Without additional actions there is nothing to remove and the document stays unmodified.
        // With them the document is marked modified even if this trigger had no entry.
        if (CPDF_Dictionary* aa = annot_->GetAdditionalActions()) {
            aa->RemoveAt(AnnotShape::TriggerKey(trigger).constData());
            Modified();
        }
    }

private:
    void Modified()
    {
        // The document may be null. The script still reaches the annotation in that case, but
        // nothing is marked.
        if (document_)
            document_->SetModified();
    }
    AnnotShape* annot_;
    QPDFDocument* document_;
};

} // namespace

// In the mask a set bit means hidden, so an empty mask shows the whole set. Hiding section 3 sets
// bit 3, the value 8, and showing it again clears that bit and leaves the others.
void ObjectInspector::SetSectionVisible(int index, bool visible)
{
    // Until the section tree is made, its items' states wait in the mask.
    if (!ui->mainTree) {
        if (index >= 0 && index < SectionCount)
            m_hiddenSections = visible ? m_hiddenSections & ~(1u << index) : m_hiddenSections | (1u << index);
        return;
    }
    // topLevelItem gives null for an index outside the tree, so such an index is ignored here as
    // it is in the mask branch.
    if (QTreeWidgetItem* item = ui->mainTree->topLevelItem(index))
        item->setHidden(!visible);
}

// Reads the state from the same place SetSectionVisible wrote it: the mask before the tree exists,
// the item afterwards. An index out of range counts as not visible in both cases.
bool ObjectInspector::IsSectionVisible(int index) const
{
    if (!ui->mainTree)
        return index >= 0 && index < SectionCount && !(m_hiddenSections & (1u << index));
    QTreeWidgetItem* item = ui->mainTree->topLevelItem(index);
    return item && !item->isHidden();
}

// The cast rests on the kind alone. ShowSelection sets m_current before it calls ShowAnnotation,
// so the methods on that path use the result without a null test; one that can run with another
// selection, such as listWidget_button_state, has to test it.
AnnotShape* ObjectInspector::CurrentAnnot() const
{
    return m_current && m_current->GetKind() == ShapeKindAnnotation ? static_cast<AnnotShape*>(m_current) : nullptr;
}

// Must be called while the panel may still hold the address. A new shape can be allocated where
// the old one was, and ShowSelection compares addresses to decide whether the object changed; with
// m_current cleared, the next object counts as new.
void ObjectInspector::ShapeDestroyed(PDFShape* shape)
{
    if (shape == m_previous)
        m_previous = nullptr;
    if (shape != m_current)
        return;
    // ShowSelection returns at once while the picker is active, so it could not clear the pointer;
    // that is why it is cleared directly in this case.
    if (m_linkPicker)
        m_current = nullptr;  // the picker keeps the panel as it is, without the shape
    else
        ShowSelection(nullptr, false, true);
}

void ObjectInspector::SetDocument(CPDF_Document* engineDocument, QPDFDocument* document)
{
    // ShowActions needs the engine document to resolve a destination and skips that entry when it
    // is null. Field scripts receive m_document when they are made, so a document set later
    // reaches the scripts of the next field shown.
    m_engineDocument = engineDocument;
    m_document = document;
}

void ObjectInspector::SetFontLists(const QList<sys_font_list_t>* fonts)
{
    // The lists are remembered even when the pickers exist already. Give them before the
    // document's fonts: this call forgets fonts that are still waiting from an earlier
    // SetDocumentFonts.
    m_given.fontLists = fonts;
    if (!ui->sectionsMade) {
        // The pickers are filled anew with the lists: the document's fonts given before are
        // dropped as they would be from a filled picker.
        m_given.documentFonts.clear();
        return;
    }
    FillFontComboBox(m_fontComboBox, fonts, false);
    FillFontComboBox(m_formFontFamily, fonts, true);
    InspectorDialogs::Current()->SetTextInspectorFonts(m_textInspector, fonts);
}

void ObjectInspector::SetDocumentFonts(const QList<DocumentFontInfo>& fonts)
{
    // Before the sections exist, the fonts of several calls add up in m_given. Afterwards the
    // entries go straight into the picker for page text; the form field's font picker receives
    // none of them.
    if (!ui->sectionsMade) {
        m_given.documentFonts += fonts;
        return;
    }
    for (const DocumentFontInfo& font : fonts) {
        sys_font_list_t entry;
        entry.family = font.name;
        entry.displayName = font.name;
        entry.bold = font.bold;
        entry.italic = font.italic;
        // ShowTextProperties passes the font number of the selected text to SelectFontItem, and
        // this number is what ties the entry to that font when names alone would be ambiguous.
        entry.objectNumber = font.objectNumber;
        AddFontItem(m_fontComboBox, entry);
    }
}

void ObjectInspector::SetDocumentPath(const QString& path)
{
    // Takes the directory part by text alone: "/a/b/c.pdf" gives "/a/b", and a bare file name
    // gives ".".
    m_documentFolder = QFileInfo(path).path();
}

void ObjectInspector::ShowSelection(PDFShape* object, bool several, bool geometryForAnnotations)
{
    // While a link target is being picked the panel must go on showing the link, so a selection
    // change is ignored completely and not even m_current moves.
    if (m_linkPicker)
        return;
    // The earlier value is kept and put back, rather than simply lowering the guard at the end, so
    // a call made from code that already raised it does not lower it too early. Every return below
    // this point has to restore it.
    const bool guard = m_guard;
    m_guard = true;
    // The scripts of a field shown before go with it: its shape may be gone after this call.
    m_field = nullptr;
    m_annotScripts.reset();
    // The rich text section keeps its state while the text inspector is attached to an
    // annotation's text. If the widget is missing or of another class the cast gives null and the
    // section is hidden.
    auto* richText = dynamic_cast<AnnotTextInspectorBase*>(m_textInspector);
    if (!richText || !richText->IsAttached())
        SetSectionVisible(RichText, false);
    ui->toolButton_Settings->setArrowType(Qt::DownArrow);
    if (!object) {
        // An empty selection switches to page 0 and leaves early, without having the sections
        // made. m_previous needs no reset, because the next object to be shown overwrites it.
        m_current = nullptr;
        ui->stackedWidget->setCurrentIndex(0);
        m_guard = guard;
        return;
    }
    // An object to show fills the sections (and the section page's title and tree, which the
    // rest of this function and ShowAnnotation use): they take their sheet first.
    PlaceSections();
    FinishStyling();
    // m_current still holds the object shown before, so this comparison has to come before the
    // assignment below.
    if (object != m_current)
        m_commentColor->SetCurrentColor(Qt::white);
    // With a single object the coordinates choice goes back to its first entry and is locked; with
    // several it keeps the entry chosen.
    if (several) {
        ui->comboBox_coordinates->setEnabled(true);
    } else {
        ui->comboBox_coordinates->setCurrentIndex(0);
        ui->comboBox_coordinates->setEnabled(false);
    }
    // Showing the same object again makes both pointers equal. The branches that test this then
    // refresh values but leave the visibility of their sections as it was.
    m_previous = m_current;
    m_current = object;
    // An earlier selection may have switched these off: a container disables the size controls,
    // and a locked form field disables the whole geometry, options and actions areas. The branches
    // below disable again what their object needs off.
    for (QWidget* w : {static_cast<QWidget*>(m_width), static_cast<QWidget*>(m_height),
                       static_cast<QWidget*>(ui->ch_aspect_ratio), ui->widget_geometry, ui->widget_options,
                       ui->widget_actions})
        w->setEnabled(true);
    m_textMode = false;

    const bool changed = m_current != m_previous;
    // Both ends are included, so the calls below depend on the order of the section constants. A
    // constant added inside a range is shown or hidden along with it.
    auto showRange = [this](int from, int to, bool visible) {
        for (int i = from; i <= to; ++i)
            SetSectionVisible(i, visible);
    };
    switch (object->GetKind()) {
    case ShapeKindText:
        m_textMode = true;
        ui->info_label->setText(tr("Text"));
        // A hidden Font section means that text was not on show just before, and then Geometry is
        // brought up. On a refresh of text Geometry keeps its state. The test must precede the
        // loop below, which makes Font visible.
        if (!IsSectionVisible(Font))
            SetSectionVisible(Geometry, true);
        for (int s : {Font, Matrix, ClippingPath})
            SetSectionVisible(s, true);
        SetSectionVisible(Style, false);
        showRange(General, SelectionChange, false);
        ShowGeometryAndMatrix();
        ShowTextProperties();
        ui->stackedWidget->setCurrentIndex(1);
        break;
    case ShapeKindImage:
        ui->info_label->setText(tr("Image"));
        // Selecting the same image again skips this block and just reloads the numbers.
        if (changed) {
            for (int s : {Geometry, Matrix, ClippingPath})
                SetSectionVisible(s, true);
            SetSectionVisible(Font, false);
            SetSectionVisible(Style, false);
            showRange(General, SelectionChange, false);
        }
        ShowGeometryAndMatrix();
        ui->stackedWidget->setCurrentIndex(1);
        break;
    case ShapeKindPath:
        ui->info_label->setText(tr("Path"));
        // Unlike the other sections of a path, Geometry is shown again on a refresh as well.
        SetSectionVisible(Geometry, true);
        if (changed) {
            for (int s : {Style, Matrix, ClippingPath})
                SetSectionVisible(s, true);
            SetSectionVisible(Font, false);
            showRange(General, SelectionChange, false);
        }
        ShowPathProperties();
        ShowGeometryAndMatrix();
        ui->stackedWidget->setCurrentIndex(1);
        break;
    case ShapeKindShading:
        ui->info_label->setText(tr("Shading"));
        SetSectionVisible(Geometry, true);
        if (changed) {
            SetSectionVisible(Matrix, true);
            for (int s : {Font, Style, ClippingPath})
                SetSectionVisible(s, false);
            showRange(General, SelectionChange, false);
        }
        ShowGeometryAndMatrix();
        ui->stackedWidget->setCurrentIndex(1);
        break;
    case ShapeKindContainer: {
        auto* container = static_cast<PDFShape_Container*>(object);
        // The decoration kind exists on form objects alone. A container with no page object, or
        // with one of another type, takes kind 0 and so the plain container label.
        CPDF_PageObject* page = object->GetPageObject();
        auto* form = page && page->IsForm() ? static_cast<CPDF_FormObject*>(page) : nullptr;
        switch (form ? form->GetDecorationKind() : 0) {
        case 1: ui->info_label->setText(UiText::HeaderAndFooter()); break;
        case 2: ui->info_label->setText(UiText::Watermark()); break;
        case 3: ui->info_label->setText(UiText::Background()); break;
        case 6: ui->info_label->setText(UiText::BatesNumber()); break;
        case 5:
            // Formatted text that is being edited is handed to ShowRtfGroup as a whole. This exit
            // skips the geometry and the layer combo, and restores the guard itself.
            if (container->IsEditing()) {
                ShowRtfGroup();
                m_guard = guard;
                return;
            }
            ui->info_label->setText(UiText::FormattedText());
            break;
        default: ui->info_label->setText(UiText::Container()); break;
        }
        SetSectionVisible(Geometry, true);
        showRange(Font, SelectionChange, false);
        // A container's position can be edited here but its size and aspect ratio cannot. The next
        // selection enables these controls again.
        for (QWidget* w : {static_cast<QWidget*>(m_width), static_cast<QWidget*>(m_height),
                           static_cast<QWidget*>(ui->ch_aspect_ratio)})
            w->setEnabled(false);
        ShowGeometryAndMatrix();
        ui->stackedWidget->setCurrentIndex(1);
        break;
    }
    case ShapeKindAnnotation:
        ui->stackedWidget->setCurrentIndex(1);
        // The caller decides whether an annotation shows its geometry. The page-object sections
        // are hidden here, and ShowAnnotation settles the sections that belong to comments, links
        // and fields.
        SetSectionVisible(Geometry, geometryForAnnotations);
        showRange(Font, ClippingPath, false);
        SetSectionVisible(SelectionChange, false);
        ShowAnnotation();
        break;
    default:
        break;
    }
    // Runs after the branches so that it covers page objects and annotations alike; it reads
    // m_current, which is set by now.
    SelectShapeLayer();
    m_guard = guard;
}

void ObjectInspector::LoadGeometry()
{
    const QRectF r = m_current->GetRectF();
    m_left->SetValue(r.left());
    m_top->SetValue(r.top());
    m_width->SetValue(r.width());
    m_height->SetValue(r.height());
    // The values just loaded are in the shape's own coordinates, recorded as unit 0. This has to
    // happen before the unit handler is run by hand for the chosen entry, or the handler would
    // start from the unit left by the previous object.
    m_currentUnit = 0;
    comboBox_grid_units(ui->comboBox_grid_units->currentIndex());
}

void ObjectInspector::ShowGeometryAndMatrix()
{
    // ShowAnnotation hides the rotation controls, so a page object selected after an annotation
    // has to bring them back.
    ui->widget_rotate->show();
    LoadGeometry();
    const CFX_Matrix m = m_current->GetMatrix();
    m_mA->SetValue(m.a);
    m_mB->SetValue(m.b);
    m_mC->SetValue(m.c);
    m_mD->SetValue(m.d);
    m_mE->SetValue(m.e);
    m_mF->SetValue(m.f);
    // The button works on an existing clip path, so it is off for an object that has none.
    ui->clippingButton->setEnabled(m_current->HasClipPath());
}

void ObjectInspector::EnableTextModeControls(int index)
{
    // Rows are the text modes fill, stroke, both and neither; columns are fill colour, opacity,
    // stroke colour and line width. Mode 0 turns off stroke colour and line width, mode 1 turns
    // off just the fill colour, and mode 3 turns off all four.
    static const bool table[4][4] = {
        {true, true, false, false}, {false, true, true, true}, {true, true, true, true}, {false, false, false, false}};
    // An index outside the table, such as the -1 of a combo without a selection, leaves the
    // controls as they are.
    if (index < 0 || index > 3)
        return;
    m_textFillColor->setEnabled(table[index][0]);
    m_textOpacity->setEnabled(table[index][1]);
    m_textStrokeColor->setEnabled(table[index][2]);
    m_textLineWidth->setEnabled(table[index][3]);
}

void ObjectInspector::EnablePathModeControls(int index)
{
    // Rows are fill, stroke and both; columns are fill colour, fill opacity, stroke colour, line
    // width and stroke opacity. Paths have separate opacities for fill and stroke, and there is no
    // row for neither.
    static const bool table[3][5] = {{true, true, false, false, false},
                                     {false, false, true, true, true},
                                     {true, true, true, true, true}};
    if (index < 0 || index > 2)
        return;
    m_pathFillColor->setEnabled(table[index][0]);
    m_pathFillOpacity->setEnabled(table[index][1]);
    m_pathStrokeColor->setEnabled(table[index][2]);
    m_pathLineWidth->setEnabled(table[index][3]);
    m_pathStrokeOpacity->setEnabled(table[index][4]);
}

void ObjectInspector::ShowTextProperties()
{
    auto* text = static_cast<PdfShapeText*>(m_current);
    CPDF_PageObject* object = m_current->GetPageObject();
    // Font size and spacings come from the page object's text state, and read 0 when there is no
    // page object or no state.
    m_sbFontSize->SetValue(object ? object->m_TextState.GetFontSize() : 0);
    ui->toolButton_fontSize_up->setEnabled(text->IsEdited());
    ui->toolButton_fontSize_down->setEnabled(text->IsEdited());
    // The font's object number is tried first, as two fonts may share a name. Text without a
    // positive number, or with a number the picker does not hold, is matched by font name.
    const int fontNum = int(text->GetFontObjNum());
    if (fontNum <= 0 || !SelectFontItem(m_fontComboBox, fontNum))
        SelectComboItemByText(m_fontComboBox, text->GetPdfFontName());

    bool fill = false, stroke = false;
    m_current->GetFillStroke(fill, stroke);
    // Gives 2 for fill and stroke, 1 for stroke alone, 0 for fill alone and 3 for neither. The
    // same number serves as combo row and as table row in EnableTextModeControls.
    const int mode = fill && stroke ? 2 : stroke ? 1 : fill ? 0 : 3;
    ui->comboTextMode->setCurrentIndex(mode);
    EnableTextModeControls(mode);
    m_textFillColor->SetCurrentColor(m_current->GetFillColor());
    // Filled text gets a line width of 1 as a start value. The stroke test further down must come
    // later, so that text with both fill and stroke ends with its real width.
    if (fill)
        m_textLineWidth->SetValue(1);
    m_textStrokeColor->SetCurrentColor(m_current->GetStrokeColor());
    if (stroke)
        m_textLineWidth->SetValue(m_current->GetLineWidth());
    // Page objects hold opacity as 0 to 255 while the control shows percent: 255 becomes 100, and
    // 51 becomes 20.
    m_textOpacity->SetValueRounded(m_current->GetOpacity(false) / 255.0 * 100.0);
    const CPDF_TextStateData* state = object ? object->m_TextState.GetObject() : nullptr;
    m_spacing1->SetValue(state ? state->m_CharSpace : 0);
    m_spacing2->SetValue(state ? state->m_WordSpace : 0);
}

void ObjectInspector::ShowPathProperties()
{
    // Two points enclose no area, so the choice between fill and stroke is offered from the third
    // point on.
    ui->comboPathMode->setEnabled(m_current->GetPointCount() > 2);
    bool fill = false, stroke = false;
    m_current->GetFillStroke(fill, stroke);
    // A path with neither fill nor stroke falls to 0 here, where text has a mode of its own for
    // that case.
    const int mode = fill && stroke ? 2 : stroke ? 1 : 0;
    ui->comboPathMode->setCurrentIndex(mode);
    EnablePathModeControls(mode);
    if (fill) {
        m_pathFillColor->SetCurrentColor(m_current->GetFillColor());
        m_pathLineWidth->SetValue(1);
    } else {
        // A path without a fill shows black instead of keeping the colour of the path shown
        // before; the stroke colour below follows the same rule.
        m_pathFillColor->SetCurrentColor(Qt::black);
    }
    if (stroke) {
        m_pathStrokeColor->SetCurrentColor(m_current->GetStrokeColor());
        m_pathLineWidth->SetValue(m_current->GetLineWidth());
    } else {
        m_pathStrokeColor->SetCurrentColor(Qt::black);
    }
    // The argument picks the opacity: false for the fill, true for the stroke.
    m_pathFillOpacity->SetValueRounded(m_current->GetOpacity(false) / 255.0 * 100.0);
    m_pathStrokeOpacity->SetValueRounded(m_current->GetOpacity(true) / 255.0 * 100.0);
}

void ObjectInspector::SelectShapeLayer()
{
    if (!m_current || !ui->sectionsMade)
        return;
    QComboBox* combo = ui->comboBox_layers;
    // Selecting an entry here must not look like a choice of the user. The former blocking state
    // is put back by finish(), which every return from here on has to call.
    const bool blocked = combo->blockSignals(true);
    auto currentData = [combo] { return combo->currentData().toInt(); };
    auto finish = [combo, blocked] { combo->blockSignals(blocked); };
    int n = int(m_current->GetLayerObjNum());
    // A membership dictionary is read in full, and an entry without data ("OCMD") is no layer.
    const bool entryIsLayer = combo->currentIndex() == 0 || combo->currentData().isValid();
    // The combo already stands on the right layer, so nothing moves. A shape of layer kind 2 never
    // takes this shortcut, because its own number alone does not say which group it belongs to.
    if (m_current->GetLayerKind() != 2 && entryIsLayer && n == currentData()) {
        finish();
        return;
    }
    if (m_current->GetLayerKind() == 2) {
        const OptionalContentMembership membership(m_current->GetOCDict());
        const QList<int> groups = membership.GetGroups();
        // A membership of exactly one group with no policy means the same as that group, and is
        // shown as such: with the single group 12, n becomes 12 and the search below looks for the
        // entry carrying 12.
        if (groups.size() == 1 && membership.IsPolicyUnset()) {
            n = groups.first();
            if (n == currentData()) {
                finish();
                return;
            }
        } else if (!groups.isEmpty() || !membership.IsPolicyUnset()) {
            // Several groups, or a policy that is set, can't be expressed by one layer entry. They
            // share the "OCMD" entry, which is added on first need and reused after that, so
            // repeated selections do not add duplicates.
            int index = combo->findText(QStringLiteral("OCMD"), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index < 0) {
                combo->addItem(QStringLiteral("OCMD"));
                index = combo->count() - 1;
            }
            combo->setCurrentIndex(index);
            finish();
            return;
        } else {
            combo->setCurrentIndex(0);
        }
    }
    // The first entry whose data equals n wins. When none matches, row 0 is selected, so a shape
    // whose layer is not in the list still leaves the combo with a defined entry.
    int found = 0;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toInt() == n) {
            found = i;
            break;
        }
    }
    combo->setCurrentIndex(found);
    finish();
}

// ---- annotations ----

void ObjectInspector::ShowAnnotation()
{
    AnnotShape* annot = CurrentAnnot();
    // The rotation controls belong to page objects; ShowGeometryAndMatrix brings them back.
    ui->widget_rotate->hide();
    LoadGeometry();
    if (!annot->IsMarkup()) {
        SetSectionVisible(Comment, false);
        ui->info_label->setText(annot->GetKindName().isEmpty() ? QString() : MainWindowText(annot->GetKindName()));
        // An annotation that is neither markup nor a link is treated as a form field.
        if (annot->GetAnnotType() == AnnotLink)
            ShowLink();
        else
            ShowFormField();
        // Has to follow ShowFormField, which creates the script object that ShowActions passes on
        // for text fields and combo boxes.
        ShowActions();
        return;
    }
    ShowComment(annot);
}

void ObjectInspector::ShowComment(AnnotShape* annot)
{
    const QString name = annot->GetSubtypeName();
    if (name == QLatin1String("Text"))
        ui->info_label->setText(UiText::StickyNote());
    else if (name == QLatin1String("FreeText"))
        ui->info_label->setText(UiText::Typewriter());
    else if (name == QLatin1String("FreeTextCallout"))
        ui->info_label->setText(UiText::Callout());
    else
        ui->info_label->setText(MainWindowText(name));
    // Hides the form field and link sections a previous annotation may have left open. The loop
    // relies on General to Format being consecutive constants, with Comment outside them.
    for (int s = General; s <= Format; ++s)
        SetSectionVisible(s, false);
    if (!HasCommentOptions(name)) {
        SetSectionVisible(Comment, false);
        return;
    }
    // When the same comment is refreshed, the section keeps the visibility it had.
    if (m_current != m_previous)
        SetSectionVisible(Comment, true);

    const bool freeText = name == QLatin1String("FreeText") || name == QLatin1String("FreeTextCallout");
    if (freeText) {
        // Free text takes its colour from the default appearance, other comments from the
        // annotation's colour.
        m_commentColor->SetCurrentColor(annot->GetDAColor());
    } else {
        // An entry whose text starts with '#', such as "#1a2b3c", is a custom colour. The selected
        // one is removed before the next colour is set, so that custom entries do not pile up from
        // one comment to the next.
        if (m_commentColor->currentIndex() >= 0 && m_commentColor->currentText().startsWith(QLatin1Char('#')))
            m_commentColor->removeItem(m_commentColor->currentIndex());
        m_commentColor->SetCurrentColor(annot->GetColor());
    }
    // Annotations give opacity as a fraction, so 0.5 becomes 50; page objects use 0 to 255
    // instead.
    m_commentOpacity->SetValueRounded(annot->GetOpacity() * 100.0);
    ui->textEdit_text->setPlainText(annot->GetContents());
    ui->lineEdit_Subject->setText(annot->GetSubject());
    ui->lineEdit_Author->setText(annot->GetFullName());
    // Clears the icon left by the previous comment. Opacity is shown again just below for a
    // similar reason: a stamp hides it.
    ui->comboBox_comment_type->setCurrentIndex(-1);
    m_commentOpacity->show();
    ui->label_comment_opacity->show();
    ui->textEdit_text->setEnabled(!freeText);
    const bool hasIcon = name == QLatin1String("Text") || name == QLatin1String("FileAttachment");
    ui->label_comment_type->setVisible(hasIcon);
    ui->comboBox_comment_type->setVisible(hasIcon);
    if (hasIcon)
        ui->comboBox_comment_type->setCurrentIndex(IconIndex(annot));
    static const QStringList noWidth = {"Text", "Highlight", "Stamp", "Redact"};
    // These subtypes have no line width to edit. The other branch shows the control again and then
    // loads it, which undoes the hiding done for an earlier comment.
    if (noWidth.contains(name)) {
        m_commentWidth->hide();
        ui->label_comment_linewidth->hide();
        if (name == QLatin1String("Stamp")) {
            m_commentOpacity->hide();
            ui->label_comment_opacity->hide();
        }
    } else {
        m_commentWidth->show();
        ui->label_comment_linewidth->show();
        m_commentWidth->SetValue(annot->GetBorderWidth());
    }
    if (QWidget* colour = Child<QWidget>(this, "groupBox_color"))
        colour->setVisible(!freeText);
    ui->checkBox_Locked_comment->setChecked(annot->IsLocked());
    // Review states count from 1 and rows from 0: state 1 selects the first row, and state 0 gives
    // -1, which selects none.
    ui->comboBox_comment_status->setCurrentIndex(annot->UpdateReviewState() - 1);
}

void ObjectInspector::ShowLink()
{
    AnnotShape* annot = CurrentAnnot();
    SetSectionVisible(General, false);
    SetSectionVisible(Appearance, false);
    SetSectionVisible(Format, false);
    SetSectionVisible(Options, true);
    SetSectionVisible(Actions, true);
    // Links use their own page of the option stack, and the options area is given a height to fit
    // that page.
    ui->stackedWidget_form->setCurrentIndex(4);
    ui->widget_options->setFixedHeight(m_extraHeight + 170);
    m_linkColor->SetCurrentColor(annot->GetColor());
    ui->spinBox_link->setValue(annot->ReadBorderWidth(1));
    const int style = annot->GetBorderStyle();
    // Style 4 sits in row 2 of the link's combo, while the other styles use their own number as
    // the row: 1 stays 1 and 4 becomes 2.
    ui->comboBox_link_linestyle->setCurrentIndex(style == 4 ? 2 : style);
    ui->comboBox_link_highlight->setCurrentIndex(annot->GetHighlightMode());
    // A link is edited without a choice of trigger, so the combo is put on its first entry and
    // hidden with its label. ShowFormField shows both again.
    if (QWidget* label = Child<QWidget>(this, "label_trigger"))
        label->hide();
    ui->comboBox_trigger->setCurrentIndex(0);
    ui->comboBox_trigger->hide();
}

void ObjectInspector::ShowGeneralEntries(AnnotShape* annot)
{
    // Shared by ordinary fields and barcodes. ShowFormField reads checkBox_Locked back after this
    // call to decide what may be edited.
    ui->lineEdit_name->setText(annot->GetFullName());
    ui->lineEdit_tooltip->setText(annot->GetToolTip());
    const bool displayed = annot->IsDisplayed();
    const bool printable = annot->IsPrintable();
    // Displayed and printable give row 0, neither gives 1, displayed but not printable gives 2,
    // and printable but not displayed gives 3.
    ui->comboBox_visible->setCurrentIndex(displayed && printable ? 0 : !displayed && !printable ? 1 : displayed ? 2 : 3);
    ui->checkBox_Locked->setChecked(annot->IsLocked());
    ui->ch_readonly->setChecked(annot->IsReadOnly());
    ui->ch_required->setChecked(annot->IsRequired());
    // The rotation comes in degrees and the rows are quarter turns, so 270 selects row 3.
    ui->comboBox_orientation->setCurrentIndex(annot->GetWidgetRotation() / 90);
}

void ObjectInspector::ShowFormField()
{
    AnnotShape* annot = CurrentAnnot();
    // Buttons and list boxes turn this off further down. It is reset ahead of the barcode return
    // so that no field type inherits the disabled state.
    ui->ch_required->setEnabled(true);
    if (annot->GetAnnotType() == AnnotBarcode) {
        ShowBarcodeField(annot);
        return;
    }
    // ShowBarcodeField disables this group, so any other field has to enable it again. The pointer
    // is kept for the lock step at the end and may be null.
    QWidget* general = Child<QWidget>(this, "groupBox_6");
    if (general)
        general->setEnabled(true);
    if (QWidget* label = Child<QWidget>(this, "label_trigger"))
        label->show();
    ui->comboBox_trigger->show();
    // These four are the starting set; the branches of the switch take away what their type lacks,
    // so the loop must run before it.
    for (int s : {General, Appearance, Options, Actions})
        SetSectionVisible(s, true);
    ShowGeneralEntries(annot);
    // Created anew for the field being shown, after ShowSelection dropped the former one. m_field
    // is a plain pointer to the same object, and m_annotScripts stays the owner.
    m_annotScripts = std::make_unique<AnnotFieldScripts>(annot, m_document);
    m_field = m_annotScripts.get();
    ui->comboBoxBorderStyle->setCurrentIndex(annot->GetBorderStyle());
    // Row 0 stands for width 1, so width 3 selects row 2 and width 0 gives -1, no selection.
    ui->comboBoxBorderWidth->setCurrentIndex(annot->ReadBorderWidth(1) - 1);
    m_formFillColor->SetCurrentColor(annot->GetBackgroundColor());
    m_formBorderColor->SetCurrentColor(annot->GetBorderColor());
    const int type = annot->GetAnnotType();
    // Check boxes and radio buttons have no font family to choose. A signature keeps the family
    // picker but, like those two, has its size control disabled below.
    m_formFontFamily->setEnabled(type != AnnotCheckBox && type != AnnotRadioButton);
    if (type == AnnotCheckBox || type == AnnotRadioButton || type == AnnotSignature) {
        m_formFontSize->setEnabled(false);
        m_formFontSize->SetValue(0);
    } else {
        m_formFontSize->setEnabled(true);
    }
    SelectComboItemByText(m_formFontFamily, annot->GetFontName());
    m_formFontColor->SetCurrentColor(annot->GetTextColor());
    m_formFontSize->SetValue(annot->GetFontSize());

    switch (type) {
    case AnnotButton: {
        ui->comboBox_button_layout->setCurrentIndex(annot->GetTextPosition());
        const int layout = ui->comboBox_button_layout->currentIndex();
        // Layout 0 is caption without icon and layout 1 is icon without caption; any other layout
        // uses both. The icon buttons and the caption edit follow from that.
        const bool icons = layout != 0;
        const bool label = layout != 1;
        ui->pushButton_select_icon->setEnabled(icons);
        ui->pushButton_clear_icon->setEnabled(icons);
        ui->pushButton_icon_advanced->setEnabled(icons);
        ui->lineEdit_label->setEnabled(label);
        SetSectionVisible(Format, false);
        ui->stackedWidget_form->setCurrentIndex(0);
        ui->widget_options->setFixedHeight(m_extraHeight + 320);
        const int behaviour = annot->GetButtonHighlightMode();
        ui->comboBox_button_behavior->setCurrentIndex(behaviour);
        QListWidget* states = ui->listWidget_button_state;
        // Row 0, the normal state, stays visible. The further states are offered with behaviour 1
        // alone, since the other behaviours don't use separate captions and icons.
        for (int row = 1; row < states->count(); ++row)
            states->item(row)->setHidden(behaviour != 1);
        ui->ch_required->setEnabled(false);
        states->setCurrentRow(0);
        // Called directly because setCurrentRow sends no signal when row 0 is current already, and
        // the caption and icon of the previous button would stay.
        listWidget_button_state();
        break;
    }
    case AnnotComboBox:
    case AnnotListBox:
        ui->stackedWidget_form->setCurrentIndex(1);
        ui->widget_options->setFixedHeight(2 * m_extraHeight + 320);
        // Both choice types share one option page. The list box trades the Format section for the
        // SelectionChange section and the text edit box for the multiple selection box; the combo
        // box does the reverse.
        if (type == AnnotListBox) {
            SetSectionVisible(Format, false);
            ui->checkBox_ComBox_textEdit->hide();
            ui->checkBox_listbox_mselect->show();
            ui->ch_required->setEnabled(false);
            SetSectionVisible(SelectionChange, true);
            ui->widget_selection_change->setFixedHeight(m_extraHeight + 200);
            CPDF_Dictionary* aa = annot->GetAdditionalActions();
            // A list box keeps its selection script under the keystroke trigger. Whether that
            // action is valid decides between "script" and "do nothing", and enables or disables
            // the script controls to match.
            const CPDF_Action keystroke = aa ? CPDF_AAction(aa).GetAction(CPDF_AAction::KeyStroke) : CPDF_Action();
            const bool script = keystroke.IsValid();
            ui->textEdit_selection_script->setPlainText(script ? keystroke.GetJavaScript().ToQString() : QString());
            if (script)
                ui->radioButton_script->setChecked(true);
            else
                ui->rb_do_nothing->setChecked(true);
            ui->textEdit_selection_script->setEnabled(script);
            ui->pushButton_selection_script->setEnabled(script);
        } else {
            SetSectionVisible(Format, true);
            ui->checkBox_listbox_mselect->hide();
            ui->checkBox_ComBox_textEdit->show();
        }
        ShowChoiceItems();
        break;
    case AnnotTextField:
        SetSectionVisible(Format, true);
        ui->widget_options->setFixedHeight(m_extraHeight + 320);
        ui->stackedWidget_form->setCurrentIndex(2);
        ShowTextField();
        break;
    case AnnotCheckBox:
    case AnnotRadioButton:
        // Unison checking concerns groups of radio buttons, so its row is hidden for check boxes,
        // whose options area is 50 lower.
        if (type == AnnotCheckBox) {
            ui->widget_options->setFixedHeight(m_extraHeight + 170);
            ui->widget_ch_unison->hide();
        } else {
            ui->widget_options->setFixedHeight(m_extraHeight + 220);
            ui->widget_ch_unison->show();
            ui->checkBox_Check_Un->setChecked(annot->IsCheckedInUnison());
        }
        ui->stackedWidget_form->setCurrentIndex(3);
        ui->comboBox_Check_style->setCurrentIndex(annot->GetCheckStyle());
        ui->lineEdit_checkbox_export->setText(annot->GetExportValue());
        ui->checkBox_Check_Def->setChecked(annot->IsDefaultChecked());
        SetSectionVisible(Format, false);
        break;
    case AnnotSignature:
        SetSectionVisible(Format, false);
        ui->stackedWidget_form->setCurrentIndex(5);
        ui->widget_options->setFixedHeight(150);
        // Takes back two of the sections that the loop before the switch made visible.
        SetSectionVisible(Appearance, false);
        SetSectionVisible(Actions, false);
        break;
    default:
        break;
    }
    // Comes last, since the lock overrides everything enabled above. Disabling a parent widget in
    // Qt disables its children without changing their own state, so they return to the state set
    // above once the parent is enabled.
    const bool unlocked = !ui->checkBox_Locked->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->lineEdit_name), static_cast<QWidget*>(ui->lineEdit_tooltip), general,
                       ui->widget_geometry, ui->widget_Appearance, ui->widget_options, ui->widget_actions,
                       ui->widget_format}) {
        if (w)
            w->setEnabled(unlocked);
    }
}

void ObjectInspector::ShowBarcodeField(AnnotShape* annot)
{
    for (const char* name : {"label_XY_Ratio", "label_X_Dimension"}) {
        if (QWidget* w = Child<QWidget>(this, name))
            w->hide();
    }
    ui->comboBox_XY_Ratio->hide();
    ui->comboBox_X_Dimension->hide();
    // Barcode settings are displayed but not edited, hence the whole page is disabled while its
    // controls are filled.
    if (QWidget* page = Child<QWidget>(this, "page_barcode"))
        page->setEnabled(false);
    const QString symbology = annot->GetBarcodeSymbology();
    const int level = annot->GetBarcodeErrorCorrection();
    ui->comboBox_ECC_Level->clear();
    // The number of error correction entries depends on the symbology: four for QRCode (0 to 3),
    // none for DataMatrix, whose combo is hidden, and nine for the rest (0 to 8).
    int levels = 0;
    if (symbology == QLatin1String("QRCode")) {
        ui->comboBox_Symbology->setCurrentIndex(1);
        levels = 4;
    } else if (symbology == QLatin1String("DataMatrix")) {
        ui->comboBox_ECC_Level->hide();
        ui->comboBox_Symbology->setCurrentIndex(2);
    } else {
        ui->comboBox_Symbology->setCurrentIndex(0);
        levels = 9;
    }
    if (levels > 0) {
        for (int i = 0; i < levels; ++i)
            ui->comboBox_ECC_Level->addItem(QString::number(i));
        // A level outside the list, for example 5 with QRCode, is not found, and the combo stays
        // on the first entry that adding the items selected.
        const int index = ui->comboBox_ECC_Level->findText(QString::number(level));
        if (index >= 0)
            ui->comboBox_ECC_Level->setCurrentIndex(index);
        ui->comboBox_ECC_Level->show();
    }
    SetSectionVisible(General, true);
    SetSectionVisible(Appearance, false);
    ui->stackedWidget_form->setCurrentIndex(6);
    SetSectionVisible(Options, true);
    SetSectionVisible(Actions, true);
    SetSectionVisible(Format, false);
    // The general entries are filled first and the group is then disabled, so a barcode's name and
    // flags can be read but not changed.
    ShowGeneralEntries(annot);
    if (QWidget* general = Child<QWidget>(this, "groupBox_6"))
        general->setEnabled(false);
}

void ObjectInspector::ShowChoiceItems()
{
    AnnotShape* annot = CurrentAnnot();
    ui->listWidget_listbox->clear();
    ui->listWidget_listbox->addItems(annot->GetOptionLabels());
    // Labels in the list widget and export values in m_exportValues belong together by row. Code
    // that moves, adds or removes an option has to change both.
    m_exportValues = annot->GetOptionValues();
    const int row = annot->GetSelectedIndex(0);
    ui->listWidget_listbox->setCurrentRow(row);
    // Without a selected option the item edits start empty: the texts of another field shown
    // before are not offered as this field's item.
    ui->lineEdit_listbox_export->setText(row >= 0 ? m_exportValues.value(row) : QString());
    QListWidgetItem* item = row >= 0 ? ui->listWidget_listbox->item(row) : nullptr;
    ui->lineEdit_listbox->setText(item ? item->text() : QString());
    // All four flags are loaded for list boxes and combo boxes alike; ShowFormField has already
    // hidden the box that does not apply. Bit counts from 1, so Bit(19) is 1 shifted by 18, or
    // 262144.
    const int flags = annot->GetFieldFlags();
    ui->checkBox_listbox_mselect->setChecked(flags & Bit(22));
    ui->checkBox_ComBox_textEdit->setChecked(flags & Bit(19));
    ui->checkBox_listbox_sort->setChecked(flags & Bit(20));
    ui->checkBox_listbox_commit->setChecked(flags & Bit(27));
}

void ObjectInspector::ShowTextField()
{
    AnnotShape* annot = CurrentAnnot();
    ui->comboBox_textfiled_aligment->setCurrentIndex(annot->GetAlignment());
    const int flags = annot->GetFieldFlags();
    const int max = annot->GetMaxLen();
    // The length limit has three exclusive states: comb, which uses the limit as its number of
    // cells, no limit, and a plain limit. The comb flag is tested first, so a comb field with a
    // limit of 8 fills the comb control and not the plain one.
    if (flags & Bit(25)) {
        ui->spinBox_maxchar_comb->setValue(max);
        ui->spinBox_maxchar_comb->setEnabled(true);
        ui->checkBox_comb_char->setEnabled(true);
        ui->checkBox_comb_char->setChecked(true);
        ui->checkBox_maxchar->setEnabled(false);
        ui->checkBox_maxchar->setChecked(false);
        ui->spinBox_maxchar->setEnabled(false);
    } else if (max <= 0) {
        ui->spinBox_maxchar_comb->setEnabled(false);
        ui->checkBox_comb_char->setEnabled(true);
        ui->checkBox_comb_char->setChecked(false);
        ui->spinBox_maxchar->setEnabled(false);
        ui->checkBox_maxchar->setChecked(false);
    } else {
        ui->spinBox_maxchar->setValue(max);
        ui->spinBox_maxchar->setEnabled(true);
        ui->checkBox_maxchar->setChecked(true);
        ui->checkBox_maxchar->setEnabled(true);
        ui->checkBox_comb_char->setEnabled(false);
        ui->checkBox_comb_char->setChecked(false);
        ui->spinBox_maxchar_comb->setEnabled(false);
    }
    ui->checkBox_Password->setChecked(flags & Bit(14));
    ui->checkBox_MultipleLineText->setChecked(flags & Bit(13));
    // These two flags forbid something while the boxes allow it, so the values are inverted: with
    // no flags set, both boxes are ticked.
    ui->checkBox_ScrollLongText->setChecked(!(flags & Bit(24)));
    ui->checkBox_spelling->setChecked(!(flags & Bit(23)));
    ui->checkBox_AllowRichText->setChecked(flags & Bit(26));
    // Must follow the loading of the check boxes, because it derives from their ticks which
    // controls may be used together.
    UpdateTextFieldOptions();
    ui->plainTextEdit_textfield->setPlainText(annot->GetFieldValue());
    ui->plainTextEdit_textfield_def->setPlainText(annot->GetDefaultValue());
}

void ObjectInspector::UpdateTextFieldOptions()
{
    // The limit proposed when one is ticked without a number: the length of the text, but at least
    // 10. A text of 4 characters proposes 10 and one of 25 proposes 25.
    const int textLength = qMax(10, ui->plainTextEdit_textfield->toPlainText().size());
    ui->spinBox_maxchar->setEnabled(false);
    ui->spinBox_maxchar_comb->setEnabled(false);
    const QList<QCheckBox*> options = {ui->checkBox_comb_char,        ui->checkBox_maxchar, ui->checkBox_spelling,
                                       ui->checkBox_ScrollLongText,  ui->checkBox_Password,
                                       ui->checkBox_MultipleLineText, ui->checkBox_AllowRichText};
    // Every box starts enabled and the rules below can only disable, so the blocks after the comb
    // case do not undo one another.
    for (QCheckBox* box : options)
        box->setEnabled(true);
    // Comb excludes all other options. mid(1) skips the comb box itself, which therefore has to
    // stay first in the list, or the user could not untick it.
    if (ui->checkBox_comb_char->isChecked()) {
        ui->spinBox_maxchar_comb->setEnabled(true);
        for (QCheckBox* box : options.mid(1))
            box->setEnabled(false);
        if (ui->spinBox_maxchar_comb->value() == 0)
            ui->spinBox_maxchar_comb->setValue(textLength);
        return;
    }
    // Zero marks "no number chosen", so that ticking comb later proposes a fresh limit; the plain
    // limit is handled the same way below.
    ui->spinBox_maxchar_comb->setValue(0);
    // Multiple lines and rich text each rule out password and comb.
    if (ui->checkBox_MultipleLineText->isChecked() || ui->checkBox_AllowRichText->isChecked()) {
        ui->checkBox_Password->setEnabled(false);
        ui->checkBox_comb_char->setEnabled(false);
    }
    if (ui->checkBox_ScrollLongText->isChecked())
        ui->checkBox_comb_char->setEnabled(false);
    // A plain limit and comb exclude each other. The number can be edited only while its box is
    // ticked.
    if (ui->checkBox_maxchar->isChecked()) {
        ui->checkBox_comb_char->setEnabled(false);
        ui->spinBox_maxchar->setEnabled(true);
        if (ui->spinBox_maxchar->value() == 0)
            ui->spinBox_maxchar->setValue(textLength);
    } else {
        ui->spinBox_maxchar->setValue(0);
    }
    // A password field allows neither comb, spelling, multiple lines nor rich text; scrolling and
    // the plain limit stay available.
    if (ui->checkBox_Password->isChecked()) {
        for (QCheckBox* box : {ui->checkBox_comb_char, ui->checkBox_spelling, ui->checkBox_MultipleLineText,
                               ui->checkBox_AllowRichText})
            box->setEnabled(false);
    }
    if (ui->checkBox_spelling->isChecked()) {
        ui->checkBox_Password->setEnabled(false);
        ui->checkBox_comb_char->setEnabled(false);
    }
}

void ObjectInspector::listWidget_button_state()
{
    AnnotShape* annot = CurrentAnnot();
    // RefreshButtonStates can arrive here when no annotation is selected.
    if (!annot)
        return;
    QString caption;
    QImage icon;
    // The rows are normal, pressed and rollover. With no current row the method leaves the caption
    // and icon as they are.
    switch (ui->listWidget_button_state->currentRow()) {
    case 0: caption = annot->GetButtonCaption(); icon = annot->GetButtonIcon(); break;
    case 1: caption = annot->GetButtonCaptionDown(); icon = annot->GetButtonIconDown(); break;
    case 2: caption = annot->GetButtonCaptionRoll(); icon = annot->GetButtonIconRoll(); break;
    default: return;
    }
    ui->lineEdit_label->setText(caption);
    ui->label_icon->setPixmap(QPixmap::fromImage(icon));
    // The shorter side becomes 100 and the other keeps the proportion: an icon 300 wide and 150
    // high is shown at 200 by 100. A null image has no size to divide by, so it clears the picture
    // and leaves the label's size.
    if (!icon.isNull()) {
        if (icon.height() >= icon.width())
            ui->label_icon->setFixedSize(100, int(100.0 * icon.height() / icon.width()));
        else
            ui->label_icon->setFixedSize(int(100.0 * icon.width() / icon.height()), 100);
    }
}

void ObjectInspector::RefreshButtonStates()
{
    // Until the sections are made there is no state list to read, and nothing to refresh.
    if (ui->sectionsMade)
        listWidget_button_state();
}

void ObjectInspector::ShowActions()
{
    AnnotShape* annot = CurrentAnnot();
    QTreeWidget* tree = ui->treeWidget_action;
    tree->clear();
    // Clearing the tree leaves no action selected, so there is nothing yet to edit or delete.
    ui->pushButton_action_edit->setEnabled(false);
    ui->pushButton_action_delete->setEnabled(false);
    CPDF_Dictionary* action = annot->GetAction();
    // The item data holds trigger, position in the chain and action type. The annotation's own
    // action uses -1 as trigger, which sets it apart from the additional actions, whose triggers
    // start at 0.
    if (action) {
        auto* item = new QTreeWidgetItem(tree, {GetTriggerName(3)});
        AddActionItems(item, action, {-1, -1});
    }
    // A destination stored directly on the annotation has no action dictionary. It is listed as an
    // action of type 1 under the same trigger name as the main action.
    if (m_engineDocument && annot->GetDestination(m_engineDocument)) {
        auto* item = new QTreeWidgetItem(tree, {GetTriggerName(3)});
        auto* child = new QTreeWidgetItem(item, {GetActionTypeName(1)});
        child->setData(0, Qt::UserRole, QVariantList{-1, -1, 1});
    }
    if (CPDF_Dictionary* aa = annot->GetAdditionalActions()) {
        const CPDF_AAction additional(aa);
        // Number 3 is left out because its name already heads the main action above. Triggers
        // without a valid action get no item.
        for (int trigger : {0, 1, 2, 4, 5}) {
            const CPDF_Action a = additional.GetAction(trigger);
            if (!a.IsValid())
                continue;
            auto* item = new QTreeWidgetItem(tree, {GetTriggerName(trigger)});
            AddActionItems(item, a.GetDict(), {trigger, -1});
        }
    }
    tree->expandAll();
    const int type = annot->GetAnnotType();
    // These two types have the scripts handled by ShowFieldScripts; the object passed was made by
    // ShowFormField for this same annotation.
    if (type == AnnotComboBox || type == AnnotTextField)
        ShowFieldScripts(m_annotScripts.get());
}

// The action and its Next chain become children of the trigger item, depth first, numbered from
// -1 for the first; a chain that comes back to an action it passed ends there.
void ObjectInspector::AddActionItems(QTreeWidgetItem* triggerItem, CPDF_Dictionary* action, QVariantList list)
{
    const std::vector<CPDF_Action> chain = CPDF_Action(action).GetActionChain();
    int position = list.value(1).toInt();
    for (size_t i = 0; i < chain.size(); ++i) {
        // The first action keeps the list it was given, and later ones start a new list with the
        // next position. Three actions under trigger 4 get {4, -1, type}, {-1, 0, type} and {-1,
        // 1, type}.
        if (i > 0)
            list = {-1, ++position};
        const int type = int(chain[i].GetType());
        list.append(type);
        auto* item = new QTreeWidgetItem(triggerItem, {GetActionTypeName(type)});
        item->setData(0, Qt::UserRole, list);
    }
}

void ObjectInspector::SetDocument(QPDFDocument* document) {
    // The selection is cleared first, so that the shape and field scripts of the former document
    // are let go before the document pointers change. The document is dereferenced on the next
    // line and must not be null.
    ShowSelection(nullptr, false, true);
    SetDocument(document->GetCPDFDocument(), document);
}
