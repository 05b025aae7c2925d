/*
 * Lists a document's signature fields as a tree and turns clicks on it into signals that carry PDF
 * object numbers. Refresh gathers the signature controls into entries_, and FillTree then makes a
 * row for each entry whose object is a dictionary, storing the entry in the row and in its child
 * lines. The slots read that stored entry back through EntryOfItem, so they need no index into
 * entries_. While busy_ is set, the code itself is changing the tree and the item and button slots
 * do nothing.
 */
#include "panels/signatureformtab.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTextCodec>
#include <algorithm>
#include <QToolButton>
#include <QTreeWidget>

#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "document/qpdfdocument.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_string.h"
#include "mainwindow/signaturerunner.h"
#include "pageview/clabel.h"

namespace {

// Steps from the controller to the engine's form, testing each link. A missing link gives null,
// and Refresh then leaves the tree empty.
CPDF_InterForm* FormOf(QPDFDocument* controller) {
    if (!controller || !controller->GetFormHandle())
        return nullptr;
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(controller->GetFormHandle());
    CPDFSDK_Document* sdk = env->GetSDKDocument();
    CPDFSDK_InterForm* sdkForm = sdk ? sdk->GetInterForm() : nullptr;
    return sdkForm ? sdkForm->GetInterForm() : nullptr;
}

bool IsSignatureControl(const CPDF_FormControl* control) {
    return control && control->GetField() && control->GetField()->GetType() == CPDF_FormField::Sign;
}

// A text string of the signature value. Signing tools often write the signer's name as UTF-8
// without a byte-order mark; such bytes are read as UTF-8 rather than as PDFDocEncoding.
QString TextOf(const CPDF_Dictionary* dict, const char* key) {
    if (!dict)
        return QString();
    const CFX_ByteString raw = dict->GetStringBy(key);
    const QByteArray bytes(raw.c_str(), raw.GetLength());
    const bool marked = bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE");
    // Plain ASCII needs no UTF-8 attempt and goes to the engine's decoding. The bytes 63 61 66 C3
    // A9 decode as UTF-8 without loss and give "café", while 63 61 66 E9 ends in an unfinished
    // sequence, so remainingChars is not 0 and the engine decodes the string instead.
    const bool wide = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; });
    if (!marked && wide) {
        QTextCodec::ConverterState state;
        const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars == 0 && state.remainingChars == 0)
            return text;
    }
    return dict->GetUnicodeTextBy(key).ToQString();
}

}  // namespace

SignatureFormTab::SignatureFormTab(QWidget* parent, QPDFDocument* controller)
    : QWidget(parent), controller_(controller) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SignatureFormTab"));
    resize(400, 502);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    info_ = new QLabel(tr("Signatures"), this);
    info_->setObjectName(QStringLiteral("label_info"));
    grid->addWidget(info_, 0, 0, 1, 2);
    view_ = new QToolButton(this);
    view_->setObjectName(QStringLiteral("toolButton_view"));
    view_->setEnabled(false);
    view_->setPopupMode(QToolButton::InstantPopup);
    view_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    view_->setAutoRaise(true);
    grid->addWidget(view_, 0, 2, 1, 1);
    delete_ = new QToolButton(this);
    delete_->setObjectName(QStringLiteral("toolButton_delete"));
    delete_->setEnabled(false);
    delete_->setAutoRaise(true);
    grid->addWidget(delete_, 0, 3, 1, 1);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("treeWidget"));
    tree_->setColumnCount(1);
    tree_->header()->hide();
    tree_->setHeaderLabel(QString());
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setAlternatingRowColors(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setItemsExpandable(true);
    tree_->setAnimated(true);
    tree_->setExpandsOnDoubleClick(false);
    grid->addWidget(tree_, 1, 0, 1, 3);

    const QSize iconSize = ThemeManager::ToolbarIconSizeForWidget(this);
    if (auto theme = ThemeManager::Instance()) {
        theme->SetIcon(view_, ThemeManagerUtils::MakeActionIcon(QStringLiteral("configure")));
        theme->SetIcon(delete_, ThemeManagerUtils::MakeToolbarIcon(QStringLiteral("edit-delete")));
        theme->TrackWidget(tree_);
    }
    view_->setIconSize(iconSize);
    delete_->setIconSize(iconSize);
    tree_->setIconSize(iconSize);
    unsignedIcon_ = QIcon(QStringLiteral(":/toolbar/icons/color/unsign.svg"));

    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &SignatureFormTab::itemSelectionChanged);
    connect(tree_, &QTreeWidget::itemClicked, this, &SignatureFormTab::itemClicked);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &SignatureFormTab::itemDoubleClicked);
    connect(view_, &QToolButton::clicked, this, &SignatureFormTab::toolButton_view);
    connect(delete_, &QToolButton::clicked, this, &SignatureFormTab::toolButton_delete);
}

SignatureFormTab::~SignatureFormTab() = default;

// Reads the entry that FillTree stored under Qt::UserRole. On false, entry keeps what the caller
// had in it, so the result must be tested before its numbers are used.
bool SignatureFormTab::EntryOfItem(const QTreeWidgetItem* item, cert_list_t& entry) {
    if (!item)
        return false;
    const QVariant data = item->data(0, Qt::UserRole);
    if (!data.canConvert<cert_list_t>())
        return false;
    entry = data.value<cert_list_t>();
    return true;
}

bool SignatureFormTab::CanDelete() const {
    return controller_ && (controller_->GetEditMode() == 0 || controller_->GetEditMode() == 4);
}

// Rebuilds entries_ and the tree from the form. The controls on the pages are collected first,
// then the members of "Fields" that no page listed. The buttons go off because the rows they act
// on are about to be deleted.
void SignatureFormTab::Refresh() {
    delete_->setEnabled(false);
    view_->setEnabled(false);
    // Clearing the tree can change its selection, and without the flag itemSelectionChanged could
    // emit GotoAttach. The rollback restores the old value on every way out, the early return
    // included.
    QScopedValueRollback<bool> busy(busy_, true);
    entries_.clear();
    tree_->clear();
    CPDF_InterForm* form = FormOf(controller_);
    if (!form)
        return;
    for (int i = 0, n = controller_->PageCount(); i < n; ++i) {
        CPDF_Page* page = controller_->GetCPDFPage(i);
        if (!page || !page->GetPageDict())
            continue;
        for (int j = 0, count = form->CountPageControls(page); j < count; ++j) {
            CPDF_FormControl* control = form->GetPageControl(page, j);
            if (IsSignatureControl(control) && control->GetWidget())
                entries_.append({int(control->GetWidget()->GetObjNum()), int(page->GetPageDict()->GetObjNum()), i + 1});
        }
    }
    const CPDF_Dictionary* formDict = form->GetFormDict();
    const CPDF_Array* fields = formDict ? formDict->GetArrayBy("Fields") : nullptr;
    // Catches signature fields that hang on no page. They get -1 as page object and page number,
    // which LocationText shows as "Document" and the page jump ignores. Prepending puts them above
    // the page entries, the last one found on top.
    for (FX_DWORD i = 0; fields && i < fields->GetCount(); ++i) {
        const CPDF_Dictionary* field = fields->GetDictAt(i);
        CPDF_FormControl* control = field ? form->GetControlByDict(field) : nullptr;
        if (!IsSignatureControl(control) || !control->GetWidget())
            continue;
        const int number = int(field->GetObjNum());
        // A field whose object is also its widget on a page has the same number in both places,
        // and this comparison keeps it from being listed twice.
        const bool listed =
            std::any_of(entries_.begin(), entries_.end(), [number](const cert_list_t& e) { return e.objNum == number; });
        if (!listed)
            entries_.prepend({int(control->GetWidget()->GetObjNum()), -1, -1});
    }
    FillTree();
}

QString SignatureFormTab::LocationText(const cert_list_t& entry) const {
    const QString place = entry.pageNumber < 0 ? tr("Document") : tr("Page") + " " + QString::number(entry.pageNumber);
    return tr("Location") + ": " + place;
}

void SignatureFormTab::FillTree() {
    CPDF_Document* document = controller_ ? controller_->GetCPDFDocument() : nullptr;
    for (int k = 0; document && k < entries_.size(); ++k) {
        const cert_list_t& entry = entries_[k];
        CPDF_Object* object = document->GetIndirectObject(FX_DWORD(entry.objNum));
        const CPDF_Dictionary* dict = object ? object->GetDict() : nullptr;
        // An entry whose object is missing or is no dictionary gets no row but stays in entries_,
        // so rows and entries must not be matched by index.
        if (!dict)
            continue;
        const QVariant data = QVariant::fromValue(entry);
        const CPDF_Object* nameObject = FPDF_GetFieldAttr(dict, "T");
        const QString name = nameObject ? nameObject->GetUnicodeText().ToQString() : QStringLiteral("Signature");
        // "V" is inheritable like "T": a signed field with separate widgets lists as signed.
        const CPDF_Object* valueObject = FPDF_GetFieldAttr(dict, "V");
        const CPDF_Dictionary* value = valueObject ? valueObject->GetDict() : nullptr;
        // A field counts as signed when its value is a dictionary with a non-empty "Contents"
        // string; a value dictionary without one lists as unsigned.
        const bool isSigned = value && !value->GetStringBy("Contents").IsEmpty();
        auto* item = new QTreeWidgetItem(0);
        auto addChild = [item, &data](const QString& text) {
            auto* child = new QTreeWidgetItem(item);
            child->setText(0, text);
            child->setData(0, Qt::UserRole, data);
            return child;
        };
        if (isSigned) {
            if (auto theme = ThemeManager::Instance())
                theme->SetTreeItemIcon(item, 0, ThemeManagerUtils::MakeToolbarIcon(QStringLiteral("view-certificate")));
            item->setText(0, tr("Signed Signature"));
            item->setData(0, Qt::UserRole, data);
            addChild(tr("Signed by:") + " " + TextOf(value, "Name"));
            // The verdict, as the signature's status tells it for the file on disk.
            SignatureRunner* runner = InstalledSignatureRunner();
            const QString verdict =
                runner && controller_ ? runner->StatusText(controller_, controller_->GetFilePath(), entry.objNum) : QString();
            if (!verdict.isEmpty())
                addChild(verdict);
            const QString reason = TextOf(value, "Reason");
            if (!reason.isEmpty())
                addChild(tr("Reason:") + " " + reason);
            // The place the signer typed, then where the field lies.
            const QString typed = TextOf(value, "Location");
            // With "Paris" typed and the field on page 3, the line reads "Location: Paris (Page
            // 3)": section(": ", 1) drops the label in front of the first ": ". With nothing
            // typed, LocationText stands alone.
            addChild(typed.isEmpty() ? LocationText(entry)
                                     : tr("Location") + ": " + typed + " (" +
                                           LocationText(entry).section(": ", 1) + ")");
            hasSigned_ = true;
            QTreeWidgetItem* linkItem = addChild(QString());
            auto* link = new CLabel;
            link->SetClickable(true);
            link->setText(" " + tr("Click to view this version"));
            link->setCursor(Qt::PointingHandCursor);
            QFont font = link->font();
            font.setUnderline(true);
            link->setFont(font);
            // These numbers come back in label_clicked and go out with ShowSignaturePDF. The last
            // is the entry's position in entries_, counted from 1.
            link->SetClickData(entry.objNum, entry.pageObjNum, k + 1);
            connect(link, &CLabel::clicked_data, this, &SignatureFormTab::label_clicked);
            // The item has to be in the tree before setItemWidget, which needs its place in the
            // view; the tree then owns the label. That is why this branch adds the item itself and
            // continues.
            tree_->addTopLevelItem(item);
            tree_->setItemWidget(linkItem, 0, link);
            continue;
        }
        item->setIcon(0, unsignedIcon_);
        item->setText(0, tr("Unsigned Signature"));
        item->setData(0, Qt::UserRole, data);
        addChild(name + " " + LocationText(entry));
        tree_->addTopLevelItem(item);
    }
    tree_->collapseAll();
}

// Fills an empty list first, so the answer does not depend on the panel having been shown. With
// entries present, no refresh is made.
bool SignatureFormTab::HasSignedSignatures() {
    if (entries_.isEmpty())
        Refresh();
    return hasSigned_;
}

// Emits no GotoAttach, as busy_ mutes the selection slot; for the same reason the buttons are
// switched off here by hand.
void SignatureFormTab::ClearSelection() {
    QScopedValueRollback<bool> busy(busy_, true);
    tree_->clearSelection();
    view_->setEnabled(false);
    delete_->setEnabled(false);
}

// Selects the top-level row with this object number. busy_ keeps setCurrentItem from emitting
// GotoAttach, so no page jump follows, and the buttons have to be set here. An unknown number
// leaves the selection unchanged and Delete off.
void SignatureFormTab::SelectSignature(int objNum) {
    delete_->setEnabled(false);
    QScopedValueRollback<bool> busy(busy_, true);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        cert_list_t entry;
        if (EntryOfItem(tree_->topLevelItem(i), entry) && entry.objNum == objNum) {
            tree_->setCurrentItem(tree_->topLevelItem(i));
            view_->setEnabled(true);
            delete_->setEnabled(CanDelete());
            return;
        }
    }
}

// View's enabled state stands for "a row is chosen", so Delete can be brought into line with the
// edit mode without touching the tree.
void SignatureFormTab::UpdateDeleteButton() {
    delete_->setEnabled(view_->isEnabled() && CanDelete());
}

// Sends the page jump for selections the code did not make itself. A child line will do as current
// item, since it carries the same entry.
void SignatureFormTab::itemSelectionChanged() {
    if (busy_)
        return;
    cert_list_t entry;
    if (!tree_->currentItem()) {
        view_->setEnabled(false);
        delete_->setEnabled(false);
        return;
    }
    view_->setEnabled(true);
    delete_->setEnabled(CanDelete());
    if (EntryOfItem(tree_->currentItem(), entry))
        emit GotoAttach(entry.objNum, entry.pageObjNum);
}

// A click on the row already selected changes no selection, so itemSelectionChanged stays silent
// and the buttons are set here.
void SignatureFormTab::itemClicked(QTreeWidgetItem* item, int) {
    if (busy_ || !item)
        return;
    view_->setEnabled(true);
    delete_->setEnabled(CanDelete());
}

bool SignatureFormTab::ActOn(QTreeWidgetItem* item, cert_list_t& entry) {
    if (busy_ || !item)
        return false;
    view_->setEnabled(true);
    return EntryOfItem(item, entry);
}

void SignatureFormTab::itemDoubleClicked(QTreeWidgetItem* item, int) {
    cert_list_t entry;
    if (ActOn(item, entry))
        emit ShowSignatureInfo(entry.objNum, entry.pageObjNum);
}

void SignatureFormTab::toolButton_view(bool) {
    cert_list_t entry;
    if (ActOn(tree_->currentItem(), entry))
        emit ShowSignatureInfo(entry.objNum, entry.pageObjNum);
}

void SignatureFormTab::toolButton_delete(bool) {
    // The signal passes numbers from this copy, not the item, because the handler's Refresh
    // deletes the tree's items while the signal is still being delivered.
    cert_list_t entry;
    if (ActOn(tree_->currentItem(), entry))
        emit DeleteSignature(entry.objNum, entry.pageObjNum);
}

void SignatureFormTab::label_clicked(int v1, int v2, int v3) {
    emit ShowSignaturePDF(v1, v2, v3);
}

// False also when the parent is no stacked widget; a change is then not followed, and the list
// waits for BecameCurrent.
bool SignatureFormTab::IsShownPanel() const {
    auto* stack = qobject_cast<QStackedWidget*>(parentWidget());
    return stack && stack->currentWidget() == this;
}

void SignatureFormTab::SetDocument(QPDFDocument*) {
    if (IsShownPanel())
        Refresh();
}

void SignatureFormTab::DocumentChanged(DocumentModel::Changes, const QList<int>&) {
    if (IsShownPanel())
        Refresh();
}
