/*
 * Edits one bookmark record. Title, style and colour go into the caller's record as soon as they
 * change, while actions are gathered in a PDFActionList owned by the dialog and saved on OK.
 * SetBookmark or SetNewBookmark must run before the dialog is shown, and the record must outlive
 * it. Handlers that change the actions end in UpdateActionList, which rebuilds the tree and the
 * go-to group from the list. Two flags steer this: updating_ keeps the dialog's own filling from
 * being taken for user input, and changed_ decides whether OK saves the actions.
 */
#include "scripting/bookmarkproperties.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/constants.h"
#include "app/widgets/qtcolorcombobox.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "scripting/actioneditors.h"
#include "scripting/actiongroup.h"
#include "scripting/scriptdialogs.h"
#include "model/pdfbookmark.h"

BookmarksDialogProp::BookmarksDialogProp(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BookmarksDialogProp"));
    setWindowTitle(tr("Bookmark Properties"));
    resize(386, 407);
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabs);

    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("tab"));
    auto* optionsLayout = new QVBoxLayout(options);
    auto* textGroup = new QGroupBox(tr("Text"), options);
    textGroup->setObjectName(QStringLiteral("groupBox_6"));
    title_ = new QPlainTextEdit(textGroup);
    title_->setObjectName(QStringLiteral("plainTextEdit"));
    // A title holds no tabs: Tab moves on to the next control.
    title_->setTabChangesFocus(true);
    (new QVBoxLayout(textGroup))->addWidget(title_);
    optionsLayout->addWidget(textGroup);
    goTo_ = new QGroupBox(tr("Goto a Page View"), options);
    goTo_->setObjectName(QStringLiteral("gb_action"));
    goTo_->setCheckable(true);
    goTo_->setChecked(false);
    auto* goToLayout = new QHBoxLayout(goTo_);
    goToLayout->addWidget(new QLabel(tr("Page Number"), goTo_));
    page_ = new QSpinBox(goTo_);
    page_->setObjectName(QStringLiteral("spinBox_pageNo"));
    page_->setRange(1, 100000);
    goToLayout->addWidget(page_);
    auto* setPosition = new QPushButton(tr("Set current position"), goTo_);
    setPosition->setObjectName(QStringLiteral("pushButton_setPosition"));
    goToLayout->addWidget(setPosition);
    optionsLayout->addWidget(goTo_);
    auto* appearance = new QGroupBox(tr("Appearance"), options);
    appearance->setObjectName(QStringLiteral("groupBox_3"));
    auto* appearanceLayout = new QFormLayout(appearance);
    style_ = new QComboBox(appearance);
    style_->setObjectName(QStringLiteral("comboBox"));
    // The index is stored as the record's style, so the order of these entries must not change.
    style_->addItems({tr("Plain"), tr("Italic"), tr("Bold"), tr("Italic & Bold")});
    color_ = new QtColorComboBox(appearance);
    color_->setObjectName(QStringLiteral("comboColor"));
    color_->AddStandardColors(true);
    color_->SetColorDialogEnabled(false);
    appearanceLayout->addRow(tr("Style"), style_);
    appearanceLayout->addRow(tr("Color"), color_);
    optionsLayout->addWidget(appearance);
    optionsLayout->addStretch();
    tabs->addTab(options, tr("Options"));

    auto* actionsTab = new QWidget;
    actionsTab->setObjectName(QStringLiteral("tab_2"));
    auto* actionsLayout = new QVBoxLayout(actionsTab);
    const AddActionGroup addGroup = MakeAddActionGroup(actionsTab, {tr("Mouse Up")});
    kind_ = addGroup.kind;
    QPushButton* add = addGroup.add;
    actionsLayout->addWidget(addGroup.group);
    auto* listGroup = new QGroupBox(tr("Actions"), actionsTab);
    listGroup->setObjectName(QStringLiteral("groupBox_5"));
    auto* listLayout = new QVBoxLayout(listGroup);
    tree_ = new QTreeWidget(listGroup);
    tree_->setObjectName(QStringLiteral("treeWidget_action"));
    tree_->setHeaderHidden(true);
    listLayout->addWidget(tree_);
    delete_ = new QPushButton(tr("Delete"), listGroup);
    delete_->setObjectName(QStringLiteral("pushButton_action_delete"));
    delete_->setEnabled(false);
    edit_ = new QPushButton(tr("Edit"), listGroup);
    edit_->setObjectName(QStringLiteral("pushButton_action_edit"));
    edit_->setEnabled(false);
    auto* listButtons = new QHBoxLayout;
    listButtons->addStretch();
    listButtons->addWidget(edit_);
    listButtons->addWidget(delete_);
    listLayout->addLayout(listButtons);
    actionsLayout->addWidget(listGroup);
    tabs->addTab(actionsTab, tr("Actions"));
    tabs->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &BookmarksDialogProp::buttonBox_accepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Return is a line break in the title: Ctrl+Return accepts, as in the script editors.
    auto* accept = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(accept, &QShortcut::activated, this, &BookmarksDialogProp::buttonBox_accepted);
    connect(title_, &QPlainTextEdit::textChanged, this, &BookmarksDialogProp::lineEdit_Text);
    connect(style_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BookmarksDialogProp::comboBox_style);
    // The colour is taken when the user chooses one, not for every entry passed on the way.
    connect(color_, &QtColorComboBox::activated, this, &BookmarksDialogProp::comboColor_activated);
    // clicked comes from the user alone, unlike toggled, so the setChecked call in
    // UpdateActionList does not add or remove actions.
    connect(goTo_, &QGroupBox::clicked, this, &BookmarksDialogProp::gb_toggled);
    // Taken when editing ends, not on each digit: typing 12 would otherwise set page 1 on the way.
    connect(page_, &QSpinBox::editingFinished, this, &BookmarksDialogProp::valueChangedPageNo);
    connect(setPosition, &QPushButton::clicked, this, &BookmarksDialogProp::pushButton_setPosition);
    connect(add, &QPushButton::clicked, this, &BookmarksDialogProp::pushButton_addAction);
    connect(delete_, &QPushButton::clicked, this, &BookmarksDialogProp::pushButton_action_delete);
    connect(edit_, &QPushButton::clicked, this, &BookmarksDialogProp::pushButton_action_edit);
    // The "Mouse Up" row at the top carries no index, so a click on it leaves both buttons
    // disabled.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const bool action = item && item->data(0, Qt::UserRole).isValid();
        // The types for which one of the two editors has a page. Actions of other types can be
        // deleted but not edited.
        static const QSet<int> kEditable = {1, 4, 6, 9, 10, 11, 12, 14};
        delete_->setEnabled(action);
        edit_->setEnabled(action && kEditable.contains(actions_->GetActionType(item->data(0, Qt::UserRole).toInt())));
    });
}

// Defined here because destroying actions_ needs the full type of PDFActionList.
BookmarksDialogProp::~BookmarksDialogProp() = default;

// Loads an existing bookmark. updating_ is set while the widgets are filled, or their change
// signals would write back into the record.
void BookmarksDialogProp::SetBookmark(PDFBookmark* record, CPDF_Document* document, const dest_t& view,
                                      const QString& documentFolder) {
    record_ = record;
    document_ = document;
    view_ = view;
    folder_ = documentFolder;
    updating_ = true;
    actions_ = std::make_unique<PDFActionList>(record->actionObjNum, nullptr, nullptr, document);
    // The go-to is added to the dialog's list alone and changed_ stays as it was, so opening the
    // dialog and pressing OK does not turn a plain destination into an action.
    if (actions_->Count() == 0 && record->actionObjNum <= 0 && record->page > 0) {
        // A bookmark with a plain destination shows it as a go-to.
        dest_t dest;
        dest.pageId = record->page;
        dest.top = record->top;
        dest.left = record->left;
        dest.zoom = record->zoom;
        dest.fitMode = record->fitMode;
        actions_->SetGoToDestination(dest, false);
    }
    title_->setPlainText(record->title);
    // A style outside 0 to 3 is shown as the nearest valid entry; the record keeps its own value
    // until the user picks another.
    style_->setCurrentIndex(qBound(0, record->style, 3));
    color_->SetCurrentColor(QColor(record->red, record->green, record->blue));
    updating_ = false;
    UpdateActionList();
    title_->setFocus();
}

// Starts with an empty list and a go-to at the current view. An empty title is replaced in the
// record itself, because lineEdit_Text does nothing while updating_ is set.
void BookmarksDialogProp::SetNewBookmark(PDFBookmark* record, CPDF_Document* document, const dest_t& view,
                                         const QString& documentFolder) {
    record_ = record;
    document_ = document;
    view_ = view;
    folder_ = documentFolder;
    updating_ = true;
    actions_ = std::make_unique<PDFActionList>(0, nullptr, nullptr, document);
    if (record->title.isEmpty())
        record->title = QStringLiteral("untitled");
    actions_->SetGoToDestination(view, false);
    title_->setPlainText(record->title);
    updating_ = false;
    UpdateActionList();
    // With the whole title selected, the first key typed replaces it.
    title_->selectAll();
    title_->setFocus();
    // A new bookmark has to be saved on OK even if the user touched nothing, or its go-to would be
    // lost.
    changed_ = true;
}

// Shows the list afresh after a change. Rows hold positions in the list, and these shift when an
// action is removed, so the tree is rebuilt rather than patched.
void BookmarksDialogProp::UpdateActionList() {
    // The earlier value is put back at the end, not false, so a caller that is still filling the
    // dialog stays protected.
    const bool wasUpdating = updating_;
    updating_ = true;
    tree_->clear();
    // The group's state is set once: switching it off on the way would disable the page box
    // and take the keyboard away from it.
    bool goTo = false;
    int page = 0;
    if (actions_ && actions_->Count() > 0) {
        auto* top = new QTreeWidgetItem(tree_, {tr("Mouse Up")});
        for (int i = 0; i < actions_->Count(); ++i) {
            auto* item = new QTreeWidgetItem(top, {GetActionTypeName(actions_->GetActionType(i))});
            item->setData(0, Qt::UserRole, i);
            // If there are several go-to actions, the page of the last one is shown.
            if (actions_->GetActionType(i) == 1) {
                goTo = true;
                page = actions_->GetDestPageNumber(i);
            }
        }
    }
    goTo_->setChecked(goTo);
    // Without a go-to the page is 0, which the box raises to its minimum of 1.
    page_->setValue(page);
    tree_->expandAll();
    // Clearing the tree dropped the selection, so the buttons wait for the next click on a row.
    delete_->setEnabled(false);
    edit_->setEnabled(false);
    updating_ = wasUpdating;
}

void BookmarksDialogProp::lineEdit_Text() {
    if (record_ && !updating_)
        record_->title = title_->toPlainText();
}

void BookmarksDialogProp::comboBox_style(int index) {
    if (record_ && !updating_)
        record_->style = index;
}

// An invalid colour has no components worth storing, so the record keeps the old ones.
void BookmarksDialogProp::comboColor_activated(const QColor& color) {
    if (!record_ || updating_ || !color.isValid())
        return;
    record_->red = color.red();
    record_->green = color.green();
    record_->blue = color.blue();
}

// Checking the group adds a go-to at the view the dialog was opened with; unchecking removes the
// go-to actions and leaves the others alone.
void BookmarksDialogProp::gb_toggled(bool on) {
    if (!actions_)
        return;
    if (on)
        actions_->SetGoToDestination(view_, false);
    else
        actions_->RemoveGoToActions();
    changed_ = true;
    UpdateActionList();
}

void BookmarksDialogProp::valueChangedPageNo() {
    // The page box can lose the focus during a rebuild and then reports the end of editing;
    // updating_ stops that from changing the list again.
    if (updating_ || !actions_ || !document_)
        return;
    changed_ = true;
    // Page 3 in the box is index 2 here. The destination then holds the object number of the page,
    // not the index.
    CPDF_Dictionary* page = document_->GetPage(page_->value() - 1);
    dest_t dest;
    dest.pageId = page ? int(page->GetObjNum()) : 0;
    // A typed page has no position of its own: a top of -1, zoom 0 and fit 0 make it an XYZ
    // destination without a set top or zoom.
    dest.top = -1;
    dest.left = 0;
    dest.zoom = 0;
    dest.fitMode = 0;
    actions_->SetGoToDestination(dest, true);
    UpdateActionList();
}

void BookmarksDialogProp::pushButton_setPosition(bool) {
    if (!actions_)
        return;
    changed_ = true;
    actions_->SetGoToDestination(view_, true);
    UpdateActionList();
}

// The action editor for one action of the list: the small one for go-to, launch, web address
// and named actions, the full one for the others.
bool BookmarksDialogProp::EditAction(int position) {
    // The split has to agree with the cases in each editor's SetAction, and with kEditable in the
    // constructor.
    const int type = actions_->GetActionType(position);
    if (type == 1 || type == 4 || type == 6 || type == 10) {
        EditActionSmallForm editor(this);
        // Must come before SetAction, which needs the page height of the view to convert the top.
        editor.SetCurrentView(view_);
        editor.SetAction(actions_.get(), position, folder_);
        return editor.exec() == QDialog::Accepted;
    }
    EditActionForm editor(this);
    // Must come before SetAction too, which builds its rows from these names.
    editor.SetFieldNames(GetFormFieldNames(document_, true, 0));
    editor.SetAction(actions_.get(), position);
    return editor.exec() == QDialog::Accepted;
}

// The editors work on an entry already in the list, so the action is added first and taken out
// again if the user cancels.
void BookmarksDialogProp::pushButton_addAction(bool) {
    if (!actions_)
        return;
    // In the order of the kinds in MakeAddActionGroup; index 3, for example, is "Reset form" and
    // so ResetForm.
    static const char* const kKinds[] = {"GoTo", "Launch", "URI", "ResetForm", "Hide", "SubmitForm", "JavaScript"};
    const int kind = kind_->currentIndex();
    // The index is -1 when the box has no current entry, and the table has seven names.
    if (kind < 0 || kind > 6)
        return;
    const int position = actions_->AddAction(kKinds[kind]);
    // A new go-to starts at the current view, so the editor has a destination to show.
    if (kind == 0)
        actions_->SetDestination(view_.pageId, int(view_.left), int(view_.top), float(view_.zoom), 0, position);
    if (!EditAction(position)) {
        actions_->RemoveAction(position);
        UpdateActionList();
        return;
    }
    changed_ = true;
    UpdateActionList();
}

// Other types go straight to their editor; a go-to first asks whether the current view should be
// taken.
void BookmarksDialogProp::pushButton_action_edit(bool) {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || !actions_ || !item->data(0, Qt::UserRole).isValid())
        return;
    const int position = item->data(0, Qt::UserRole).toInt();
    if (actions_->GetActionType(position) == 1) {
        // A go-to is most often pointed at the current view; "Custom" edits it in full.
        QMessageBox ask(QMessageBox::Question, QString::fromLatin1(Pardeel::kProductName),
                        tr("Do you want to set the current position?"), QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("setCurrentPosition"));
        ask.setDefaultButton(QMessageBox::Yes);
        QPushButton* custom = ask.addButton(tr("Custom"), QMessageBox::ActionRole);
        const int answer = ask.exec();
        // exec() has no standard value for a button added by hand, so Custom is recognised by its
        // pointer. Answering No leaves the action as it is.
        if (ask.clickedButton() == custom) {
            if (EditAction(position))
                changed_ = true;
        } else if (answer == QMessageBox::Yes) {
            changed_ = true;
            actions_->SetGoToDestination(view_, true);
        }
        UpdateActionList();
        return;
    }
    if (EditAction(position))
        changed_ = true;
    UpdateActionList();
}

void BookmarksDialogProp::pushButton_action_delete(bool) {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || !actions_)
        return;
    changed_ = true;
    // The top row has no index and removes nothing.
    if (item->data(0, Qt::UserRole).isValid())
        actions_->RemoveAction(item->data(0, Qt::UserRole).toInt());
    UpdateActionList();
}

// Saves the actions and brings the record into line with them. Title, style and colour are already
// in the record by now.
void BookmarksDialogProp::buttonBox_accepted() {
    // A page number typed a moment ago takes effect first.
    if (page_->hasFocus())
        valueChangedPageNo();
    // With nothing changed, the record keeps its action number and its plain destination.
    if (changed_ && actions_ && record_) {
        const int number = actions_->Save();
        record_->actionObjNum = number;
        // Clears the old page first, so it cannot outlive an action list that no longer begins
        // with a go-to.
        record_->page = -1;
        // A leading go-to is copied into the record as well, so its page and position can be read
        // there without opening the action.
        if (number > 0 && actions_->GetActionType(0) == 1) {
            if (CPDF_Array* dest = actions_->GetDest(0)) {
                // Entry 0 is the page. If it is not a dictionary the record's page stays at -1.
                CPDF_Dictionary* page = dest->GetDictAt(0);
                record_->page = page ? int(page->GetObjNum()) : -1;
                const CFX_ByteString fit = dest->GetStringAt(1);
                // The position is copied for XYZ, where entries 2, 3 and 4 are left, top and zoom.
                // A missing fit name is read as XYZ, as in the small editor.
                if (fit == "XYZ" || fit.IsEmpty()) {
                    record_->fitMode = 0;
                    record_->left = dest->GetNumberAt(2);
                    CPDF_Object* top = dest->GetDirectObjectAt(3);
                    // A null top means that none was given and is kept as -1, not as 0, which
                    // would be the bottom of the page.
                    record_->top = top && top->IsNumber() ? dest->GetNumberAt(3) : -1;
                    record_->zoom = dest->GetNumberAt(4);
                }
            }
        }
    }
    accept();
}
