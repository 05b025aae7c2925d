#include "panels/layerform.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/uitext.h"
#include "document/qpdfdocument.h"
#include "engine/doc/cpdf_occontext.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"

namespace {

// The in-place editor and the new layer dialog both hold names to this length. Names read from the
// document are shown in full.
constexpr int kMaxNameLength = 30;
// Usage events of a configuration's AS entries.
constexpr int kEventView = 1;
constexpr int kEventPrint = 2;
constexpr int kEventExport = 3;

}  // namespace

// ---- LayerWidgetItem and the name delegate ----------------------------------------------------------

LayerWidgetItem::LayerWidgetItem(int objNum, const QString& name) : QTreeWidgetItem(Type), objNum_(objNum) {
    setText(0, name);
}

LayerWidgetItem::~LayerWidgetItem() = default;

// The flag must be set before the base call, because that call emits itemChanged at once and
// on_layersList_itemChanged reads the flag to tell a ticked box from a new name.
void LayerWidgetItem::setData(int column, int role, const QVariant& value) {
    checkStateChange_ = role == Qt::CheckStateRole;
    QTreeWidgetItem::setData(column, role, value);
}

StringDelegateLimitedSize::~StringDelegateLimitedSize() = default;

QWidget* StringDelegateLimitedSize::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                 const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    editor->setMaxLength(kMaxNameLength);
    editor->setFrame(false);
    return editor;
}

// Writes only a name the user has really edited and that is not blank. A document name longer than
// the limit is therefore not shortened just by opening and leaving the editor, and an emptied
// field keeps the old name.
void StringDelegateLimitedSize::setModelData(QWidget* editor, QAbstractItemModel* model,
                                             const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && line->isModified() && !line->text().trimmed().isEmpty())
        QItemDelegate::setModelData(editor, model, index);
}

// ---- construction --------------------------------------------------------------------------------

layerForm::layerForm(QWidget* parent) : QWidget(parent) {
    // The slot on_layerForm_customContextMenuRequested is connected through this name, and its
    // signal is emitted only under the custom context menu policy set below.
    setObjectName(QStringLiteral("layerForm"));
    resize(1140, 569);
    setContextMenuPolicy(Qt::CustomContextMenu);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    label_ = new QLabel(tr("Layers"), this);
    label_->setObjectName(QStringLiteral("label"));
    label_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    grid->addWidget(label_, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_3"));
    buttons->setSizeConstraint(QLayout::SetFixedSize);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The names in this table serve twice: Button() looks them up, and the automatic slot
    // connection matches them with slots such as on_pushButton_showAll_clicked. The texts are only
    // marked for translation here and translated in the loop.
    const struct {
        const char* name;
        const char* text;
        const char* tip;
        const char* icon;
    } kButtons[] = {
        {"pushButton_createNewLayer", QT_TR_NOOP("Create new layer"), QT_TR_NOOP("Create new layer"), "create-new-layer"},
        {"pushButton_deleteAll", QT_TR_NOOP("Delete all"), QT_TR_NOOP("Delete all"), "delete-all"},
        {"pushButton_deleteSelected", QT_TR_NOOP("Delete selected"), QT_TR_NOOP("Delete selected"), "delete-selected"},
        {"pushButton_sortLayers", QT_TR_NOOP("Sort layers by alphabet"), QT_TR_NOOP("Sort layers by alphabet"),
         "sort-layers-by-alphabet"},
        {"pushButton_showAll", QT_TR_NOOP("Show all"), QT_TR_NOOP("Show all"), "show-all"},
        {"pushButton_hideAll", QT_TR_NOOP("Hide all"), QT_TR_NOOP("Hide all"), "hide-all"},
        {"pushButton_resetToDefault", QT_TR_NOOP("Reset layers to default"),
         QT_TR_NOOP("Reset layers to default visibility"), "reset-layers-by-default"},
    };
    auto theme = ThemeManager::Instance();
    for (const auto& b : kButtons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(b.name));
        button->setText(tr(b.text));
        button->setToolTip(tr(b.tip));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        if (theme)
            theme->SetIcon(button, ThemeManagerUtils::MakeActionIcon(QLatin1String(b.icon)));
        buttons->addWidget(button);
        toolButtons_ << button;
    }
    toolButtons_.front()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addLayout(buttons, 0, 1);
    label2_ = new QLabel(tr("Default layer:"), this);
    label2_->setObjectName(QStringLiteral("label_2"));
    grid->addWidget(label2_, 1, 0, 1, 2);
    comboDefault_ = new QComboBox(this);
    comboDefault_->setObjectName(QStringLiteral("comboBox_defaultLayer"));
    grid->addWidget(comboDefault_, 2, 0, 1, 2);
    layersList_ = new QTreeWidget(this);
    layersList_->setObjectName(QStringLiteral("layersList"));
    layersList_->setColumnCount(1);
    layersList_->setHeaderLabel(QString());
    layersList_->header()->hide();
    grid->addWidget(layersList_, 3, 0, 1, 2);
    saveOrderState_ = new QPushButton(tr("Set visibility"), this);
    saveOrderState_->setObjectName(QStringLiteral("pushButton_saveOrderState"));
    grid->addWidget(saveOrderState_, 4, 0, 1, 2);

    const struct {
        const char* name;
        const char* text;
        const char* tip;
        bool checkable;
    } kActions[] = {
        {"actionSetVisibleOnPrint", QT_TR_NOOP("Always visible on print"), nullptr, true},
        {"actionSetVisibleOnExport", QT_TR_NOOP("Always visible on export"), nullptr, true},
        {"actionSetInvisibleOnExport", QT_TR_NOOP("Always invisible on export"), nullptr, true},
        {"actionSetInvisibleOnPrint", QT_TR_NOOP("Always invisible on print"), nullptr, true},
        {"actionUnsetVisibleOnExport", QT_TR_NOOP("Export as configured"), QT_TR_NOOP("Export as configured"), true},
        {"actionUnsetVisibleOnPrint", QT_TR_NOOP("Print as configured"), QT_TR_NOOP("Print as configured"), true},
        {"actionSaveInvisible", QT_TR_NOOP("Set all layers as invisible by default"),
         QT_TR_NOOP("Set all layers as invisible by default"), false},
        {"actionSaveVisible", QT_TR_NOOP("Set all layers as visible by default"),
         QT_TR_NOOP("Set all layers as visible by default"), false},
        {"actionSaveAll", QT_TR_NOOP("Set current state of visibility as default"),
         QT_TR_NOOP("Set current state of visibility as default"), false},
        {"actionSetVisibleInEditor", QT_TR_NOOP("Always initially visible in document"),
         QT_TR_NOOP("Set to visible on opening document"), true},
        {"actionSetInvisibleInEditor", QT_TR_NOOP("Always initially invisible in document"),
         QT_TR_NOOP("Set to invisible on opening document"), true},
        {"actionUnsetVisibleInEditor", QT_TR_NOOP(" Visible by default"),
         QT_TR_NOOP("Keep visible as set in default state"), true},
    };
    for (const auto& a : kActions) {
        auto* action = new QAction(tr(a.text), this);
        action->setObjectName(QLatin1String(a.name));
        if (a.tip)
            action->setToolTip(tr(a.tip));
        action->setCheckable(a.checkable);
        actions_ << action;
    }
    // Connects the on_<object>_<signal> slots, so every button, action, list and combo must
    // already exist under its final object name. An object created or renamed after this call
    // would have no slot.
    QMetaObject::connectSlotsByName(this);

    layersList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layersList_->setAlternatingRowColors(true);
    layersList_->setItemDelegateForColumn(0, new StringDelegateLimitedSize(layersList_));

    saveMenu_ = new QMenu(this);
    saveMenu_->addAction(Action(QStringLiteral("actionSaveAll")));
    saveMenu_->addAction(Action(QStringLiteral("actionSaveVisible")));
    saveMenu_->addAction(Action(QStringLiteral("actionSaveInvisible")));
    saveOrderState_->setMenu(saveMenu_);
    saveOrderState_->setProperty("arrowType", QStringLiteral("Qt.DownArrow"));

    connect(layersList_, &QTreeWidget::itemClicked, this, &layerForm::itemClicked);
    // A drop and an item added by code both arrive as inserted rows. That is how a drag gets
    // saved, and also why FillTree has to raise loading_ while it builds.
    connect(layersList_->model(), &QAbstractItemModel::rowsInserted, this, &layerForm::LayerOrderChanged);
    connect(layersList_, &QTreeWidget::itemSelectionChanged, this, &layerForm::ItemSelectionChanged);
    connect(saveMenu_, &QMenu::aboutToShow, this, &layerForm::AboutToShowSaveMenu);
    // The menu's natural width is taken here, before any width is fixed on it; AboutToShowSaveMenu
    // uses it as the lower bound so that long entries are not cut under a narrow button.
    saveMenuSize_ = saveMenu_->sizeHint();
    comboDefault_->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    comboDefault_->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QSize iconSize = ThemeManager::ToolbarIconSizeForWidget(this);
    for (QToolButton* button : toolButtons_)
        button->setIconSize(iconSize);
    // The tree is still empty, so each button this call handles starts disabled.
    UpdateButtons();
}

layerForm::~layerForm() = default;

// Answers null for an unknown name. The callers in this class use the result directly, so the
// names they pass must match the table in the constructor. The same holds for Action().
QToolButton* layerForm::Button(const QString& objectName) const {
    for (QToolButton* button : toolButtons_)
        if (button->objectName() == objectName)
            return button;
    return nullptr;
}

QAction* layerForm::Action(const QString& objectName) const {
    for (QAction* action : actions_)
        if (action->objectName() == objectName)
            return action;
    return nullptr;
}

void layerForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateGeometry();
}

void layerForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
}

void layerForm::AboutToShowSaveMenu() {
    saveMenu_->setFixedWidth(qMax(saveOrderState_->width(), saveMenuSize_.width()));
}

// ---- filling ---------------------------------------------------------------------------------------

void layerForm::SetDocument(QPDFDocument* controller) {
    controller_ = controller;
    if (!controller || !controller->GetCPDFDocument())
        return;
    // A reload of the same document keeps the tree and the view states.
    if (properties_.GetDocument() == controller->GetCPDFDocument())
        return;
    // Both loads come before FillTree: it reads the order and the groups from properties_, and
    // PushState writes the first states into context_.
    properties_.Load(controller->GetCPDFDocument());
    context_ = SharedOptionalContentContext(controller->GetFormHandle());
    FillTree();
}

// The context identifies a group by its dictionary, not by its number, so each state change passes
// through here. The result is null without a document, for a number of 0 or less, and for an
// object that is missing or no dictionary.
const CPDF_Dictionary* layerForm::GroupDict(int objNum) const {
    CPDF_Document* document = properties_.GetDocument();
    CPDF_Object* object = document && objNum > 0 ? document->GetIndirectObject(FX_DWORD(objNum)) : nullptr;
    return object ? object->AsDictionary() : nullptr;
}

Qt::CheckState layerForm::InitialState(const OptionalContentGroup& group) {
    // The panel is made on first use: a layer already shown or hidden in the view (as the
    // document opened, by a restored view) keeps that state.
    bool visible = false;
    const CPDF_Dictionary* dict = GroupDict(group.GetObjNum());
    if (!(dict && context_ && context_->GetOCGState(dict, &visible)))
        visible = properties_.IsVisibleOnOpening(
            group, GlobalSettings::GetLayerDefaultVisibility(GlobalSettings::Instance()));
    return visible ? Qt::Checked : Qt::Unchecked;
}

void layerForm::MakeItem(LayerWidgetItem* item) {
    if (!readOnly_)
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    // An item whose number has no group gets no state here and so shows no check box.
    if (const OptionalContentGroup* group = properties_.FindGroup(item->ObjNum()))
        item->setCheckState(0, InitialState(*group));
}

// Builds an item with its subtree and notes each number used in `built`. An unknown number ends
// the branch before its children are visited, so known groups below it stay out of `built` and
// FillTree puts them at the top level instead of losing them. A group named twice in the order
// gets two items.
LayerWidgetItem* layerForm::BuildItem(const OptionalContentOrderItem& node, QSet<int>& built) {
    const OptionalContentGroup* group = properties_.FindGroup(node.objNum);
    if (!group)
        return nullptr;
    auto* item = new LayerWidgetItem(node.objNum, group->GetName());
    built.insert(node.objNum);
    for (const OptionalContentOrderItem& child : node.children)
        if (LayerWidgetItem* childItem = BuildItem(child, built))
            item->addChild(childItem);
    MakeItem(item);
    return item;
}

// Copies the check marks of an item and its whole subtree into context_, so the pages start with
// what the tree shows. Items without a dictionary are passed over, but their children are still
// visited.
void layerForm::PushState(QTreeWidgetItem* item) {
    auto* layer = static_cast<LayerWidgetItem*>(item);
    if (const CPDF_Dictionary* dict = GroupDict(layer->ObjNum()); dict && context_)
        context_->SetOCGState(dict, item->checkState(0) == Qt::Checked);
    for (int i = 0; i < item->childCount(); ++i)
        PushState(item->child(i));
}

void layerForm::FillTree() {
    // Each item added below fires rowsInserted at once. Without this flag LayerOrderChanged would
    // write a half-built tree back to the document as its layer order.
    loading_ = true;
    layersList_->clear();
    if (!readOnly_)
        layersList_->setDragDropMode(QAbstractItemView::InternalMove);
    QSet<int> built;
    for (const OptionalContentOrderItem& node : properties_.GetDefaultConfiguration().GetOrder()) {
        LayerWidgetItem* item = BuildItem(node, built);
        if (!item)
            continue;
        layersList_->addTopLevelItem(item);
        PushState(item);
    }
    // Groups the Order does not reach follow at the top level, in group-list order.
    for (const OptionalContentGroup& group : properties_.GetGroups()) {
        if (built.contains(group.GetObjNum()))
            continue;
        auto* item = new LayerWidgetItem(group.GetObjNum(), group.GetName());
        layersList_->addTopLevelItem(item);
        MakeItem(item);
        PushState(item);
    }
    FillDefaultLayerCombo();
    loading_ = false;
    auto ascending = [](QTreeWidgetItem* parent, int count, const std::function<QTreeWidgetItem*(int)>& at) {
        (void)parent;
        // The names must rise strictly, so A, B, B fails at the second pair. A list of no or one
        // item counts as sorted.
        for (int i = 0; i + 1 < count; ++i)
            if (!(at(i)->text(0) < at(i + 1)->text(0)))
                return false;
        return true;
    };
    // sorted_ decides which way the sort button goes first: a tree that is already ascending is
    // turned to descending by the first click.
    sorted_ = ascending(nullptr, layersList_->topLevelItemCount(),
                        [this](int i) { return layersList_->topLevelItem(i); });
    // Looks only at the direct children of the top items and stops at the first branch that is out
    // of order; deeper levels do not count.
    for (int i = 0; sorted_ && i < layersList_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = layersList_->topLevelItem(i);
        sorted_ = ascending(top, top->childCount(), [top](int k) { return top->child(k); });
    }
}

// Visits a parent before its children, in tree order. The walk still reads the item after the
// visit, so a visitor must not delete it.
void layerForm::ForEachItem(const std::function<void(QTreeWidgetItem*)>& visit) const {
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        visit(item);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < layersList_->topLevelItemCount(); ++i)
        walk(layersList_->topLevelItem(i));
}

void layerForm::FillDefaultLayerCombo() {
    {
        // Clearing and refilling move the current index several times. Blocked, these moves do not
        // announce passing default layers; the one signal after the block reports the final
        // choice.
        const QSignalBlocker blocker(comboDefault_);
        // The choice is remembered by object number, so it survives a rename or a new order. With
        // groups 5, 7 and 9 and 7 chosen, deleting 7 leaves the first entry current, and 0 is
        // announced as the default layer.
        const uint remembered = comboDefault_->currentIndex() >= 0 ? comboDefault_->currentData().toUInt() : 0;
        comboDefault_->clear();
        comboDefault_->addItem(QStringLiteral("<") + UiText::None() + QStringLiteral(">"), QVariant(0));
        for (const OptionalContentGroup& group : properties_.GetGroups()) {
            comboDefault_->addItem(group.GetName(), QVariant(uint(group.GetObjNum())));
            if (remembered != 0 && uint(group.GetObjNum()) == remembered)
                comboDefault_->setCurrentIndex(comboDefault_->count() - 1);
        }
    }
    UpdateButtons();
    emit setDefaultLayer(comboDefault_->currentData().toUInt());
}

void layerForm::on_comboBox_defaultLayer_currentIndexChanged(int) {
    UpdateButtons();
    emit setDefaultLayer(comboDefault_->currentData().toUInt());
}

void layerForm::UpdateButtons() {
    // Visibility is asked of context_, not read from the check boxes, so callers must write their
    // states there before they call this. One hidden group among three enables both Show all and
    // Hide all, and the loop stops as soon as both kinds were seen.
    bool anyVisible = false, anyHidden = false;
    for (const OptionalContentGroup& group : properties_.GetGroups()) {
        if (anyVisible && anyHidden)
            break;
        const CPDF_Dictionary* dict = GroupDict(group.GetObjNum());
        // A group without a dictionary, or with no context to ask, counts as visible.
        const bool visible = !dict || !context_ || context_->CheckOCGVisible(dict);
        (visible ? anyVisible : anyHidden) = true;
    }
    const bool items = layersList_->topLevelItemCount() > 0;
    Button(QStringLiteral("pushButton_deleteSelected"))
        ->setEnabled(!layersList_->selectedItems().isEmpty() && !readOnly_);
    Button(QStringLiteral("pushButton_deleteAll"))->setEnabled(items && !readOnly_);
    Button(QStringLiteral("pushButton_showAll"))->setEnabled(items && anyHidden);
    Button(QStringLiteral("pushButton_hideAll"))->setEnabled(items && anyVisible);
    saveOrderState_->setEnabled(items && !readOnly_);
    Button(QStringLiteral("pushButton_sortLayers"))->setEnabled(items && !readOnly_);
    Button(QStringLiteral("pushButton_resetToDefault"))->setEnabled(items);
}

void layerForm::ItemSelectionChanged() {
    UpdateButtons();
}

// ---- view visibility -------------------------------------------------------------------------------

void layerForm::itemClicked(QTreeWidgetItem* pItem, int) {
    auto* item = static_cast<LayerWidgetItem*>(pItem);
    if (!item)
        return;
    // The view has toggled the box before it reports the click, so this is already the new state.
    // A click on the name leaves the box alone and writes the same state again.
    const bool visible = item->checkState(0) != Qt::Unchecked;
    const CPDF_Dictionary* dict = GroupDict(item->ObjNum());
    if (!dict)
        return;
    if (context_)
        context_->SetOCGState(dict, visible);
    UpdateButtons();
    emit updateLayer();
}

void layerForm::SetAllVisible(bool visible) {
    // Two passes are needed because ticking an item does not reach context_:
    // on_layersList_itemChanged ignores changes of check state. This pass changes what is drawn,
    // the next one only the tree.
    for (const OptionalContentGroup& group : properties_.GetGroups())
        if (const CPDF_Dictionary* dict = GroupDict(group.GetObjNum()); dict && context_)
            context_->SetOCGState(dict, visible);
    const Qt::CheckState state = visible ? Qt::Checked : Qt::Unchecked;
    ForEachItem([state](QTreeWidgetItem* item) {
        if (item->checkState(0) != state)
            item->setCheckState(0, state);
    });
    emit updateLayer();
}

void layerForm::on_pushButton_showAll_clicked() {
    SetAllVisible(true);
    UpdateButtons();
}

void layerForm::on_pushButton_hideAll_clicked() {
    SetAllVisible(false);
    UpdateButtons();
}

void layerForm::on_pushButton_resetToDefault_clicked() {
    // Drops the states set while viewing, then rebuilds them from the default configuration alone.
    // InitialState is not used, so the user's visibility setting has no say in a reset.
    if (context_)
        context_->ClearOCGStates();
    QMap<int, bool> map;
    for (const OptionalContentGroup& group : properties_.GetGroups())
        map.insert(group.GetObjNum(), properties_.GetDefaultConfiguration().IsGroupVisible(group));
    ForEachItem([&map](QTreeWidgetItem* item) {
        const int number = static_cast<LayerWidgetItem*>(item)->ObjNum();
        if (map.contains(number))
            item->setCheckState(0, map.value(number) ? Qt::Checked : Qt::Unchecked);
    });
    properties_.ApplyStates(context_, map);
    UpdateButtons();
    emit updateLayer();
}

QMap<int, bool> layerForm::VisibilityMap() const {
    return properties_.GetStates(context_);
}

// Gives the same kind of map as VisibilityMap without a panel, by reading the groups afresh and
// asking the context shared for the document's form handle. The map is empty when no document is
// loaded.
QMap<int, bool> layerForm::DocumentVisibility(QPDFDocument* document) {
    if (!document || !document->GetCPDFDocument())
        return {};
    const OptionalContentProperties properties(document->GetCPDFDocument());
    return properties.GetStates(SharedOptionalContentContext(document->GetFormHandle()));
}

// Groups missing from the map keep the check mark they have. No updateLayer is emitted, so
// redrawing the pages is left to the caller.
void layerForm::ApplyVisibility(const QMap<int, bool>& map) {
    ForEachItem([&map](QTreeWidgetItem* item) {
        const int number = static_cast<LayerWidgetItem*>(item)->ObjNum();
        if (map.contains(number))
            item->setCheckState(0, map.value(number) ? Qt::Checked : Qt::Unchecked);
    });
    properties_.ApplyStates(context_, map);
}

void layerForm::SetReadOnly(bool readOnly) {
    DocumentPanel::SetReadOnly(readOnly);
    readOnly_ = readOnly;
    for (const char* name : {"pushButton_createNewLayer", "pushButton_sortLayers", "pushButton_deleteAll",
                             "pushButton_deleteSelected"})
        Button(QLatin1String(name))->setEnabled(!readOnly);
    for (const char* name : {"actionSaveVisible", "actionSaveInvisible", "actionSaveAll"})
        Action(QLatin1String(name))->setEnabled(!readOnly);
    saveOrderState_->setEnabled(!readOnly);
    // Without the checkable flag a read-only tree does not let single boxes be toggled, while Show
    // all, Hide all and the reset are not locked here, since they change only the view.
    const Qt::ItemFlags editFlags = Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
    ForEachItem([readOnly, editFlags](QTreeWidgetItem* item) {
        item->setFlags(readOnly ? item->flags() & ~editFlags : item->flags() | editFlags);
    });
    layersList_->setDragDropMode(readOnly ? QAbstractItemView::NoDragDrop : QAbstractItemView::InternalMove);
}

// ---- structure edits --------------------------------------------------------------------------------

void layerForm::on_layersList_itemChanged(QTreeWidgetItem* pItem, int column) {
    auto* item = static_cast<LayerWidgetItem*>(pItem);
    // Only a new name in the first column goes on from here. The comparison with the stored name
    // below also stops changes that leave the text as it was, such as new item flags.
    if (readOnly_ || column != 0 || !item || item->LastChangeWasCheckState())
        return;
    OptionalContentGroup* group = properties_.FindGroup(item->ObjNum());
    if (!group || group->GetName() == item->text(0))
        return;
    group->SetName(item->text(0));
    group->Save(properties_.GetDocument());
    emit changedTree(properties_);
    // The combo holds its own copies of the names, so a rename has to refill it.
    FillDefaultLayerCombo();
}

void layerForm::on_pushButton_createNewLayer_clicked() {
    if (readOnly_ || !properties_.GetDocument())
        return;
    QInputDialog dialog(this);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(tr("Layer name"));
    dialog.setLabelText(tr("Please type layer name"));
    if (QWidget* first = dialog.findChild<QWidget*>())
        first->setMinimumWidth(4 * QFontMetrics(font()).horizontalAdvance(tr("Layer name")));
    connect(&dialog, &QInputDialog::textValueChanged, &dialog, [&dialog](const QString& text) {
        if (text.size() <= kMaxNameLength)
            return;
        // Setting the cut text would emit textValueChanged again from inside its own handler.
        const QSignalBlocker blocker(&dialog);
        dialog.setTextValue(text.left(kMaxNameLength));
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.textValue().left(kMaxNameLength);
    if (name.isEmpty())
        return;
    OptionalContentGroup group;
    group.SetName(name);
    properties_.AddGroup(group);
    // Read only after AddGroup, because the item needs the number under which the group is now
    // listed. Without a positive number no item is made.
    const int number = group.GetObjNum();
    if (number <= 0)
        return;
    auto* item = new LayerWidgetItem(number, name);
    item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    // A new layer starts visible whatever the user's visibility setting is, and the context is
    // told the same so that box and page agree.
    item->setCheckState(0, Qt::Checked);
    if (const CPDF_Dictionary* dict = GroupDict(number); dict && context_)
        context_->SetOCGState(dict, true);
    // Inserting the row runs LayerOrderChanged, which stores the new order, emits changedTree and
    // refills the default layer combo; that is why none of this is repeated here. The item must
    // carry its number by now, since OrderFromTree reads it.
    layersList_->addTopLevelItem(item);
    properties_.Save();
    UpdateButtons();
}

// Removes the groups of a whole subtree, children first, but leaves the tree items to the caller,
// who deletes them afterwards.
void layerForm::RemoveLayer(QTreeWidgetItem* pItem, OptionalContentProperties& OCProperties) {
    if (!pItem)
        return;
    for (int i = 0; i < pItem->childCount(); ++i)
        RemoveLayer(pItem->child(i), OCProperties);
    const int number = static_cast<LayerWidgetItem*>(pItem)->ObjNum();
    // A group shown by two items is already gone at the second one, so removedLayer is emitted
    // once for it.
    if (!OCProperties.FindGroup(number))
        return;
    OCProperties.RemoveGroup(number);
    emit removedLayer(uint(number));
}

void layerForm::on_pushButton_deleteSelected_clicked() {
    const QList<QTreeWidgetItem*> selected = layersList_->selectedItems();
    if (readOnly_ || selected.isEmpty())
        return;
    if (QMessageBox::warning(this, tr("Deleting selected layers"), tr("Are you sure you want to delete selected layers?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // Deleting an item also deletes its children, so a selected child of a selected parent would
    // be left in the list as a dead pointer. With A and its child B both selected only A is a
    // root, and RemoveLayer still removes B's group on its way through A.
    QList<QTreeWidgetItem*> roots;
    for (QTreeWidgetItem* item : selected) {
        bool ancestorSelected = false;
        for (QTreeWidgetItem* up = item->parent(); up && !ancestorSelected; up = up->parent())
            ancestorSelected = selected.contains(up);
        if (!ancestorSelected)
            roots << item;
    }
    for (QTreeWidgetItem* item : roots) {
        RemoveLayer(item, properties_);
        delete item;
    }
    // Only inserted rows are connected to a handler, so a deletion has to save and announce
    // itself.
    properties_.Save();
    emit updateLayer();
    emit changedTree(properties_);
    FillDefaultLayerCombo();
    UpdateButtons();
}

void layerForm::on_pushButton_deleteAll_clicked() {
    if (readOnly_ || layersList_->topLevelItemCount() == 0)
        return;
    if (QMessageBox::warning(this, tr("Deleting all layers"), tr("Are you sure you want to delete all layers?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    while (layersList_->topLevelItemCount() > 0) {
        // Item 0 is taken each time because the rest move up when it is deleted.
        QTreeWidgetItem* item = layersList_->topLevelItem(0);
        RemoveLayer(item, properties_);
        delete item;
    }
    // Takes away groups that have no item in the tree.
    for (int number : properties_.GetGroupNumbers())
        properties_.RemoveGroup(number);
    properties_.Save();
    comboDefault_->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    comboDefault_->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    emit updateLayer();
    emit changedTree(properties_);
    FillDefaultLayerCombo();
    UpdateButtons();
}

// Turns the tree into nested order entries and changes nothing. A top item 5 with child 7,
// followed by item 9, gives two entries, the first holding 7 as its child.
QList<OptionalContentOrderItem> layerForm::OrderFromTree() const {
    std::function<OptionalContentOrderItem(QTreeWidgetItem*)> node = [&](QTreeWidgetItem* item) {
        OptionalContentOrderItem out;
        out.objNum = static_cast<LayerWidgetItem*>(item)->ObjNum();
        out.name = item->text(0);
        for (int i = 0; i < item->childCount(); ++i)
            out.children << node(item->child(i));
        return out;
    };
    QList<OptionalContentOrderItem> order;
    for (int i = 0; i < layersList_->topLevelItemCount(); ++i)
        order << node(layersList_->topLevelItem(i));
    return order;
}

void layerForm::LayerOrderChanged() {
    // Rows inserted by FillTree come from the document itself and must not be written back.
    if (loading_ || readOnly_)
        return;
    properties_.GetDefaultConfiguration().SetOrder(OrderFromTree());
    properties_.Save();
    emit changedTree(properties_);
    FillDefaultLayerCombo();
}

void layerForm::on_pushButton_sortLayers_clicked() {
    // Sorting moves rows without inserting any, so LayerOrderChanged does not run. The new order
    // gets into the configuration with the next command that calls OrderFromTree, such as a drag
    // or a save of the defaults.
    layersList_->sortItems(0, sorted_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    sorted_ = !sorted_;
}

// ---- default state and usage ------------------------------------------------------------------------

void layerForm::RebuildOrder(OptionalContentProperties& properties, QList<int>* visible, QList<int>* hidden) {
    if (readOnly_)
        return;
    properties.GetDefaultConfiguration().SetOrder(OrderFromTree());
    // The two lists are filled only when both are given. They follow the current view in context_,
    // and an item without a dictionary goes into neither.
    if (visible && hidden) {
        ForEachItem([&](QTreeWidgetItem* item) {
            const int number = static_cast<LayerWidgetItem*>(item)->ObjNum();
            const CPDF_Dictionary* dict = GroupDict(number);
            if (!dict)
                return;
            (!context_ || context_->CheckOCGVisible(dict) ? visible : hidden)->append(number);
        });
    }
    emit changedTree(properties_);
}

void layerForm::on_actionSaveAll_triggered() {
    if (readOnly_)
        return;
    QList<int> visible, hidden;
    // Stores the order and sorts the layers by what is visible now, which the next lines make the
    // default on and off lists.
    RebuildOrder(properties_, &visible, &hidden);
    OptionalContentConfiguration& d = properties_.GetDefaultConfiguration();
    d.SetGroupsOn(visible);
    d.SetGroupsOff(hidden);
    d.Save(properties_.GetDocument());
    // RebuildOrder has already emitted this signal, but before the on and off lists were set; this
    // one carries the finished configuration.
    emit changedTree(properties_);
}

void layerForm::on_pushButton_saveOrderState_clicked() {
    on_actionSaveAll_triggered();
}

void layerForm::SaveDefaultStates(bool visible) {
    if (readOnly_)
        return;
    OptionalContentConfiguration& d = properties_.GetDefaultConfiguration();
    if (visible)
        d.SetGroupsOn(properties_.GetGroupNumbers());
    else
        d.SetGroupsOff(properties_.GetGroupNumbers());
    RebuildOrder(properties_);
    d.Save(properties_.GetDocument());
    // The reset reads the default configuration, so it must follow the change above. It brings the
    // check boxes and the pages to the new defaults.
    on_pushButton_resetToDefault_clicked();
    emit changedTree(properties_);
}

void layerForm::on_actionSaveVisible_triggered() {
    SaveDefaultStates(true);
}

void layerForm::on_actionSaveInvisible_triggered() {
    SaveDefaultStates(false);
}

QMenu* layerForm::BuildUsageMenu() {
    const QList<QTreeWidgetItem*> selected = layersList_->selectedItems();
    if (readOnly_ || selected.isEmpty())
        return nullptr;
    // Each set collects the different values found among the selected layers. A set of one value
    // means that they agree, and only then does the menu show a mark.
    QSet<int> exportStates, printStates, viewStates;
    for (QTreeWidgetItem* item : selected)
        if (OptionalContentGroup* group = properties_.FindGroup(static_cast<LayerWidgetItem*>(item)->ObjNum())) {
            const auto usage = group->PeekUsage();
            exportStates << usage->GetExportState();
            printStates << usage->GetPrintState();
            viewStates << usage->GetViewState();
        }
    auto* menu = new QMenu(this);
    // The names stand in falling order of the value, so value v is found at index 2 - v.
    const struct {
        QSet<int>* states;
        const char* names[3];  // value 2, 1, 0
    } kSets[] = {
        {&exportStates, {"actionSetVisibleOnExport", "actionSetInvisibleOnExport", "actionUnsetVisibleOnExport"}},
        {&printStates, {"actionSetVisibleOnPrint", "actionSetInvisibleOnPrint", "actionUnsetVisibleOnPrint"}},
        {&viewStates, {"actionSetVisibleInEditor", "actionSetInvisibleInEditor", "actionUnsetVisibleInEditor"}},
    };
    for (const auto& set : kSets) {
        if (!menu->actions().isEmpty())
            menu->addSeparator();
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        for (int k = 0; k < 3; ++k) {
            QAction* action = Action(QLatin1String(set.names[k]));
            // The actions outlive the menu, so a mark from the last time must go first. Changing a
            // mark does not emit triggered, so no usage is written while the menu is built.
            action->setChecked(false);
            group->addAction(action);
            menu->addAction(action);
        }
        // If two selected layers both have print state 1, index 2 - 1 marks
        // actionSetInvisibleOnPrint. If one has 1 and the other 2, the set holds two values and
        // nothing in that part is marked.
        if (set.states->size() == 1)
            Action(QLatin1String(set.names[2 - *set.states->begin()]))->setChecked(true);
    }
    return menu;
}

void layerForm::on_layerForm_customContextMenuRequested(QPoint pos) {
    QMenu* menu = BuildUsageMenu();
    if (!menu)
        return;
    // The slot of the chosen action, and with it SetUsage, runs before exec returns, so the action
    // groups can be taken apart afterwards.
    menu->exec(mapToGlobal(pos));
    // The actions belong to the panel; the menu's action groups must not keep them.
    for (QAction* action : actions_)
        if (action->actionGroup())
            action->actionGroup()->removeAction(action);
    menu->deleteLater();
}

void layerForm::SetUsage(int event, int state) {
    CPDF_Document* document = properties_.GetDocument();
    if (readOnly_ || !document)
        return;
    OptionalContentConfiguration& d = properties_.GetDefaultConfiguration();
    // The event picks both the usage category and the entries that are changed; a value that is
    // neither view nor print is handled as export, here and in the branches below.
    const int categories = event == kEventView    ? OptionalContentUtils::View
                           : event == kEventPrint ? OptionalContentUtils::Print
                                                  : OptionalContentUtils::Export;
    for (QTreeWidgetItem* item : layersList_->selectedItems()) {
        OptionalContentGroup* group = properties_.FindGroup(static_cast<LayerWidgetItem*>(item)->ObjNum());
        if (!group)
            continue;
        OptionalContentUsage* usage = group->GetUsage();
        if (event == kEventView)
            usage->SetViewState(state);
        else if (event == kEventPrint)
            usage->SetPrintState(state);
        else
            usage->SetExportState(state);
        group->Save(document);
        // A print state is added to its entry without leaving other print entries first.
        if (event != kEventPrint || state == 0)
            d.RemoveGroupFromUsageApplications(group->GetObjNum(), event);
        // For export state 2 the group is first taken out of the export entries and then added, so
        // it is not listed twice. State 0 only takes it out, and print state 1 only adds it.
        if (state != 0)
            d.AddGroupToUsageApplication(group->GetObjNum(), categories, event);
    }
    // The groups are saved one by one in the loop, the configuration once after it, when its usage
    // entries are complete.
    d.Save(document);
    emit changedTree(properties_);
}

// From here on each slot is connected by its action's object name and passes an event and a state:
// 2 for visible, 1 for invisible, and 0 to go back to the configured behaviour.
void layerForm::on_actionSetVisibleOnExport_triggered() {
    SetUsage(kEventExport, 2);
}
void layerForm::on_actionSetInvisibleOnExport_triggered() {
    SetUsage(kEventExport, 1);
}
void layerForm::on_actionUnsetVisibleOnExport_triggered() {
    SetUsage(kEventExport, 0);
}
void layerForm::on_actionSetVisibleOnPrint_triggered() {
    SetUsage(kEventPrint, 2);
}
void layerForm::on_actionSetInvisibleOnPrint_triggered() {
    SetUsage(kEventPrint, 1);
}
void layerForm::on_actionUnsetVisibleOnPrint_triggered() {
    SetUsage(kEventPrint, 0);
}
void layerForm::on_actionSetVisibleInEditor_triggered() {
    SetUsage(kEventView, 2);
}
void layerForm::on_actionSetInvisibleInEditor_triggered() {
    SetUsage(kEventView, 1);
}
void layerForm::on_actionUnsetVisibleInEditor_triggered() {
    SetUsage(kEventView, 0);
}
