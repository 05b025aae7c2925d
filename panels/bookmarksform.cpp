/*
 * Lays out the caption, a row of tool buttons and the bookmarks tree, and keeps the buttons in
 * step with the tree. Most clicks go straight to slots of the tree; expanding, collapsing and
 * deleting everything pass through this form. In the other direction the tree reports changes of
 * selection, items and editing permission, and the form enables or disables buttons from these and
 * editingEnabled_. Buttons are not stored but looked up by object name.
 */
#include "panels/bookmarksform.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "panels/qbookmarkstree.h"

// The tree must not be null, as it is used here without a check. Adding it to the layout makes it
// a child of this form, which then owns it.
BookmarksForm::BookmarksForm(QWidget* parent, QBookmarksTree* tree) : QWidget(parent), tree_(tree) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("BookmarksForm"));
    resize(400, 502);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label_info"));
    grid->addWidget(label_, 0, 0);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    grid->addLayout(row, 0, 1);
    auto* treeGrid = new QGridLayout();
    treeGrid->setObjectName(QStringLiteral("gridLayout"));
    treeGrid->setVerticalSpacing(6);
    treeGrid->setContentsMargins(6, 6, 6, 6);
    grid->addLayout(treeGrid, 1, 0, 1, 2);
    struct ButtonRow {
        const char* name;
        bool enabled;
        const char* tip;
        const char* icon;
    };
    // The order here is the order in the row. The names are also the lookup keys for Button, so a
    // changed spelling has to be changed at every call. The tips are only marked here and
    // translated in the loop. Buttons that start disabled wait for a signal from the tree.
    const ButtonRow buttons[] = {
        {"toolButton_addBookmark", true, QT_TR_NOOP("Add bookmark"), "bookmark-new"},
        {"toolButton_setDistanation", false, QT_TR_NOOP("Set destanation"), "bookmark-set-pos"},
        {"toolButton_deleteBookmark", false, QT_TR_NOOP("Delete bookmark"), "bookmark-remove"},
        {"toolButton_properties", false, QT_TR_NOOP("Properties"), "bookmark-edit"},
        {"toolButton_expandAll", true, QT_TR_NOOP("Expand"), "expand-all"},
        {"toolButton_collapseAll", true, QT_TR_NOOP("Collapse"), "collapse-all"},
        {"toolButton_deleteAll", false, QT_TR_NOOP("Delete all"), "trash-empty"},
    };
    QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    const QSize iconSize = ThemeManager::ToolbarIconSizeForWidget(this);
    for (const ButtonRow& b : buttons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(b.name));
        button->setEnabled(b.enabled);
        button->setToolTip(tr(b.tip));
        button->setCheckable(false);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setIconSize(iconSize);
        // Without a theme manager the button gets no icon but still works.
        if (theme)
            theme->SetIcon(button, ThemeManagerUtils::MakeActionIcon(QLatin1String(b.icon)));
        row->addWidget(button);
    }
    Button("toolButton_addBookmark")->setBaseSize(0, 0);
    treeGrid->addWidget(tree_, 0, 0);
    tree_->setIconSize(iconSize);
    setWindowTitle(QString());
    label_->setText(tr("Bookmarks"));

    // Slots run in the order of their connections, so ifAddButtonUsed is called before
    // add_bookmark on each click.
    connect(Button("toolButton_addBookmark"), &QToolButton::clicked, tree_, &QBookmarksTree::ifAddButtonUsed);
    connect(Button("toolButton_addBookmark"), &QToolButton::clicked, tree_, &QBookmarksTree::add_bookmark);
    connect(Button("toolButton_setDistanation"), &QToolButton::clicked, tree_, &QBookmarksTree::set_dest_bookmark);
    connect(Button("toolButton_deleteBookmark"), &QToolButton::clicked, tree_, &QBookmarksTree::deleteBookmarkMB);
    connect(Button("toolButton_properties"), &QToolButton::clicked, tree_, &QBookmarksTree::properties_bookmark);
    connect(Button("toolButton_expandAll"), &QToolButton::clicked, this, &BookmarksForm::ToolButton_expandAll);
    connect(Button("toolButton_collapseAll"), &QToolButton::clicked, this, &BookmarksForm::ToolButton_collapseAll);
    connect(Button("toolButton_deleteAll"), &QToolButton::clicked, this, &BookmarksForm::ToolButton_deleteAll);
    // ToolButton_deleteAll emits this signal after the confirmation; this connection does the
    // actual deleting.
    connect(this, &BookmarksForm::deleteAllBookmarks, tree_, &QBookmarksTree::deleteAll);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &BookmarksForm::ItemSelectionChanged);
    connect(tree_, &QBookmarksTree::itemsChanged, this, &BookmarksForm::ItemChanged);
    // The add button depends on the editing permission alone, so it follows the tree's signal
    // directly.
    connect(tree_, &QBookmarksTree::setEditingEnabled, Button("toolButton_addBookmark"), &QToolButton::setEnabled);
    connect(tree_, &QBookmarksTree::setEditingEnabled, this, &BookmarksForm::SetEditingEnabled);
}

BookmarksForm::~BookmarksForm() {
    // The tree goes with the form's children, after the buttons; its last selection change
    // must not reach them.
    if (tree_)
        disconnect(tree_, nullptr, this, nullptr);
}

// Gives null for an unknown name, and the callers here use the result unchecked. It works only
// once the constructor's loop has created the buttons.
QToolButton* BookmarksForm::Button(const char* objectName) const {
    return findChild<QToolButton*>(QLatin1String(objectName));
}

void BookmarksForm::ItemSelectionChanged() {
    // These three buttons need both a selection and permission to edit: with one item selected and
    // editing off they stay disabled.
    const bool on = !tree_->selectedItems().isEmpty() && editingEnabled_;
    for (const char* name : {"toolButton_setDistanation", "toolButton_deleteBookmark", "toolButton_properties"})
        Button(name)->setEnabled(on);
}

void BookmarksForm::ItemChanged() {
    // Expanding and collapsing change only the view, so they need items but no permission. With
    // three top-level items and editing off, both are enabled and deleting everything is not.
    const bool any = tree_->topLevelItemCount() > 0;
    Button("toolButton_expandAll")->setEnabled(any);
    Button("toolButton_collapseAll")->setEnabled(any);
    Button("toolButton_deleteAll")->setEnabled(any && editingEnabled_);
}

void BookmarksForm::SetEditingEnabled(bool isEnabled) {
    // Must be set before ItemChanged, which reads it for the delete-all button.
    editingEnabled_ = isEnabled;
    ItemChanged();
}

void BookmarksForm::ToolButton_expandAll(bool) {
    tree_->expandAll();
}

void BookmarksForm::ToolButton_collapseAll(bool) {
    tree_->collapseAll();
}

void BookmarksForm::ToolButton_deleteAll(bool b) {
    // If the user declines, no signal goes out and the tree stays as it is.
    if (tree_->ConfirmDeleteAll())
        emit deleteAllBookmarks(b);
}
