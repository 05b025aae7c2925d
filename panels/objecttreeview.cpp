/*
 * Builds the panel's tree of objects or comments, its two filter menus and its expand/collapse
 * menu. A fill needs a fixed order: SetMode, then the add methods that gather rows in collected_,
 * then FinishFill, which hands them to the tree widget and filters them; Clear drops the old rows
 * before a refill. Rows carry an object_info_t, and selection, filtering and searching read that
 * value rather than the row text. Clear and the add methods raise busy_ and FinishFill lowers it;
 * while it is up, itemSelectionChanged emits nothing.
 */
#include "panels/objecttreeview.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/uitext.h"
#include "shapes/annotshape.h"

namespace {

// Positions of the type entries in the objects filter menu.
enum ObjectFilter {
    // The values are indexes into objectTypes_, so their order must match the labels the
    // constructor passes for the objects menu. FilterText is 0 and belongs to the first label; a
    // new entry has to go into both lists at the same place.
    FilterText,
    FilterImages,
    FilterPaths,
    FilterShadings,
    FilterContainers,
    FilterForms,
    FilterComments
};
// Positions of the type entries in the forms filter menu.
enum FormFilter {
    // These index formTypes_ in the same way and must match the label order of the forms menu.
    FilterTextFields,
    FilterListBoxes,
    FilterComboBoxes,
    FilterCheckBoxes,
    FilterRadioButtons,
    FilterButtons,
    FilterLinks,
    FilterSignatures
};

// Annotation types above this one are comments.
constexpr int kLastNonComment = 9;

// Returns the menu position for a row, or -1 when no entry covers it, as for a page row with kind
// -1. Kind 6 is split by annotation type: type 9 still counts as a form, type 10 is the first to
// count as a comment.
int ObjectFilterFor(const object_info_t& info) {
    switch (info.kind) {
        case 1:
            return FilterPaths;
        case 2:
            return FilterText;
        case 3:
            return FilterImages;
        case 4:
            return FilterShadings;
        case 5:
            return FilterContainers;
        case 6:
            return info.annotType > kLastNonComment ? FilterComments : FilterForms;
        default:
            return -1;
    }
}

// Looks at the annotation type alone. Type 8 and types above 9 have no entry and give -1, so
// FilterRow shows such rows under "All" and otherwise leaves them as they were.
int FormFilterFor(const object_info_t& info) {
    switch (info.annotType) {
        case 1:
            return FilterButtons;
        case 2:
            return FilterCheckBoxes;
        case 3:
            return FilterRadioButtons;
        case 4:
            return FilterComboBoxes;
        case 5:
            return FilterListBoxes;
        case 6:
            return FilterTextFields;
        case 7:
            return FilterSignatures;
        case 9:
            return FilterLinks;
        default:
            return -1;
    }
}

// Shows or hides a row by its filter entry; a row without entry keeps its visibility.
void FilterRow(QTreeWidgetItem* row, QAction* all, const QList<QAction*>& types, int entry) {
    // "All" is tested first, so it also brings back rows whose entry is -1. Otherwise entry picks
    // the action to ask: with only Images checked, a row with entry 1 is shown and a row with
    // entry 0 is hidden.
    if (all->isChecked())
        row->setHidden(false);
    else if (entry >= 0 && entry < types.size())
        row->setHidden(!types.at(entry)->isChecked());
}

// Stores the value under Qt::UserRole, the role RowInfo reads. RowInfo looks at column 0 only, so
// a row needs its value there to take part in selection and filtering.
void SetInfo(QTreeWidgetItem* item, int column, const object_info_t& info) {
    item->setData(column, Qt::UserRole, QVariant::fromValue(info));
}

}  // namespace

// The widgets are children of this panel and go with it, while the three menus are held by
// unique_ptr members. busy_ starts out true, so no selection is emitted before the first
// FinishFill.
ObjectTreeView::ObjectTreeView(QWidget* parent) : QWidget(parent) {
    qRegisterMetaType<object_info_t>("object_info_t");
    setObjectName(QStringLiteral("ObjectTreeView"));
    resize(400, 673);
    setWindowTitle(tr("Object TreeView"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    title_ = new QLabel(tr("Object TreeView"), this);
    title_->setObjectName(QStringLiteral("label_info"));
    viewButton_ = new QToolButton(this);
    viewButton_->setObjectName(QStringLiteral("toolButton_view"));
    viewButton_->setText(tr("Show"));
    viewButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    viewButton_->setAutoRaise(true);
    viewButton_->setPopupMode(QToolButton::InstantPopup);
    optionsButton_ = new QToolButton(this);
    optionsButton_->setObjectName(QStringLiteral("toolButton_options"));
    optionsButton_->setText(tr("Options"));
    optionsButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    optionsButton_->setAutoRaise(true);
    optionsButton_->setPopupMode(QToolButton::InstantPopup);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("treeWidget"));
    tree_->setColumnCount(2);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setAlternatingRowColors(true);
    tree_->header()->setDefaultSectionSize(200);
    tree_->setHeaderLabels({tr("Page"), QString()});
    grid->addWidget(title_, 0, 0);
    grid->addWidget(viewButton_, 0, 1);
    grid->addWidget(optionsButton_, 0, 2);
    grid->addWidget(tree_, 1, 0, 1, 3);
    grid->setColumnStretch(0, 1);

    const QSize iconSize = ThemeManager::ToolbarIconSizeForWidget(this);
    viewButton_->setIconSize(iconSize);
    optionsButton_->setIconSize(iconSize);
    tree_->setIconSize(iconSize);
    const auto theme = ThemeManager::Instance();
    if (theme)
        theme->SetIcon(optionsButton_, ThemeManagerUtils::MakeActionIcon(QStringLiteral("configure")));
    else
        optionsButton_->setIcon(ThemeManagerUtils::MakeActionIcon(QStringLiteral("configure")).Normal());

    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &ObjectTreeView::itemSelectionChanged);

    optionsMenu_ = std::make_unique<QMenu>();
    connect(optionsMenu_->addAction(tr("Expand All")), &QAction::triggered, this, &ObjectTreeView::ExpandAll);
    connect(optionsMenu_->addAction(tr("Collapse All")), &QAction::triggered, this,
            &ObjectTreeView::CollapseAll);
    // QToolButton::setMenu does not take ownership, so the menu must outlive its use by the
    // button; the destructor detaches it.
    optionsButton_->setMenu(optionsMenu_.get());

    if (theme)
        theme->TrackWidget(tree_);
    LoadIcons();

    objectMenu_ =
        MakeFilterMenu({UiText::Text(), tr("Images"), tr("Paths"), tr("Shadings"), tr("Containers"),
                        UiText::Forms(), UiText::Comments()},
                       objectAll_, objectTypes_, &ObjectTreeView::cc_view_all, &ObjectTreeView::cc_view_obj);
    formMenu_ = MakeFilterMenu({tr("Text Fields"), tr("List Boxes"), tr("Combo Boxes"), tr("Check Boxes"),
                                tr("Radio Buttons"), tr("Buttons"), tr("Links"), tr("Signatures")},
                               formAll_, formTypes_, &ObjectTreeView::cc_view_all_form,
                               &ObjectTreeView::cc_view_form);
    // No filter menu is attached yet; SetMode picks one and shows the button.
    viewButton_->hide();
}

// The menus are members and are destroyed before the base class deletes the child buttons, so they
// are taken off the buttons first. Clear also frees rows of a fill that never reached FinishFill.
ObjectTreeView::~ObjectTreeView() {
    Clear();
    viewButton_->setMenu(nullptr);
    optionsButton_->setMenu(nullptr);
}

// Hands back the "All" action through all and the type actions through entries, in label order.
// That order is what turns a filter position into an action. The menu has no parent, so the caller
// owns it.
std::unique_ptr<QMenu> ObjectTreeView::MakeFilterMenu(const QStringList& types,
                                                      QAction*& all,
                                                      QList<QAction*>& entries,
                                                      void (ObjectTreeView::*onAll)(bool),
                                                      void (ObjectTreeView::*onType)(bool)) {
    auto menu = std::make_unique<QMenu>();
    all = menu->addAction(tr("All"));
    all->setCheckable(true);
    all->setChecked(true);
    // QAction::triggered is not emitted by setChecked, so ChooseFilter can change the check marks
    // without calling the slots again.
    connect(all, &QAction::triggered, this, onAll);
    menu->addSeparator();
    for (const QString& text : types) {
        QAction* entry = menu->addAction(text);
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, onType);
        entries << entry;
    }
    return menu;
}

// Fills the two tables IconFor searches: kindIcons_ for kinds 1 to 5 and annotIcons_ for the
// annotation types of kind 6. It has to run before rows are added, or they would get empty icons.
void ObjectTreeView::LoadIcons() {
    using namespace ThemeManagerUtils;
    kindIcons_ = {{1, MakeToolbarIcon(QStringLiteral("draw-rectangle"))},
                  {2, MakeTreeViewIcon(QStringLiteral("view-text"))},
                  {3, MakeTreeViewIcon(QStringLiteral("view-image"))},
                  {4, MakeToolbarIcon(QStringLiteral("draw-ellipse"))},
                  {5, MakeTreeViewIcon(QStringLiteral("view-catalog"))}};
    struct Row {
        int type;
        const char* name;
        // Chooses the maker: MakeTreeViewIcon when true, MakeToolbarIcon when false.
        bool tree;
    };
    static const Row kAnnotIcons[] = {
        {1, "button", false},
        {2, "checkbox", false},
        {3, "radiobutton", false},
        {4, "combobox", false},
        {5, "listbox", false},
        {6, "text-field", false},
        {7, "view-certificate", true},
        {8, "view-barcode", false},
        {9, "view-link", true},
        {10, "insert-annotation", false},
        {11, "highlight-color", false},
        {12, "format-text-underline-comment", false},
        {13, "format-text-strikethrough-comment", false},
        {15, "draw-comment-polygon-color", false},
        {16, "draw-comment-cloud-color", false},
        {17, "draw-comment-rectangle-color", false},
        {18, "draw-comment-ellipse-color", false},
        {19, "draw-comment-line-color", false},
        {20, "draw-comment-pencil-color", false},
        {21, "add-stamp", false},
        {22, "area-comment", false},
        {23, "attachment", false},
        {24, "insert-text-frame-comment", false},
    };
    annotIcons_.clear();
    for (const Row& row : kAnnotIcons) {
        const QString name = QLatin1String(row.name);
        annotIcons_.insert(row.type, row.tree ? MakeTreeViewIcon(name) : MakeToolbarIcon(name));
    }
    // Type 26 is added by hand because its icon comes from MakeActionIcon, which the table's flag
    // cannot select.
    annotIcons_.insert(26, MakeActionIcon(QStringLiteral("callout"), QString()));
    replyIcon_ = MakeIconFromFile(QStringLiteral(":/icons/png/undo.png"));
}

// Kind 6 is looked up by annotation type, other kinds by the kind itself: (6, 9) finds "view-link"
// and (2, -1) finds "view-text".
ThemeManagerUtils::Icon ObjectTreeView::IconFor(int kind, int annotType) {
    QHash<int, ThemeManagerUtils::Icon>& table = kind == 6 ? annotIcons_ : kindIcons_;
    const int key = kind == 6 ? annotType : kind;
    auto it = table.find(key);
    // A key without an icon, such as annotation type 14, gets a default Icon stored in the table,
    // so the iterator is valid for the return below.
    if (it == table.end())
        it = table.insert(key, ThemeManagerUtils::Icon());
    return it.value();
}

// With a theme manager the icon is set through it; without one, the plain Normal() icon is put on
// column 0 directly.
void ObjectTreeView::SetRowIcon(QTreeWidgetItem* item, const ThemeManagerUtils::Icon& icon) {
    if (const auto theme = ThemeManager::Instance())
        theme->SetTreeItemIcon(item, 0, icon);
    else
        item->setIcon(0, icon.Normal());
}

// A null item, or one without a stored value, gives the default with every field -1, so callers
// can pass currentItem() unchecked.
object_info_t ObjectTreeView::RowInfo(const QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).value<object_info_t>() : object_info_t();
}

// Leaves busy_ raised, because the emptied tree is expected to be refilled and only FinishFill
// lowers it. Raising it first also keeps selection changes caused by clearing from being emitted.
void ObjectTreeView::Clear() {
    busy_ = true;
    tree_->clear();
    // Rows still in collected_ are not owned by the tree yet, so clearing the tree would not free
    // them.
    qDeleteAll(collected_);
    collected_.clear();
    pageCounts_.clear();
}

// Must precede the rest of a fill, since FinishFill chooses its filter by the mode_ set here.
// Pages count from 0, so page 2 gives the heading "Page 3", and -1 gives an empty one.
void ObjectTreeView::SetMode(int page, const QString& title, int mode) {
    mode_ = mode;
    const bool single = mode == 5 || mode == 6;
    tree_->setSelectionMode(single ? QAbstractItemView::SingleSelection
                                   : QAbstractItemView::ExtendedSelection);
    // Only modes 0 and 4 are filtered, and the shared button gets the menu that matches.
    if (mode == 0 || mode == 4) {
        viewButton_->setMenu(mode == 0 ? objectMenu_.get() : formMenu_.get());
        viewButton_->show();
    } else {
        viewButton_->hide();
    }
    title_->setText(title);
    if (mode == 5) {
        tree_->setHeaderLabels({tr("Comment"), tr("Text")});
        tree_->setColumnHidden(1, false);
    } else {
        tree_->setColumnHidden(1, true);
        tree_->setHeaderLabels(
            {page == -1 ? QString() : tr("Page") + QLatin1Char(' ') + QString::number(page + 1), QString()});
    }
}

// For page 0 and count 12 the text is "Page 1 (12)". Index, kind and annotation type stay -1, so
// the row never matches an object index or a filter entry. The row has no parent, so the caller
// must collect it.
QTreeWidgetItem* ObjectTreeView::NewPageRow(int page, int count) {
    auto* row = new QTreeWidgetItem;
    row->setText(0, tr("Page") + QLatin1Char(' ') + QString::number(page + 1) + QStringLiteral(" (") +
                        QString::number(count) + QLatin1Char(')'));
    object_info_t info;
    info.page = page;
    SetInfo(row, 0, info);
    return row;
}

// With a page row the objects become its children; without one they are top-level rows themselves.
// ApplyObjectFilter and SelectObjects work on top-level rows, ApplyFormFilter on children of page
// rows.
void ObjectTreeView::AddPageObjects(int page, const QList<object_row_t>& rows, bool withPageRow) {
    busy_ = true;
    QTreeWidgetItem* pageRow = withPageRow ? NewPageRow(page, rows.size()) : nullptr;
    for (const object_row_t& entry : rows) {
        auto* row = pageRow ? new QTreeWidgetItem(pageRow) : new QTreeWidgetItem;
        // Only rows without a parent are collected. A child belongs to its page row, and listing
        // it too would have it deleted twice or added at the wrong level.
        if (!pageRow)
            collected_ << row;
        row->setText(0, entry.typeName);
        if (entry.kind != -1)
            SetRowIcon(row, IconFor(entry.kind, entry.annotType));
        const object_info_t info{page, entry.index, entry.kind, entry.annotType};
        SetInfo(row, 0, info);
        if (!entry.text.isEmpty()) {
            // The text sits in a child row with the same value as its object, so choosing either
            // row reports the same index.
            auto* textRow = new QTreeWidgetItem(row);
            textRow->setText(0, entry.text);
            SetInfo(textRow, 0, info);
        }
    }
    if (pageRow)
        collected_ << pageRow;
    // Counts objects, not rows: an object with a text child adds two rows but counts once.
    pageCounts_.append({page, rows.size()});
}

// comments and indexes run in parallel: indexes.at(i) is the index reported for comments.at(i).
// Column 0 gets the type, date and any review state on separate lines, column 1 the contents.
void ObjectTreeView::AddPageAnnotations(int page,
                                        const QList<AnnotShape*>& comments,
                                        const QList<int>& indexes) {
    busy_ = true;
    QTreeWidgetItem* pageRow = NewPageRow(page, indexes.size());
    // Stops at the end of the shorter list, so neither is read out of range.
    for (int i = 0; i < comments.size() && i < indexes.size(); ++i) {
        AnnotShape* comment = comments.at(i);
        const object_info_t info{page, indexes.at(i), int(comment->GetKind()), comment->GetAnnotType()};
        auto* row = new QTreeWidgetItem(pageRow);
        QString head = comment->GetTypeName() + QLatin1Char('\n') + comment->GetModifiedDateText();
        const QString state = comment->GetReviewStateName();
        if (!state.isEmpty())
            head += QLatin1Char('\n') + tr("Status") + QStringLiteral(": ") + state;
        row->setText(0, head);
        SetRowIcon(row, IconFor(info.kind, info.annotType));
        row->setText(1, comment->GetContents());
        SetInfo(row, 0, info);
        SetInfo(row, 1, info);
        for (int j = 0; j < comment->GetReplyCount(); ++j)
            AddAnnotationItem(comment->GetReply(j), row, info);
    }
    collected_ << pageRow;
    pageCounts_.append({page, comments.size()});
}

// Calls itself for replies to replies, so the nesting of rows mirrors the thread. info is passed
// on unchanged through all levels, and a null reply is skipped with everything below it.
void ObjectTreeView::AddAnnotationItem(AnnotShape* reply, QTreeWidgetItem* parent, object_info_t info) {
    if (!reply)
        return;
    auto* row = new QTreeWidgetItem(parent);
    row->setText(0,
                 reply->GetFullName() + QLatin1Char('\n') + reply->GetModifiedDateText() + QLatin1Char('\n'));
    SetRowIcon(row, replyIcon_);
    row->setText(1, reply->GetContents());
    // A reply stands for its top comment, so selecting it selects that comment.
    SetInfo(row, 0, info);
    for (int j = 0; j < reply->GetReplyCount(); ++j)
        AddAnnotationItem(reply->GetReply(j), row, info);
}

void ObjectTreeView::FinishFill() {
    // The tree takes ownership of the rows here. collected_ must then be emptied, or the next
    // Clear would delete them a second time. Filtering has to come after, because setHidden has no
    // effect on an item outside a tree widget.
    tree_->addTopLevelItems(collected_);
    collected_.clear();
    if (mode_ == 0)
        ApplyObjectFilter();
    else if (mode_ == 4)
        ApplyFormFilter();
    // Lowered last, so that changes made during the fill are not reported as a user's selection.
    busy_ = false;
}

// The check marks live in the menu actions and survive a rebuild, so a refill shows the same types
// as before.
void ObjectTreeView::ApplyObjectFilter() {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree_->topLevelItem(i);
        FilterRow(row, objectAll_, objectTypes_, ObjectFilterFor(RowInfo(row)));
    }
}

// Filters one level down, below the page rows. A page row stays visible even when all its children
// are hidden.
void ObjectTreeView::ApplyFormFilter() {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pageRow = tree_->topLevelItem(i);
        for (int j = 0; j < pageRow->childCount(); ++j) {
            QTreeWidgetItem* row = pageRow->child(j);
            FilterRow(row, formAll_, formTypes_, FormFilterFor(RowInfo(row)));
        }
    }
}

// Serves both menus. The marks are settled before apply runs, because the filter reads them. Type
// entries can be combined: choosing Images, then Paths, shows both; choosing "All" unchecks them
// again.
void ObjectTreeView::ChooseFilter(QAction* all,
                                  const QList<QAction*>& types,
                                  bool allChosen,
                                  void (ObjectTreeView::*apply)()) {
    if (filterGuard_)
        return;
    filterGuard_ = true;
    // "All" stays on when clicked again; a type entry keeps the state the click gave it.
    all->setChecked(allChosen);
    if (allChosen) {
        for (QAction* entry : types)
            entry->setChecked(false);
    }
    (this->*apply)();
    filterGuard_ = false;
}

void ObjectTreeView::cc_view_all(bool) {
    ChooseFilter(objectAll_, objectTypes_, true, &ObjectTreeView::ApplyObjectFilter);
}

void ObjectTreeView::cc_view_obj(bool) {
    ChooseFilter(objectAll_, objectTypes_, false, &ObjectTreeView::ApplyObjectFilter);
}

void ObjectTreeView::cc_view_all_form(bool) {
    ChooseFilter(formAll_, formTypes_, true, &ObjectTreeView::ApplyFormFilter);
}

void ObjectTreeView::cc_view_form(bool) {
    ChooseFilter(formAll_, formTypes_, false, &ObjectTreeView::ApplyFormFilter);
}

void ObjectTreeView::ExpandAll(bool) {
    tree_->expandAll();
}

void ObjectTreeView::CollapseAll(bool) {
    tree_->collapseAll();
}

// Turns the widget's selection into object indexes. Nothing is emitted while busy_ is up, which is
// how SetCurrent and SelectObjects avoid echoing a selection back to the page view.
void ObjectTreeView::itemSelectionChanged() {
    if (busy_)
        return;
    int pageNo = -1;
    int currentItem = -1;
    if (QTreeWidgetItem* current = tree_->currentItem()) {
        const object_info_t info = RowInfo(current);
        pageNo = info.page;
        currentItem = info.index;
    }
    QList<int> items;
    // One index is added per selected row, so the list can hold -1 for a page row, and the same
    // index twice when an object and its text row are both selected.
    for (QTreeWidgetItem* row : tree_->selectedItems())
        items << RowInfo(row).index;
    emit SelectItems(items, currentItem, pageNo);
}

// Finds the row of the object and makes it current without emitting SelectItems.
void ObjectTreeView::SetCurrent(int index, int page) {
    // The old value is restored at the end instead of false, so a call during a fill does not
    // lower busy_ early.
    const bool wasBusy = busy_;
    busy_ = true;
    const object_info_t current = RowInfo(tree_->currentItem());
    // Nothing moves when the current row already stands for this object. Text and reply rows carry
    // their object's value, so a chosen reply stays current instead of jumping to its top comment.
    if (!tree_->currentItem() || current.page != page || current.index != index) {
        if (index < 0) {
            tree_->setCurrentItem(nullptr);
        } else {
            QTreeWidgetItem* found = nullptr;
            // Covers both layouts: the top-level row is compared first, then its children. For
            // index 5 under a page row, the page row's -1 fails and the children are searched. The
            // inner break leaves only the child loop; the !found test ends the outer one.
            for (int i = 0; i < tree_->topLevelItemCount() && !found; ++i) {
                QTreeWidgetItem* row = tree_->topLevelItem(i);
                const object_info_t info = RowInfo(row);
                if (info.page != page)
                    continue;
                if (info.index == index) {
                    found = row;
                    break;
                }
                for (int j = 0; j < row->childCount(); ++j) {
                    if (RowInfo(row->child(j)).index == index) {
                        found = row->child(j);
                        break;
                    }
                }
            }
            // When no row matches, the current row is left as it was.
            if (found)
                tree_->setCurrentItem(found);
        }
    }
    busy_ = wasBusy;
}

// Sets the state of every top-level row of the page, so rows not in indexes are deselected. Rows
// of other pages and child rows are not touched.
void ObjectTreeView::SelectObjects(const QVector<int>& indexes, int page) {
    const bool wasBusy = busy_;
    busy_ = true;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree_->topLevelItem(i);
        const object_info_t info = RowInfo(row);
        if (info.page == page)
            row->setSelected(indexes.contains(info.index));
    }
    busy_ = wasBusy;
}

// busy_ is not raised here, so outside a fill the change goes through itemSelectionChanged and is
// emitted.
void ObjectTreeView::ClearSelection() {
    tree_->clearSelection();
}

// States are kept by position, not by object, so they fit a rebuilt tree only as far as its
// top-level rows keep their order.
void ObjectTreeView::SaveExpansion() {
    expansion_.clear();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        expansion_ << tree_->topLevelItem(i)->isExpanded();
}

// Stops at the shorter of the two: with two saved states and three rows, the third row keeps its
// own state.
void ObjectTreeView::RestoreExpansion() {
    for (int i = 0; i < tree_->topLevelItemCount() && i < expansion_.size(); ++i)
        tree_->topLevelItem(i)->setExpanded(expansion_.at(i));
}

// Returns the first entry for the page, so a page is expected to be added once per fill.
// FollowShapes compares the result with the page view's present count to decide whether to
// rebuild.
int ObjectTreeView::RecordedObjectCount(int page) const {
    for (const auto& entry : pageCounts_) {
        if (entry.first == page)
            return entry.second;
    }
    return 0;
}
