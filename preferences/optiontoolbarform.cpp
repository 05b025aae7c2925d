/*
 * Editor for the application's toolbars: one list of toolbars, a tree of tools the chosen toolbar
 * does not hold, and a list of those it does. SetToolbarSettings reads the model into two maps
 * keyed by toolbar name, the ids in use and the ids still free; selecting a toolbar redraws both
 * tool views from these maps. Button handlers then change model, maps and widgets together, at
 * once rather than at a later save. Row n of the current tools list must stay entry n of that
 * toolbar's id list, because removing and moving work by index.
 */
#include "preferences/optiontoolbarform.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"
#include "app/util/uitext.h"
#include "preferences/toolbarcatalogue.h"
#include "preferences/toolbarsettings.h"

namespace {

// Function-local static, so one question is shared by all forms in the process and is built on
// first use. While it is empty, ResetAll shows its own message box.
OptionToolBarForm::ResetQuestion& Question() {
    static OptionToolBarForm::ResetQuestion question;
    return question;
}

OptionToolBarForm::MessageSink& Sink() {
    static OptionToolBarForm::MessageSink sink;
    return sink;
}

}  // namespace

ListWidgetController::ListWidgetController(QListWidget* list) : QObject(list), list_(list) {}

// Passing list_ to the item's constructor appends the row. The flags leave out ItemIsSelectable,
// so such a row can become current but not selected; the remove, up and down handlers therefore
// read the current row, not the selection.
void ListWidgetController::AddItem(const QString& text, const QIcon& icon) {
    auto* item = new QListWidgetItem(icon, text, list_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
}

// Deleting the item also takes its row out of the list, so the pointer is dead once this returns.
// Callers that emit the connected signals must read the row's text beforehand.
void ListWidgetController::onDeleteFromListItem(QListWidgetItem* item) {
    if (!list_ || !item)
        return;
    list_->removeItemWidget(item);
    delete item;
}

// Makes the row current and selected, then gives the list the keyboard focus. An index past the
// end, such as 0 on an empty list, moves only the focus. For the toolbar list, a change of current
// row also runs the handler that refills both tool views.
void ListWidgetController::setFocus(int index) {
    if (index < list_->count()) {
        list_->setCurrentRow(index);
        // The add-tool handler looks at selectedItems(), so the row has to be selected as well as
        // current.
        if (QListWidgetItem* item = list_->item(index))
            item->setSelected(true);
    }
    list_->setFocus(Qt::OtherFocusReason);
}

TreeWidgetController::TreeWidgetController(QTreeWidget* tree) : QObject(tree), tree_(tree) {}

// Each title goes in at position 0, so the rows end up in reverse: titles A, B, C are shown as C,
// B, A.
void TreeWidgetController::AddCategories(const QStringList& titles) {
    for (const QString& title : titles)
        tree_->insertTopLevelItem(0, new QTreeWidgetItem(QStringList{title}));
}

// Walks headings and tools alike, depth first, and returns the first row whose text matches. A
// heading and a tool with the same text are not told apart.
QTreeWidgetItem* TreeWidgetController::FindRow(const QString& text) const {
    QTreeWidgetItemIterator it(tree_);
    for (; *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// The category heading must already be in the tree, otherwise the tool is dropped silently.
// Insertion at 0 reverses the order of calls, as with the headings.
void TreeWidgetController::AddItem(int column, const QString& category, const QString& title, const QIcon& icon) {
    QTreeWidgetItem* parent = FindRow(category);
    if (!parent)
        return;
    auto* row = new QTreeWidgetItem;
    row->setText(column, title);
    row->setIcon(column, icon);
    parent->insertChild(0, row);
}

// The row argument only tells which parent to take from; what gets removed and deleted is the
// tree's current item. The caller must make the row current first, and must not use it afterwards.
void TreeWidgetController::TakeCurrentItem(QTreeWidgetItem* row) {
    QTreeWidgetItem* current = tree_->currentItem();
    if (!current || !row)
        return;
    if (QTreeWidgetItem* parent = row->parent())
        parent->takeChild(parent->indexOfChild(current));
    else
        tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(current));
    delete current;
}

// takeChildren() hands over ownership of the tool rows, hence the explicit delete. The heading
// itself stays, ready to be refilled.
void TreeWidgetController::ClearCategory(const QString& category) {
    if (QTreeWidgetItem* row = FindRow(category))
        qDeleteAll(row->takeChildren());
}

void TreeWidgetController::SelectItem(const QString& title) {
    if (QTreeWidgetItem* row = FindRow(title))
        tree_->setCurrentItem(row);
}

void OptionToolBarForm::SetResetQuestion(ResetQuestion question) {
    Question() = std::move(question);
}

void OptionToolBarForm::SetMessageSink(MessageSink sink) {
    Sink() = std::move(sink);
}

OptionToolBarForm::OptionToolBarForm(QWidget* parent, int iconPack) : QWidget(parent) {
    setObjectName(QStringLiteral("OptionToolBarForm"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("frame"));
    auto* topLayout = new QVBoxLayout(top);
    topLayout->addWidget(new QLabel(tr("Toolbars:")));
    toolbarList_ = new QListWidget;
    toolbarList_->setObjectName(QStringLiteral("listWidgetToolBars"));
    topLayout->addWidget(toolbarList_);
    auto* nameRow = new QHBoxLayout;
    nameEdit_ = new QLineEdit;
    nameEdit_->setObjectName(QStringLiteral("textEditNameToolBar"));
    auto* addToolbar = new QPushButton(tr("Add Toolbar"));
    addToolbar->setObjectName(QStringLiteral("pushButton_AddToolbar"));
    auto* deleteToolbar = new QPushButton(tr("Delete Toolbar"));
    deleteToolbar->setObjectName(QStringLiteral("pushButton_DeleteToolbar"));
    nameRow->addWidget(nameEdit_);
    nameRow->addWidget(addToolbar);
    nameRow->addWidget(deleteToolbar);
    topLayout->addLayout(nameRow);
    grid->addWidget(top, 0, 0, 1, 3);

    auto* middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("frame_2"));
    auto* middleLayout = new QHBoxLayout(middle);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("All tools:")));
    allTools_ = new QTreeWidget;
    allTools_->setObjectName(QStringLiteral("treeWidgetAllTools"));
    allTools_->setColumnCount(1);
    allTools_->setHeaderLabels({tr("Tools")});
    left->addWidget(allTools_);
    middleLayout->addLayout(left);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("pushButton_AddToolButton"));
    add->setArrowType(Qt::RightArrow);
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("pushButton_RemoveToolButton"));
    remove->setArrowType(Qt::LeftArrow);
    arrows->addWidget(add);
    arrows->addWidget(remove);
    arrows->addStretch();
    middleLayout->addLayout(arrows);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("Current toolbar tools:")));
    auto* rightRow = new QHBoxLayout;
    currentTools_ = new QListWidget;
    currentTools_->setObjectName(QStringLiteral("listWidget_CurrntToolbarTools"));
    rightRow->addWidget(currentTools_);
    auto* upDown = new QVBoxLayout;
    upDown->addStretch();
    auto* up = new QToolButton;
    up->setObjectName(QStringLiteral("pushButtonUp"));
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton;
    down->setObjectName(QStringLiteral("pushButtonDown"));
    down->setArrowType(Qt::DownArrow);
    upDown->addWidget(up);
    upDown->addWidget(down);
    upDown->addStretch();
    rightRow->addLayout(upDown);
    right->addLayout(rightRow);
    middleLayout->addLayout(right);
    grid->addWidget(middle, 1, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* resetAll = new QPushButton(tr("Reset All"));
    resetAll->setObjectName(QStringLiteral("pushButton_ResetToDeafault"));
    grid->addWidget(resetAll, 2, 2);

    // Icon edge by screen density and icon pack: at 96 dpi pack 1 gives 16 pixels and any other
    // pack 24; above 110 dpi the sizes double to 32 and 48.
    const int dpi = logicalDpiX();
    const int s = dpi <= 110 ? (iconPack == 1 ? 16 : 24) : (iconPack == 1 ? 32 : 48);
    allTools_->setIconSize(QSize(s, s));
    currentTools_->setIconSize(QSize(s, s));

    // Each controller is a child of its widget and is destroyed with it. They have to exist before
    // the connections below, which route the two delete signals to the controller of the matching
    // list.
    toolbarController_ = new ListWidgetController(toolbarList_);
    treeController_ = new TreeWidgetController(allTools_);
    itemController_ = new ListWidgetController(currentTools_);
    connect(this, &OptionToolBarForm::onDeleteFromListWidgetToolBarsItem, toolbarController_,
            &ListWidgetController::onDeleteFromListItem);
    connect(this, &OptionToolBarForm::onDeleteFromListWidgetExistItem, itemController_,
            &ListWidgetController::onDeleteFromListItem);
    resetMenu_ = new QMenu(resetAll);
    minimum_ = resetMenu_->addAction(tr("Minimum tools"));
    minimum_->setObjectName(QStringLiteral("action_Minimum_tools"));
    maximum_ = resetMenu_->addAction(tr("Maximum tools"));
    maximum_->setObjectName(QStringLiteral("action_Maximum_tools"));
    // With a menu attached, a click on the button opens the two choices instead of resetting
    // straight away.
    resetAll->setMenu(resetMenu_);

    connect(toolbarList_, &QListWidget::currentItemChanged, this,
            &OptionToolBarForm::on_listWidgetToolBars_currentItemChanged);
    connect(addToolbar, &QPushButton::clicked, this, &OptionToolBarForm::on_pushButton_AddToolbar_clicked);
    connect(deleteToolbar, &QPushButton::clicked, this, &OptionToolBarForm::on_pushButton_DeleteToolbar_clicked);
    connect(add, &QToolButton::clicked, this, &OptionToolBarForm::on_pushButton_AddToolButton_clicked);
    connect(remove, &QToolButton::clicked, this, &OptionToolBarForm::on_pushButton_RemoveToolButton_clicked);
    connect(up, &QToolButton::clicked, this, &OptionToolBarForm::on_pushButtonUp_clicked);
    connect(down, &QToolButton::clicked, this, &OptionToolBarForm::on_pushButtonDown_clicked);
    connect(maximum_, &QAction::triggered, this, &OptionToolBarForm::on_action_Maximum_tools_triggered);
    connect(minimum_, &QAction::triggered, this, &OptionToolBarForm::on_action_Minimum_tools_triggered);
}

OptionToolBarForm::~OptionToolBarForm() = default;

void OptionToolBarForm::ShowMessage(const QString& text) {
    if (Sink())
        Sink()(text);
    else
        QMessageBox::information(nullptr, QString(), text);
}

// Reverse lookup from shown title to id, needed because the rows carry only text. If two ids
// shared a title, the first in key order would be returned. An empty result means no such tool,
// and callers stop on it.
QString OptionToolBarForm::IdOfTitle(const QString& title) const {
    const QMap<QString, QString>& titles = ToolbarItemTitles();
    for (auto it = titles.constBegin(); it != titles.constEnd(); ++it)
        if (it.value() == title)
            return it.key();
    return QString();
}

// Appends to the toolbar list without clearing it, so the list must be empty on entry; ResetAll
// empties it before calling again. A null model leaves the form with handlers that change nothing.
void OptionToolBarForm::SetToolbarSettings(ToolBarSettings* settings) {
    model_ = settings;
    if (!model_)
        return;
    allIds_ = model_->AvailableItemIds();
    for (const QString& name : model_->ToolbarNames()) {
        toolbarList_->addItem(name);
        ToolBarData* data = model_->FindToolbar(name);
        const QStringList ids = data ? data->ItemIds() : QStringList();
        toolbarIds_[name] = ids;
        QStringList free;
        // The separator stays free even when used, since a toolbar may hold several. With ids
        // separator, a, b, c and a toolbar holding a and separator, the free list is separator, b,
        // c.
        for (const QString& id : allIds_)
            if (id == QLatin1String("separator") || !ids.contains(id))
                free << id;
        freeIds_[name] = free;
    }
    // Comes after both maps are filled, because selecting the first row triggers the handler that
    // reads them.
    toolbarController_->setFocus(0);
}

void OptionToolBarForm::WriteSettings() {
    GlobalSettings::Instance()->Remove(objectName());
}

// Redraws both tool views for the newly current toolbar. Clearing comes before the null test so
// that both are left empty when the last toolbar goes.
void OptionToolBarForm::on_listWidgetToolBars_currentItemChanged(QListWidgetItem* current, QListWidgetItem*) {
    currentTools_->clear();
    allTools_->clear();
    if (!current || !model_)
        return;
    const QString name = current->text();
    for (const QString& id : toolbarIds_.value(name)) {
        if (id == QLatin1String("separator"))
            currentTools_->addItem(UiText::Separator());
        else
            currentTools_->addItem(new QListWidgetItem(model_->ItemIcon(id), ToolbarItemTitles().value(id)));
    }
    QStringList titles;
    for (const QString& category : ToolbarCategoryOrder())
        titles << ToolbarCategoryTitles().value(category);
    treeController_->AddCategories(titles);
    const QStringList free = freeIds_.value(name);
    for (const QString& category : ToolbarCategoryOrder())
        for (const QString& id : ToolbarCatalogue().value(category))
            if (free.contains(id) && id != QLatin1String("separator"))
                treeController_->AddItem(0, ToolbarCategoryTitles().value(category), ToolbarItemTitles().value(id),
                                         model_->ItemIcon(id));
    // Every category open, so that typing an item's title finds it.
    allTools_->expandAll();
}

// Checks the name first, then registers the toolbar with no tools and every id free. The
// comparison is case-sensitive, so "Main" and "main" can both exist.
void OptionToolBarForm::on_pushButton_AddToolbar_clicked() {
    const QString name = nameEdit_->text();
    if (name.isEmpty()) {
        nameEdit_->setFocus();
        QToolTip::showText(mapToGlobal(nameEdit_->pos() + QPoint(0, 10)), tr("Please, name new toolbar"));
        return;
    }
    if (!toolbarList_->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        ShowMessage(tr("ToolBar with this name already exist."));
        return;
    }
    // The name is a settings key: "/" and "\" would split it and lose the toolbar's items.
    if (!AbstractToolbarSettings::IsValidToolbarName(name)) {
        ShowMessage(tr("A toolbar name cannot contain \"/\" or \"\\\"."));
        return;
    }
    if (!model_)
        return;
    toolbarList_->addItem(name);
    model_->AddToolbar(name, false);
    toolbarIds_[name] = QStringList();
    freeIds_[name] = allIds_;
    // Selecting the new last row redraws the views, so the map entries above must be in place by
    // now.
    toolbarController_->setFocus(toolbarList_->count() - 1);
}

void OptionToolBarForm::on_pushButton_DeleteToolbar_clicked() {
    QListWidgetItem* row = toolbarList_->currentItem();
    if (!row || !model_)
        return;
    // A copy is needed: the signal below deletes the row, while the name is still used for the
    // model and both maps.
    const QString name = row->text();
    emit onDeleteFromListWidgetToolBarsItem(row);
    model_->RemoveToolbar(name);
    freeIds_.remove(name);
    toolbarIds_.remove(name);
}

void OptionToolBarForm::on_pushButton_AddToolButton_clicked() {
    const QList<QListWidgetItem*> toolbars = toolbarList_->selectedItems();
    const QList<QTreeWidgetItem*> rows = allTools_->selectedItems();
    if (toolbars.isEmpty() || rows.isEmpty() || !model_)
        return;
    const QString name = toolbars.first()->text();
    QTreeWidgetItem* row = rows.first();
    const QString title = row->text(0);
    // Only a top-level row with the separator category's title counts as a separator; other
    // headings are rejected just below.
    const bool separatorRow = !row->parent() && title == ToolbarCategoryTitles().value(QStringLiteral("separator"));
    const QString id = separatorRow ? QStringLiteral("separator") : IdOfTitle(title);
    if (id.isEmpty() || (!separatorRow && !row->parent()))
        return;
    if (id != QLatin1String("separator") && toolbarIds_.value(name).contains(id))
        return;
    model_->AddItemToToolbar(name, id, AbstractToolbarSettings::CategoryOfItem(id));
    if (id == QLatin1String("separator")) {
        itemController_->AddItem(title, QIcon());
    } else {
        // TakeCurrentItem deletes the current item, so the row is made current first. The title
        // was copied earlier because the row is gone after this.
        allTools_->setCurrentItem(row);
        treeController_->TakeCurrentItem(row);
        itemController_->AddItem(title, model_->ItemIcon(id));
        freeIds_[name].removeAll(id);
    }
    toolbarIds_[name].append(id);
}

void OptionToolBarForm::on_pushButton_RemoveToolButton_clicked() {
    QListWidgetItem* toolbar = toolbarList_->currentItem();
    QListWidgetItem* row = currentTools_->currentItem();
    if (!toolbar || !row || !model_)
        return;
    const QString name = toolbar->text();
    const int index = currentTools_->row(row);
    const bool separator = row->text() == UiText::Separator();
    const QString id = separator ? QStringLiteral("separator") : IdOfTitle(row->text());
    if (id.isEmpty())
        return;
    // Removal goes by index, not id, since several separators in one toolbar share the same id.
    model_->RemoveItemFromToolbar(name, index);
    if (!separator) {
        freeIds_[name].append(id);
        const QString category = AbstractToolbarSettings::CategoryOfItem(id);
        const QString categoryTitle = ToolbarCategoryTitles().value(category);
        // The whole category is rebuilt instead of inserting one row, so the returned tool takes
        // its usual place among the others rather than landing on top.
        treeController_->ClearCategory(categoryTitle);
        for (const QString& other : ToolbarCatalogue().value(category))
            if (freeIds_.value(name).contains(other))
                treeController_->AddItem(0, categoryTitle, ToolbarItemTitles().value(other), model_->ItemIcon(other));
    }
    // Highlights the returned tool in the tree. This needs the row's text, so the signal that
    // deletes the row comes last.
    treeController_->SelectItem(row->text());
    if (index < toolbarIds_[name].size())
        toolbarIds_[name].removeAt(index);
    emit onDeleteFromListWidgetExistItem(row);
}

void OptionToolBarForm::on_pushButtonUp_clicked() {
    QListWidgetItem* toolbar = toolbarList_->currentItem();
    const int a = currentTools_->currentRow();
    // Covers both no current row (-1) and the top row (0), which has nowhere to go.
    if (!toolbar || a <= 0 || !model_)
        return;
    const QString name = toolbar->text();
    // The same swap is made in the id list, the widget and the model's toolbar; skipping one would
    // make later index-based edits hit the wrong tool.
    toolbarIds_[name].swapItemsAt(a, a - 1);
    currentTools_->insertItem(a - 1, currentTools_->takeItem(a));
    if (ToolBarData* data = model_->FindToolbar(name))
        data->SwapItems(a, a - 1);
    // Keeps the moved tool current, so repeated clicks carry it further.
    currentTools_->setCurrentRow(a - 1);
}

void OptionToolBarForm::on_pushButtonDown_clicked() {
    QListWidgetItem* toolbar = toolbarList_->currentItem();
    const int a = currentTools_->currentRow();
    if (!toolbar || !model_)
        return;
    const QString name = toolbar->text();
    // Stops at the last row: with three tools, a = 2 is not below 2. An empty toolbar gives a
    // limit of -1 and also returns.
    if (a < 0 || a >= toolbarIds_.value(name).size() - 1)
        return;
    toolbarIds_[name].swapItemsAt(a, a + 1);
    // The row is taken out before the insertion, so its old neighbour has already slid up to a,
    // and a + 1 lands right behind it.
    currentTools_->insertItem(a + 1, currentTools_->takeItem(a));
    if (ToolBarData* data = model_->FindToolbar(name))
        data->SwapItems(a, a + 1);
    currentTools_->setCurrentRow(a + 1);
}

// Asks first, with Cancel as the default button, then removes all toolbars from the list, model
// and maps, lets the model create the chosen set and reloads the form from it.
void OptionToolBarForm::ResetAll(bool maximum) {
    const bool ok = Question() ? Question()()
                               : QMessageBox::question(nullptr, QString(),
                                                       tr("Are you sure you want to reset all toolbars to default settings?"),
                                                       QMessageBox::Ok | QMessageBox::Cancel,
                                                       QMessageBox::Cancel) == QMessageBox::Ok;
    if (!ok || !model_)
        return;
    // Runs from the end because each signal deletes a row: with three toolbars, rows 2, 1, 0 go in
    // turn and the remaining indexes stay valid.
    for (int i = toolbarList_->count() - 1; i >= 0; --i) {
        QListWidgetItem* row = toolbarList_->item(i);
        const QString name = row->text();
        emit onDeleteFromListWidgetToolBarsItem(row);
        model_->RemoveToolbar(name);
        freeIds_.remove(name);
        toolbarIds_.remove(name);
    }
    if (maximum)
        model_->CreateMaximumTools();
    else
        model_->CreateMinimumTools();
    SetToolbarSettings(model_);
    toolbarController_->setFocus(0);
}

void OptionToolBarForm::on_action_Maximum_tools_triggered() {
    ResetAll(true);
}

void OptionToolBarForm::on_action_Minimum_tools_triggered() {
    ResetAll(false);
}
