/*
 * Shows a page's form widgets as a list in annotation order and lets the user move them up or
 * down. SetPage must run first: it fills the list, stores each widget's object number in its row
 * and connects the arrows. Moves change only the list. ApplyOrder then reads the numbers back from
 * the rows and replaces the page's Annots array, so the caller decides when the document changes.
 */
#include "scripting/edittaborderdlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <set>

#include "engine/forms/cpdf_formfield.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"

namespace {

// Type and flags are read through FPDF_GetFieldAttr because a widget may inherit them from a
// parent field. The push button bit is tested before the radio bit, so a field with both is a
// "Button", and one with neither is a "Check Box". An unknown type gives an empty label.
QString TypeLabel(const CPDF_Dictionary* widget) {
    CPDF_Object* ftObject = FPDF_GetFieldAttr(widget, "FT");
    const CFX_ByteString ft = ftObject ? ftObject->GetString() : CFX_ByteString();
    CPDF_Object* ffObject = FPDF_GetFieldAttr(widget, "Ff");
    const unsigned ff = ffObject ? unsigned(ffObject->GetInteger()) : 0;
    if (ft == "Btn")
        return (ff & 0x10000) ? EditTabOrderDlg::tr("Button")
                              : (ff & 0x8000) ? EditTabOrderDlg::tr("Radio Button") : EditTabOrderDlg::tr("Check Box");
    if (ft == "Ch")
        return (ff & 0x20000) ? EditTabOrderDlg::tr("Combo Box") : EditTabOrderDlg::tr("List Box");
    if (ft == "Tx")
        return EditTabOrderDlg::tr("Text Field");
    if (ft == "Sig")
        return EditTabOrderDlg::tr("Signature");
    return QString();
}

// The partial name, from the parent field when the widget has none.
QString PartialName(const CPDF_Dictionary* widget) {
    // Climbs as many levels as needed and stops at the nearest T, even an empty one. The names of
    // the levels are not joined into a full name.
    for (const CPDF_Dictionary* d = widget; d; d = d->GetDictBy("Parent"))
        if (d->KeyExist("T"))
            return d->GetUnicodeTextBy("T").ToQString();
    return QString();
}

}  // namespace

EditTabOrderDlg::EditTabOrderDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EditTabOrderDlg"));
    setWindowTitle(tr("Edit Tab Order"));
    resize(602, 420);
    auto* grid = new QGridLayout(this);
    auto* group = new QGroupBox(tr("Forms"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    list_ = new QListWidget(group);
    list_->setObjectName(QStringLiteral("listWidget"));
    // Row order is the tab order being edited, so the list must not sort itself.
    list_->setSortingEnabled(false);
    (new QVBoxLayout(group))->addWidget(list_);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    up_ = new QToolButton(this);
    up_->setObjectName(QStringLiteral("toolButton_up"));
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setObjectName(QStringLiteral("toolButton_down"));
    down_->setArrowType(Qt::DownArrow);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    arrows->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // OK only closes the dialog with an accepted result; the page stays as it was until ApplyOrder
    // is called.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(group, 0, 0);
    grid->addLayout(arrows, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);
    // Scales the minimum size with the screen: at 144 dpi, 602 by 420 becomes 903 by 630.
    const int dpi = logicalDpiX();
    if (dpi > 96)
        setMinimumSize(qRound(width() * dpi / 96.0), qRound(height() * dpi / 96.0));
}

// Can be called again for another page, as the list is emptied first. A null page, or one without
// annotations, leaves the list empty, and ApplyOrder then returns false.
void EditTabOrderDlg::SetPage(CPDF_Document* document, CPDF_Dictionary* page) {
    document_ = document;
    page_ = page;
    list_->clear();
    CPDF_Array* annots = page ? page->GetArrayBy("Annots") : nullptr;
    for (int i = 0; annots && i < annots->GetCount(); ++i) {
        CPDF_Object* element = annots->GetElement(i);
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        // Only widgets held by reference have a number to reorder by.
        if (!annot || !element->IsReference() || annot->GetNameBy("Subtype") != "Widget")
            continue;
        auto* item = new QListWidgetItem(TypeLabel(annot) + QStringLiteral(" : ") + PartialName(annot));
        // The object number, not the row or the name, identifies the widget later; names can
        // repeat, for example among radio buttons of one field.
        item->setData(Qt::UserRole, uint(static_cast<CPDF_Reference*>(element)->GetRefObjNum()));
        list_->addItem(item);
    }
    // Unique connections keep a second SetPage from connecting the slots twice, which would move
    // an item two rows per click.
    connect(up_, &QToolButton::clicked, this, &EditTabOrderDlg::toolButton_up, Qt::UniqueConnection);
    connect(down_, &QToolButton::clicked, this, &EditTabOrderDlg::toolButton_down, Qt::UniqueConnection);
    connect(list_, &QListWidget::itemSelectionChanged, this, &EditTabOrderDlg::itemSelectionChanged,
            Qt::UniqueConnection);
    // Sets the arrows for the new content even if filling the list emitted no selection signal.
    itemSelectionChanged();
}

// Meant for neighbouring rows. takeItem hands the item over and insertItem gives it back to the
// list. With A, B, C and a move from 1 to 2, taking B leaves A, C, and inserting at 2 gives A, C,
// B. Making the moved row current lets repeated clicks carry the same item on.
void EditTabOrderDlg::Swap(int row, int other) {
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(other, item);
    list_->setCurrentRow(other);
}

void EditTabOrderDlg::toolButton_up() {
    const int row = list_->currentRow();
    if (row > 0)
        Swap(row, row - 1);
}

void EditTabOrderDlg::toolButton_down() {
    const int row = list_->currentRow();
    // With no current row, the first click selects the top item instead of moving anything.
    if (row < 0) {
        if (list_->count() > 0)
            list_->setCurrentRow(0);
        return;
    }
    if (row + 1 < list_->count())
        Swap(row, row + 1);
}

// Fewer than two rows disables both arrows. Without a current row, row is -1 and both tests pass,
// so the arrows stay enabled.
void EditTabOrderDlg::itemSelectionChanged() {
    const int row = list_->currentRow();
    const bool several = list_->count() >= 2;
    up_->setEnabled(several && row != 0);
    down_->setEnabled(several && row != list_->count() - 1);
}

// False means the page was left untouched; true means the array was rewritten, even if the order
// is the same.
bool EditTabOrderDlg::ApplyOrder() {
    CPDF_Array* annots = page_ && document_ ? page_->GetArrayBy("Annots") : nullptr;
    if (!annots)
        return false;
    std::vector<FX_DWORD> order;
    for (int row = 0; row < list_->count(); ++row) {
        bool ok = false;
        const FX_DWORD number = list_->item(row)->data(Qt::UserRole).toUInt(&ok);
        // Numbers that no longer resolve to an object are left out of the order, and so out of the
        // listed set too.
        if (ok && number && document_->GetIndirectObject(number))
            order.push_back(number);
    }
    if (order.empty())
        return false;
    // Every annotation that is not a listed widget (links, comments, pop-ups, direct widgets)
    // keeps its place; the listed widgets take the places of the listed widgets in the new order.
    const std::set<FX_DWORD> listed(order.begin(), order.end());
    auto result = std::make_unique<CPDF_Array>();
    // next moves on once per listed place. With Annots of link, 5, 6, pop-up, 7 and rows 7, 5, 6,
    // the result is link, 7, 5, pop-up, 6.
    size_t next = 0;
    for (int i = 0; i < annots->GetCount(); ++i) {
        CPDF_Object* element = annots->GetElement(i);
        const bool isListed = element && element->IsReference() &&
                              listed.count(static_cast<CPDF_Reference*>(element)->GetRefObjNum());
        if (isListed && next < order.size())
            result->AddReference(document_, order[next++]);
        else if (!isListed && element)
            result->Add(element->Clone());
    }
    // Must follow the loop, because annots and its elements may be destroyed with the old entry.
    // That is also why kept elements are cloned into the new array.
    page_->RemoveAt("Annots");
    page_->SetAt("Annots", std::move(result));
    return true;
}
