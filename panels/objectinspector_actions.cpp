// Adding and editing the actions of the shown link or form field, and the link-destination
// picker that takes a go-to destination from the view.
#include "panels/objectinspector.h"

#include <QTreeWidget>

#include "document/qpdfdocument.h"
#include "engine/doc/cpdf_action.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/doc/dest.h"
#include "panels/inspectordialogs.h"
#include "panels/objectinspectorform.h"
#include "shapes/annotshape.h"

namespace {

// A row's list holds the trigger at 0, the position at 1 and the action type at 2. A null item or
// a row without data gives an empty list, so callers check for three entries before they use at().
QVariantList ItemData(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toList() : QVariantList();
}

// Holds the types that pushButton_addAction can create, plus 10. A double-click on a row of
// another type only selects it, so a new kind of action has to be added in both places.
bool IsEditableType(int type)
{
    static const QList<int> editable = {1, 4, 6, 9, 10, 11, 12, 14};
    return editable.contains(type);
}

} // namespace

void ObjectInspector::ConnectActionEdits()
{
    connect(ui->pushButton_addAction, &QPushButton::clicked, this, &ObjectInspector::pushButton_addAction);
    connect(ui->pushButton_action_edit, &QPushButton::clicked, this, &ObjectInspector::pushButton_action_edit);
    connect(ui->treeWidget_action, &QTreeWidget::itemDoubleClicked, this, &ObjectInspector::itemDoubleClicked);
}

CPDF_Document* ObjectInspector::EngineDocument() const
{
    if (m_engineDocument)
        return m_engineDocument;
    return m_document ? m_document->GetCPDFDocument() : nullptr;
}

// A trigger of -1 means the annotation's own action; other values are looked up in its
// additional-actions dictionary. The result can be null, and the callers hand it to PDFActionList
// as it is.
CPDF_Dictionary* ObjectInspector::TriggerAction(int trigger) const
{
    AnnotShape* annot = CurrentAnnot();
    if (!annot)
        return nullptr;
    if (trigger == -1)
        return annot->GetAction();
    CPDF_Dictionary* aa = annot->GetAdditionalActions();
    return aa ? CPDF_AAction(aa).GetAction(trigger).GetDict() : nullptr;
}

dest_t ObjectInspector::GetCurrentView() const
{
    dest_t view;
    if (!m_document)
        return view;
    int page = m_document->CurrentPage();
    view.top = m_document->GetViewPosition(page);
    view.pageId = m_document->GetPageId(page);
    view.pageHeight = m_document->PageHeight(page);
    // Takes the resolution out of the zoom, relative to 72 dots per inch: a zoom of 2.0 at a
    // resolution of 144 is stored as 1.0.
    view.zoom = m_document->GetZoom() / (m_document->Resolution() / 72.0);
    view.left = m_document->GetHorizontalOffset();
    view.fitMode = m_document->IsFitPage() ? 1 : m_document->IsFitWidth() ? 2 : 0;
    return view;
}

void ObjectInspector::itemDoubleClicked(QTreeWidgetItem* p_item, int column)
{
    const QVariantList data = ItemData(p_item);
    if (data.size() < 3)
        return;
    itemClicked(p_item, column);
    if (IsEditableType(data.at(2).toInt()))
        pushButton_action_edit(false);
}

void ObjectInspector::pushButton_addAction(bool)
{
    CPDF_Document* document = EngineDocument();
    if (!CurrentAnnot() || !document)
        return;
    // The names and types run in parallel by combo box index, while triggers maps the second combo
    // box: action index 4 gives Hide with type 9, and trigger index 1 gives 2. An index outside
    // the tables gives an empty name, type 0 or trigger -1.
    static const char* const names[] = {"GoTo", "Launch", "URI", "ResetForm", "Hide", "SubmitForm", "JavaScript"};
    static const int types[] = {1, 4, 6, 12, 9, 11, 14};
    static const int triggers[] = {-1, 2, 0, 1, 4, 5};
    const int a = ui->comboBox_action->currentIndex();
    const QByteArray name = a >= 0 && a < 7 ? QByteArray(names[a]) : QByteArray();
    const int type = a >= 0 && a < 7 ? types[a] : 0;
    const int t = ui->comboBox_trigger->currentIndex();
    const int trigger = t >= 0 && t < 6 ? triggers[t] : -1;

    m_actionList = std::make_unique<PDFActionList>(-1, TriggerAction(trigger), nullptr, document);
    const int index = m_actionList->AddAction(name);
    const uint number = EditAction(type, index, trigger, true);
    if (number != 0)
        emit setAction(number, trigger, 0);
    // An open picker means the GoTo edit is still running: EditAction returned 0 at once, and
    // CloseSetLinkDlg still needs the list and releases it there.
    if (!m_linkPicker)
        m_actionList.reset();
}

void ObjectInspector::pushButton_action_edit(bool)
{
    AnnotShape* annot = CurrentAnnot();
    CPDF_Document* document = EngineDocument();
    QTreeWidgetItem* item = ui->treeWidget_action->currentItem();
    const QVariantList data = ItemData(item);
    if (!annot || !document || data.size() < 3)
        return;
    int trigger = data.at(0).toInt();
    const int position = data.at(1).toInt();
    const int index = position + 1;
    // A nested row takes its trigger from the first child of its parent, not from its own data. If
    // that child carries none, -1 selects the main action.
    if (position >= 0 && item->parent() && item->parent()->childCount() > 0)
        trigger = ItemData(item->parent()->child(0)).value(0, -1).toInt();
    m_actionList = std::make_unique<PDFActionList>(-1, TriggerAction(trigger), annot->GetDestination(document),
                                                   document);
    const uint number = EditAction(data.at(2).toInt(), index, trigger, true);
    if (number != 0)
        emit setAction(number, trigger, 0);
    if (!m_linkPicker)
        m_actionList.reset();
}

// Returns the number that Save() gives, or 0 when there is nothing to send yet: no list, a dialog
// that was not accepted, or a picker that was opened and reports later through CloseSetLinkDlg.
uint ObjectInspector::EditAction(int type, int index, int trigger, bool useLinkPicker)
{
    if (!m_actionList)
        return 0;
    InspectorDialogs* dialogs = InspectorDialogs::Current();
    if (useLinkPicker && type == 1) {
        OpenLinkPicker(trigger, index);
        return 0;
    }
    bool accepted = false;
    if (type == 1 || type == 4 || type == 6 || type == 10) {
        accepted = dialogs->EditActionSmall(this, *m_actionList, index, GetCurrentView(), m_documentFolder);
    } else {
        accepted = dialogs->EditActionFull(this, *m_actionList, index,
                                           GetFormFieldNames(EngineDocument(), true, 0));
    }
    return accepted ? uint(m_actionList->Save()) : 0;
}

void ObjectInspector::OpenLinkPicker(int trigger, int index)
{
    // The old picker is disconnected first, so while it waits for deletion it cannot report into
    // the state of the new one.
    if (m_linkPicker) {
        m_linkPicker->disconnect(this);
        m_linkPicker->deleteLater();
    }
    m_linkPicker = InspectorDialogs::Current()->CreateLinkPicker();
    connect(m_linkPicker, &LinkPicker::CloseSetLinkDlg, this, &ObjectInspector::CloseSetLinkDlg);
    // The answer arrives after this call has returned, so the target of the edit is stored here
    // and not read from the selection again.
    m_pendingTrigger = trigger;
    m_pendingIndex = index;
    m_pendingObjNum = m_current ? m_current->GetObjNum() : 0;
    setEnabled(false);
    emit CanselAllSesions();
    m_linkPicker->show();
}

void ObjectInspector::CloseSetLinkDlg(const int& reported)
{
    const int result = reported;  // the reference may point into the picker's own emission
    LinkPicker* picker = m_linkPicker;
    if (!picker)
        return;
    // Disconnected before close(), so a report made by closing cannot enter this slot a second
    // time.
    disconnect(picker, &LinkPicker::CloseSetLinkDlg, this, &ObjectInspector::CloseSetLinkDlg);
    picker->close();
    setEnabled(true);
    if (result == 1 && m_actionList) {
        dest_t view = GetCurrentView();
        // Without the current zoom the destination keeps only the page and the position of the
        // view.
        if (!picker->IsCurrentZoom()) {
            view.zoom = 0;
            view.fitMode = 0;
        }
        m_actionList->SetDestination(view.pageId, int(view.left), int(view.top), float(view.zoom), view.fitMode,
                                     m_pendingIndex);
        const uint number = uint(m_actionList->Save());
        emit setAction(number, m_pendingTrigger, m_pendingObjNum);
    } else if (result >= 2) {
        // Passing false sends type 1 to the dialog; true would open the picker again.
        const uint number = EditAction(1, m_pendingIndex, m_pendingTrigger, false);
        if (number != 0)
            emit setAction(number, m_pendingTrigger, m_pendingObjNum);
    }
    // The picker may be inside its own signal: it goes when control returns to the event loop.
    picker->deleteLater();
    m_linkPicker = nullptr;
    m_actionList.reset();
    m_pendingTrigger = m_pendingIndex = -1;
    m_pendingObjNum = 0;
}
