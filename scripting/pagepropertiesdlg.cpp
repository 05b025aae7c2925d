/*
 * Lets the user set a page's tab order and the actions of its triggers. SetPage copies the page's
 * action chains into entries_, one entry per action, and FillTree shows them as a tree whose rows
 * lead back to the entries by index. Adding, editing and deleting change entries_ and flag the
 * trigger in editedTriggers_; the page's Tabs and AA entries are written in buttonBox_accepted, so
 * Cancel leaves both as they were. That step moves the actions of edited triggers into the
 * document, after which SetPage has to fill the entries again before further use.
 */
#include "scripting/pagepropertiesdlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "engine/core/fx_textcodec.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_string.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "scripting/actioneditors.h"
#include "scripting/actiongroup.h"
#include "scripting/scriptdialogs.h"

namespace {

// Page triggers by code, as the page's AA keys.
const char* TriggerKey(int trigger) {
    static const char* const kKeys[] = {"Fo", "Bl", "PO", "PC", "PV", "PI", "O", "C"};
    // The table starts at trigger 4, so 10 reads index 6, "O", and 11 reads index 7, "C"; a code
    // outside 4 to 11 gives null.
    return trigger >= 4 && trigger <= 11 ? kKeys[trigger - 4] : nullptr;
}

// The seven kinds "Add" offers, by their action subtypes.
const char* const kKinds[] = {"GoTo", "Launch", "URI", "ResetForm", "Hide", "SubmitForm", "JavaScript"};

}  // namespace

PagePropertiesDlg::PagePropertiesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PagePropertiesDlg"));
    setWindowTitle(tr("Page Properties"));
    resize(461, 438);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label_page"));
    layout->addWidget(label_);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabs);

    auto* orderTab = new QWidget;
    orderTab->setObjectName(QStringLiteral("tab"));
    auto* orderGroup = new QGroupBox(orderTab);
    orderGroup->setObjectName(QStringLiteral("groupBox"));
    auto* orderLayout = new QVBoxLayout(orderGroup);
    auto radio = [orderGroup, orderLayout](const QString& text, const char* name) {
        auto* button = new QRadioButton(text, orderGroup);
        button->setObjectName(QLatin1String(name));
        orderLayout->addWidget(button);
        return button;
    };
    structure_ = radio(tr("Use Document Structure"), "rb_UseDocStructure");
    rows_ = radio(tr("Use Row Order"), "rb_UseRowOrder");
    columns_ = radio(tr("Use Column Order"), "rb_UseColumnOrder");
    unspecified_ = radio(tr("Unspecified"), "rb_Unspecified");
    orderLayout->addStretch();
    (new QVBoxLayout(orderTab))->addWidget(orderGroup);
    tabs->addTab(orderTab, tr("Tab Order"));

    auto* actionsTab = new QWidget;
    actionsTab->setObjectName(QStringLiteral("Actions"));
    auto* actionsLayout = new QVBoxLayout(actionsTab);
    auto* listGroup = new QGroupBox(tr("Actions"), actionsTab);
    listGroup->setObjectName(QStringLiteral("groupBox_5"));
    auto* listLayout = new QVBoxLayout(listGroup);
    tree_ = new QTreeWidget(listGroup);
    tree_->setObjectName(QStringLiteral("treeWidget_action"));
    tree_->setHeaderHidden(true);
    listLayout->addWidget(tree_);
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch();
    edit_ = new QPushButton(tr("Edit"), listGroup);
    edit_->setObjectName(QStringLiteral("pushButton_action_edit"));
    delete_ = new QPushButton(tr("Delete"), listGroup);
    delete_->setObjectName(QStringLiteral("pushButton_action_delete"));
    edit_->setEnabled(false);
    delete_->setEnabled(false);
    listButtons->addWidget(edit_);
    listButtons->addWidget(delete_);
    listLayout->addLayout(listButtons);
    // pushButton_addAction tells the two triggers apart by their index in this list, so their
    // order must stay.
    const AddActionGroup addGroup = MakeAddActionGroup(actionsTab, {tr("Open Page"), tr("Close Page")});
    trigger_ = addGroup.trigger;
    kind_ = addGroup.kind;
    QPushButton* add = addGroup.add;
    actionsLayout->addWidget(addGroup.group);
    actionsLayout->addWidget(listGroup);
    tabs->addTab(actionsTab, tr("Actions"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PagePropertiesDlg::buttonBox_accepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tree_, &QTreeWidget::itemClicked, this, &PagePropertiesDlg::itemClicked);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, &PagePropertiesDlg::itemDoubleClicked);
    connect(add, &QPushButton::clicked, this, &PagePropertiesDlg::pushButton_addAction);
    connect(edit_, &QPushButton::clicked, this, &PagePropertiesDlg::pushButton_action_edit);
    connect(delete_, &QPushButton::clicked, this, &PagePropertiesDlg::pushButton_action_delete);
    const int dpi = logicalDpiX();
    if (dpi > 96)
        setMinimumSize(qRound(width() * dpi / 96.0), qRound(height() * dpi / 96.0));
}

PagePropertiesDlg::~PagePropertiesDlg() = default;

// Both pointers are used again when an action is edited and when the dialog is accepted, so the
// document and the page must live that long. With either one null nothing is loaded, and accepting
// writes nothing.
void PagePropertiesDlg::SetPage(CPDF_Document* document, CPDF_Dictionary* page, const QString& filePath,
                                int pageIndex) {
    document_ = document;
    page_ = page;
    folder_ = QFileInfo(filePath).absolutePath();
    entries_.clear();
    if (!document || !page)
        return;
    label_->setText(tr("Current Page") + QStringLiteral(": ") + QString::number(pageIndex + 1));
    // A value other than R, C or S checks no button here; with none checked, buttonBox_accepted
    // leaves the value in place.
    const CFX_ByteString tabs = page->GetNameBy("Tabs");
    if (tabs.IsEmpty())
        unspecified_->setChecked(true);
    else if (tabs == "R")
        rows_->setChecked(true);
    else if (tabs == "C")
        columns_->setChecked(true);
    else if (tabs == "S")
        structure_->setChecked(true);
    if (CPDF_Dictionary* aa = page->GetDictBy("AA")) {
        for (int trigger = 4; trigger <= 11; ++trigger) {
            // Each action of the chain becomes an entry of its own, whatever its kind.
            std::set<const CPDF_Dictionary*> seen;
            // The set ends the walk when a Next points back to an action already copied; such a
            // ring would otherwise run for ever.
            for (CPDF_Dictionary* action = aa->GetDictBy(TriggerKey(trigger)); action && !seen.count(action);
                 action = action->GetDictBy("Next")) {
                seen.insert(action);
                // The copy can be edited without touching the page. Next is dropped because the
                // order now lies in entries_, and the links of an edited trigger are built anew on
                // acceptance.
                auto copy = action->CloneDictionary();
                copy->RemoveAt("Next");
                entries_.push_back({std::move(copy), trigger});
            }
        }
    }
    FillTree();
}

// Must run after a change to entries_: the rows hold indexes into it, which a removal would shift.
void PagePropertiesDlg::FillTree() {
    tree_->clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        QTreeWidgetItem* parent = nullptr;
        for (int t = 0; t < tree_->topLevelItemCount(); ++t)
            if (tree_->topLevelItem(t)->data(0, Qt::UserRole).toInt() == entry.trigger)
                parent = tree_->topLevelItem(t);
        if (!parent) {
            parent = new QTreeWidgetItem(tree_, {GetTriggerName(entry.trigger)});
            parent->setData(0, Qt::UserRole, entry.trigger);
        }
        const int type = PDFActionList::ActionTypeOf(entry.action.get());
        auto* item = new QTreeWidgetItem(parent, {GetActionTypeName(type)});
        // A trigger row holds a plain number and an action row a list of three; CurrentEntry tells
        // them apart by that.
        item->setData(0, Qt::UserRole, QVariantList{entry.trigger, int(i), type});
    }
    tree_->expandAll();
    edit_->setEnabled(false);
    delete_->setEnabled(false);
}

// Gives -1 with no current row and for a trigger row, whose number turns into an empty list.
int PagePropertiesDlg::CurrentEntry() const {
    QTreeWidgetItem* item = tree_->currentItem();
    const QVariantList data = item ? item->data(0, Qt::UserRole).toList() : QVariantList();
    return data.size() == 3 ? data[1].toInt() : -1;
}

void PagePropertiesDlg::itemClicked(QTreeWidgetItem* item, int) {
    tree_->setCurrentItem(item);
    const int entry = CurrentEntry();
    const int type = entry >= 0 ? PDFActionList::ActionTypeOf(entries_[size_t(entry)].action.get()) : 0;
    // These are the types EditEntry has an editor for: 1, 4, 6 and 10 in the small form, 9, 11, 12
    // and 14 in the full one. The two places must change together.
    static const std::set<int> kEditable = {1, 4, 6, 9, 10, 11, 12, 14};
    edit_->setEnabled(entry >= 0 && kEditable.count(type));
    delete_->setEnabled(entry >= 0);
}

// itemClicked has just set the button for this row, so its state decides: a trigger row or a type
// without an editor opens nothing.
void PagePropertiesDlg::itemDoubleClicked(QTreeWidgetItem* item, int column) {
    itemClicked(item, column);
    if (edit_->isEnabled())
        pushButton_action_edit();
}

// The small editor for go-to, launch, web address and named actions, the full one for the other
// kinds the action list copies; the edited copy replaces the action when accepted.
bool PagePropertiesDlg::EditEntry(CPDF_Dictionary* action) {
    // The editors work on a list built over action itself, so callers pass a dictionary they can
    // throw away if the user cancels: a clone when editing, a new one when adding.
    PDFActionList list(0, action, nullptr, document_);
    if (list.Count() == 0)
        return false;
    const int type = list.GetActionType(0);
    bool accepted = false;
    if (type == 1 || type == 4 || type == 6 || type == 10) {
        EditActionSmallForm editor(this);
        dest_t view;
        CFX_FloatRect box = page_ ? page_->GetRectBy("MediaBox") : CFX_FloatRect();
        view.pageHeight = box.Height() > 0 ? box.Height() : 792;
        editor.SetCurrentView(view);
        editor.SetAction(&list, 0, folder_);
        accepted = editor.exec() == QDialog::Accepted;
    } else if (type == 9 || type == 11 || type == 12 || type == 14) {
        EditActionForm editor(this);
        editor.SetFieldNames(GetFormFieldNames(document_, true, 0));
        editor.SetAction(&list, 0);
        accepted = editor.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    // Cloned before action is emptied, because the list was built on that same dictionary. Next
    // goes, as an entry stands for one action.
    std::unique_ptr<CPDF_Dictionary> edited = list.GetAction(0)->CloneDictionary();
    edited->RemoveAt("Next");
    // The dictionary keeps its identity for the caller; its entries become the edited ones.
    for (const CFX_ByteString& key : action->GetKeys())
        action->RemoveAt(key);
    // edited is destroyed on return, so action gets clones of its values.
    for (const CFX_ByteString& key : edited->GetKeys())
        action->SetAt(key, edited->GetElement(key)->Clone());
    return true;
}

// trigger has to be a code from 4 to 11, the range written on acceptance. kind is an index into
// kKinds, and -1 from an empty choice is refused. Returns true when the editor was accepted.
bool PagePropertiesDlg::AddAction(int trigger, int kind) {
    if (kind < 0 || kind > 6)
        return false;
    auto action = std::make_unique<CPDF_Dictionary>();
    action->SetAtName("S", kKinds[kind]);
    if (kind == 0 && document_) {
        // A new go-to starts at the first page.
        if (CPDF_Dictionary* first = document_->GetPage(0))
            PDFActionList::SetDestinationOf(action.get(), document_, int(first->GetObjNum()), 0, -1, 0, 0);
    }
    // On cancel the new dictionary is dropped with action and no trigger is flagged.
    const bool ok = EditEntry(action.get());
    if (ok) {
        entries_.push_back({std::move(action), trigger});
        editedTriggers_[trigger] = true;
    }
    FillTree();
    return ok;
}

void PagePropertiesDlg::pushButton_addAction(bool) {
    // Index 1 is "Close Page", trigger 11 (key "C"); anything else counts as "Open Page", 10 (key
    // "O").
    AddAction(trigger_->currentIndex() == 1 ? 11 : 10, kind_->currentIndex());
}

void PagePropertiesDlg::pushButton_action_edit(bool) {
    const int entry = CurrentEntry();
    if (entry < 0)
        return;
    Entry& e = entries_[size_t(entry)];
    auto copy = e.action->CloneDictionary();
    if (!EditEntry(copy.get()))
        return;
    e.action = std::move(copy);
    editedTriggers_[e.trigger] = true;
    FillTree();
}

void PagePropertiesDlg::pushButton_action_delete(bool) {
    const int entry = CurrentEntry();
    if (entry < 0)
        return;
    // Read before the erase, after which this index holds another entry or none. The flag makes
    // acceptance drop the action from the page.
    editedTriggers_[entries_[size_t(entry)].trigger] = true;
    entries_.erase(entries_.begin() + entry);
    FillTree();
}

void PagePropertiesDlg::buttonBox_accepted() {
    if (document_ && page_) {
        if (unspecified_->isChecked())
            page_->RemoveAt("Tabs");
        else if (rows_->isChecked())
            page_->SetAtName("Tabs", "R");
        else if (columns_->isChecked())
            page_->SetAtName("Tabs", "C");
        else if (structure_->isChecked())
            page_->SetAtName("Tabs", "S");
        // Only the triggers the user edited are rebuilt, each as one chain in list order; the
        // others keep their entries exactly as they were.
        bool anyEdited = false;
        for (bool edited : editedTriggers_)
            anyEdited = anyEdited || edited;
        if (anyEdited) {
            CPDF_Dictionary* aa = page_->GetDictBy("AA");
            for (int trigger = 4; trigger <= 11; ++trigger) {
                if (!editedTriggers_[trigger])
                    continue;
                // The old key goes first; if no entry is left for the trigger it stays away, which
                // is how a deletion reaches the page.
                if (aa)
                    aa->RemoveAt(TriggerKey(trigger));
                CPDF_Dictionary* previous = nullptr;
                for (Entry& entry : entries_) {
                    if (entry.trigger != trigger)
                        continue;
                    // Created at the first entry that needs it, so a page left without actions
                    // gets no new AA.
                    if (!aa) {
                        aa = new CPDF_Dictionary;
                        page_->SetAt("AA", aa);
                    }
                    // Taken before the move, which empties entry.action; the document then owns
                    // the dictionary, and this pointer still serves to add Next to it.
                    CPDF_Dictionary* action = entry.action.get();
                    const FX_DWORD number = document_->AddIndirectObject(std::move(entry.action));
                    // For entries A and B of trigger 10, O refers to A and A's Next to B. B ends
                    // the chain, as its own Next was removed earlier.
                    if (previous)
                        previous->SetAtReference("Next", document_, number);
                    else
                        aa->SetAtReference(TriggerKey(trigger), document_, number);
                    previous = action;
                }
            }
            if (aa && aa->IsEmpty())
                page_->RemoveAt("AA");
        }
    }
    accept();
}
