/*
 * Places, reorders and removes items on the window's live toolbars and keeps a parallel record of
 * them that can be saved to and loaded from the settings store. AbstractToolbarSettings::AddItem
 * turns an id into a separator, a registered action or a factory widget, then records it in the
 * toolbar's ToolBarData. The built-in layouts and LoadLayout both build through AddToolbar and
 * AddItem. The main window must be set before toolbars are added, and actions and factories
 * registered before items are placed, because an id that resolves to nothing is skipped.
 * Registered actions are shared and survive removal from a toolbar, while factory widgets are
 * destroyed on removal.
 */
#include "preferences/toolbarmodel.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

#include "app/settings/globalsettings.h"
#include "app/util/toolbariconsize.h"
#include "app/util/uitext.h"
#include "preferences/toolbarcatalogue.h"

namespace {

const QString kGroupKey = QStringLiteral("toolbars");
const QString kListKey = QStringLiteral("toolbars_list");
const QString kItemsKey = QStringLiteral("toolbars_items");
const QString kSingleItemsKey = QStringLiteral("single_toolbar_items");

}  // namespace

ToolbarItem::ToolbarItem(QAction* action, const QString& id, const QString& category, QWidget* widget, QObject* parent)
    : QObject(parent), id_(id), category_(category), action_(action), widget_(widget) {}

// Leaves the widget alone; destroying it is the job of DeleteWidget, which ToolBarData::RemoveItem
// calls first.
ToolbarItem::~ToolbarItem() = default;

void ToolbarItem::DeleteWidget() {
    if (widget_) {
        // The member is cleared before the delete, so HasWidget already answers false while the
        // widget is being destroyed.
        QWidget* widget = widget_;
        widget_ = nullptr;
        widget->setParent(nullptr);
        delete widget;
    }
}

ToolBarData::ToolBarData(QToolBar* toolbar, QMenu* menu, const QString& name, QObject* parent)
    : QObject(parent), toolbar_(toolbar), menu_(menu), name_(name) {
    // Without a menu there is no entry and MenuAction stays null, so callers have to check it.
    if (menu) {
        menuAction_ = new QAction(toolbar->objectName(), parent);
        menuAction_->setCheckable(true);
        menuAction_->setChecked(true);
        const QList<QAction*> entries = menu->actions();
        // The new entry goes before the last two entries, which stay at the bottom: with three
        // entries it is inserted before index 1. With fewer than two, before is null and
        // insertAction appends.
        QAction* before = entries.size() >= 2 ? entries.at(entries.size() - 2) : nullptr;
        menu->insertAction(before, menuAction_);
        // The two connections keep the check mark and the toolbar's visibility in step both ways.
        // They do not loop, because setChecked emits toggled only when the state changes.
        connect(toolbar, &QToolBar::visibilityChanged, menuAction_, &QAction::setChecked);
        connect(menuAction_, &QAction::toggled, toolbar, &QToolBar::setVisible);
    }
}

// Removes the menu entry and empties the toolbar but does not delete the QToolBar; DeleteToolBar
// has to run first for that. If the toolbar is already gone, Clear is skipped and the item records
// go as children of this object.
ToolBarData::~ToolBarData() {
    if (menuAction_) {
        if (menu_)
            menu_->removeAction(menuAction_);
        delete menuAction_;
    }
    if (toolbar_)
        Clear();
}

// Only records the item. The caller has already put the action at the end of the toolbar, so
// appending here keeps items_ and the toolbar's actions in the same order.
ToolbarItem* ToolBarData::AddItem(QAction* action, const QString& id, const QString& category, QWidget* widget) {
    auto* item = new ToolbarItem(action, id, category, widget, this);
    items_.append(item);
    return item;
}

// Any index outside the list, negative ones included, gives null.
ToolbarItem* ToolBarData::ItemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// Undoes the placement only: the record stays in items_ and is not freed, which RemoveItemAt and
// Clear do afterwards. A registered action is merely taken off this toolbar and remains usable
// elsewhere.
void ToolBarData::RemoveItem(ToolbarItem* item) {
    if (!item)
        return;
    if (item->Action() && toolbar_)
        toolbar_->removeAction(item->Action());
    if (item->HasWidget())
        item->DeleteWidget();
}

void ToolBarData::RemoveItemAt(int index) {
    ToolbarItem* item = ItemAt(index);
    if (!item)
        return;
    RemoveItem(item);
    items_.removeAt(index);
    delete item;
}

// The list keeps its pointers to deleted items during the loop and is emptied right after it, so
// nothing called from the loop may read items_.
void ToolBarData::Clear() {
    for (ToolbarItem* item : items_) {
        RemoveItem(item);
        delete item;
    }
    items_.clear();
    // Also takes off actions that were put on the toolbar without an item record.
    if (toolbar_)
        toolbar_->clear();
}

// Exchanges two positions in both the records and the toolbar, which are matched by index. With
// actions A, B, C and the indexes 0 and 2, all three are taken off and added again as C, B, A.
void ToolBarData::SwapItems(int a, int b) {
    if (a < 0 || b < 0 || a >= items_.size() || b >= items_.size() || !toolbar_)
        return;
    items_.swapItemsAt(a, b);
    QList<QAction*> actions = toolbar_->actions();
    if (a >= actions.size() || b >= actions.size())
        return;
    // Taking the actions off keeps the widget actions and their widgets alive.
    for (QAction* action : actions)
        toolbar_->removeAction(action);
    actions.swapItemsAt(a, b);
    toolbar_->addActions(actions);
}

void ToolBarData::DeleteToolBar() {
    if (!toolbar_)
        return;
    // Items are cleared while the toolbar still exists, since their actions have to be taken off
    // it.
    Clear();
    delete toolbar_.data();
    toolbar_ = nullptr;
}

QStringList ToolBarData::ItemIds() const {
    QStringList ids;
    for (ToolbarItem* item : items_)
        ids << item->Id();
    return ids;
}

AbstractToolbarSettings::AbstractToolbarSettings(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("&ToolBarSettings"));
    // The null entry makes the separator show up in AvailableItemIds. It is never used as an
    // action, because AddItem and ItemIcon test for this id first.
    actions_.insert(QStringLiteral("separator"), nullptr);
}

AbstractToolbarSettings::~AbstractToolbarSettings() {
    // Deletes the records and their menu entries; the QToolBar objects stay with the main window,
    // emptied.
    qDeleteAll(toolbars_);
    toolbars_.clear();
}

// Blank names such as two spaces are refused, but a name is not trimmed: one with outer spaces
// passes and keeps them.
bool AbstractToolbarSettings::IsValidToolbarName(const QString& name) {
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Registering an id again replaces its action for later placements; items already placed keep the
// old one.
void AbstractToolbarSettings::RegisterAction(QAction* action, const QString& id) {
    actions_.insert(id, action);
}

ToolBarData* AbstractToolbarSettings::AddToolbar(const QString& name, bool breakBefore) {
    if (!IsValidToolbarName(name) || !mainWindow_)
        return nullptr;
    const int s = ToolbarIconSizeForDpi(mainWindow_->logicalDpiX());
    auto* toolbar = new QToolBar(name, mainWindow_);
    // Must be set before ToolBarData is built, whose constructor takes the text of the menu entry
    // from the object name.
    toolbar->setObjectName(name);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setAutoFillBackground(false);
    toolbar->setIconSize(QSize(s, s));
    // The main window is the parent of the record and of its menu entry, not this object.
    auto* data = new ToolBarData(toolbar, toolbarMenu_, name, mainWindow_);
    toolbars_.append(data);
    if (breakBefore)
        mainWindow_->addToolBarBreak(Qt::TopToolBarArea);
    mainWindow_->addToolBar(Qt::TopToolBarArea, toolbar);
    return data;
}

// Resolves the id in a fixed order: separator, registered action, factory. An id registered both
// as action and as factory is therefore placed as the action.
void AbstractToolbarSettings::AddItem(ToolBarData* data, const QString& id, const QString& category) {
    if (id.isEmpty() || !data || !data->ToolBar())
        return;
    QToolBar* toolbar = data->ToolBar();
    if (id == QLatin1String("separator")) {
        // Each separator gets an action of its own, so one toolbar can hold several.
        QAction* separator = toolbar->addSeparator();
        separator->setObjectName(QStringLiteral("separator"));
        data->AddItem(separator, id, category, nullptr);
        return;
    }
    if (QAction* action = actions_.value(id)) {
        toolbar->addAction(action);
        data->AddItem(action, id, category, nullptr);
        return;
    }
    const auto factory = factories_.constFind(id);
    // An unknown id, an empty factory and a factory returning null all end here with nothing
    // placed or recorded.
    QWidget* widget = factory != factories_.constEnd() && *factory ? (*factory)() : nullptr;
    if (!widget)
        return;
    // The toolbar's widget action takes the widget out of any parent and places it in the
    // toolbar itself: a parent given before would only be resolved and dropped again.
    QAction* action = toolbar->addWidget(widget);
    data->AddItem(action, id, category, widget);
}

void AbstractToolbarSettings::AddItemToToolbar(const QString& toolbarName, const QString& id, const QString& category) {
    if (ToolBarData* data = FindToolbar(toolbarName))
        AddItem(data, id, category);
}

QIcon AbstractToolbarSettings::ItemIcon(const QString& id) const {
    if (id == QLatin1String("separator"))
        return QIcon();
    if (QAction* action = actions_.value(id))
        return action->icon();
    return icons_.value(id);
}

// Returns the first category in key order that lists the id, not in display order. The result is
// empty when the id is unknown or the catalogue has not been filled yet.
QString AbstractToolbarSettings::CategoryOfItem(const QString& id) {
    const QMap<QString, QStringList>& catalogue = ToolbarCatalogue();
    for (auto it = catalogue.constBegin(); it != catalogue.constEnd(); ++it)
        if (it.value().contains(id))
            return it.key();
    return QString();
}

// Ids of actions come first, then those of factories, each group in key order.
QStringList AbstractToolbarSettings::AvailableItemIds() const {
    return actions_.keys() + factories_.keys();
}

QStringList AbstractToolbarSettings::ToolbarNames() const {
    QStringList names;
    for (ToolBarData* data : toolbars_)
        names << data->Name();
    return names;
}

ToolBarData* AbstractToolbarSettings::FindToolbar(const QString& name) const {
    for (ToolBarData* data : toolbars_)
        if (data->Name() == name)
            return data;
    return nullptr;
}

QToolBar* AbstractToolbarSettings::ToolbarByName(const QString& name) const {
    ToolBarData* data = FindToolbar(name);
    return data ? data->ToolBar() : nullptr;
}

// Gives at most one item per toolbar, because the scan of a toolbar stops at its first match.
QList<ToolbarItem*> AbstractToolbarSettings::ItemsWithId(const QString& id) const {
    QList<ToolbarItem*> found;
    for (ToolBarData* data : toolbars_) {
        for (ToolbarItem* item : data->Items()) {
            if (item->Id() == id) {
                found << item;
                break;
            }
        }
    }
    return found;
}

// For an action item this changes the shared action, so it takes effect wherever else that action
// is shown; a widget is switched on its own.
void AbstractToolbarSettings::SetItemEnabled(const QString& id, bool enabled) {
    for (ToolbarItem* item : ItemsWithId(id)) {
        if (item->HasWidget())
            item->Widget()->setEnabled(enabled);
        else if (item->Action())
            item->Action()->setEnabled(enabled);
    }
}

void AbstractToolbarSettings::HideToolbar(const QString& name) {
    if (QToolBar* toolbar = ToolbarByName(name)) {
        toolbar->hide();
        // The entry is unchecked directly as well, since hiding a toolbar that is not on screen
        // yet need not emit visibilityChanged.
        if (ToolBarData* data = FindToolbar(name))
            if (data->MenuAction())
                data->MenuAction()->setChecked(false);
    }
}

void AbstractToolbarSettings::HideAllToolbars() {
    for (ToolBarData* data : toolbars_)
        if (data->ToolBar())
            data->ToolBar()->hide();
}

void AbstractToolbarSettings::RemoveToolbar(const QString& name) {
    ToolBarData* data = FindToolbar(name);
    if (!data)
        return;
    // Taken out of the list first, so lookups made while the toolbar is being destroyed no longer
    // find it.
    toolbars_.removeOne(data);
    data->DeleteToolBar();
    delete data;
}

void AbstractToolbarSettings::RemoveAllToolbars() {
    // Works on a copy with the member already empty, for the same reason as in RemoveToolbar.
    const QList<ToolBarData*> all = toolbars_;
    toolbars_.clear();
    for (ToolBarData* data : all) {
        data->DeleteToolBar();
        delete data;
    }
}

void AbstractToolbarSettings::RemoveItemFromToolbar(const QString& name, int index) {
    if (ToolBarData* data = FindToolbar(name))
        data->RemoveItemAt(index);
}

// Does nothing for a refused name: the lookup then gives null, which AddItem ignores, and
// HideToolbar finds no toolbar. The name should not be in use yet, because the items go to the
// first toolbar that carries it.
void AbstractToolbarSettings::CreateToolbar(const QString& name, const QStringList& ids, bool hidden,
                                            bool breakBefore) {
    AddToolbar(name, breakBefore);
    ToolBarData* data = FindToolbar(name);
    for (const QString& id : ids)
        AddItem(data, id, id == QLatin1String("separator") ? id : CategoryOfItem(id));
    if (hidden)
        HideToolbar(name);
}

void AbstractToolbarSettings::CreateMaximumTools() {
    const QString sep = QStringLiteral("separator");
    CreateToolbar(UiText::Main(), {"new", "open", "save", "save_as", sep, "email_delivery", sep, "print"}, false, false);
    CreateToolbar(UiText::Edit(), {"cut", "copy", "paste", "delete", sep, "undo", "redo", sep, "grid", "snap_to_grid"},
                  false, false);
    CreateToolbar(UiText::View(), {"previous_view", "next_view", "previous_page", "next_page", "page_counter"}, false,
                  false);
    CreateToolbar(UiText::Zoom(),
                  {"zoom_out", "actual_size", "combo_zoom", "zoom_in", "fit_page", "fit_width", sep, "continuous_page",
                   sep, "rotate_counterclockwise", "rotate_clockwise"},
                  false, false);
    CreateToolbar(UiText::Find(), {"find_line_edit"}, false, false);
    CreateToolbar(UiText::Toolbars(), {"toolbars"}, false, false);
    // The break starts a new toolbar row here, and the toolbars that follow are added after this
    // one.
    CreateToolbar(UiText::Tools(),
                  {"edit_document", "edit_text", "edit_images", "edit_vector_images", "edit_forms", "hand_tool",
                   "select_text", "take_snapshot"},
                  false, true);
    CreateToolbar(UiText::Forms(),
                  {"insert_link", "button", "check_box", "combo_box", "text_field", "list_box", "radio_button",
                   "signature"},
                  false, false);
    CreateToolbar(UiText::Objects(),
                  {"insert_formatted_text", "insert_text", "insert_image", sep, "line", "rectangle", "ellipse", "pencil",
                   "button_place_initials"},
                  false, false);
    CreateToolbar(UiText::Comments(),
                  {"sticky_note", "label", "attach_file_comment", "highlight_text", "draw_comment",
                   "measurement_comment", "typewriter", "callout", "button_stamp", "button_show"},
                  false, false);
    CreateToolbar(UiText::Redaction(), {"mark_redaction", "search_redact", "apply_redaction"}, false, false);
}

void AbstractToolbarSettings::CreateMinimumTools() {
    const QString sep = QStringLiteral("separator");
    CreateToolbar(UiText::File(), {"new", "open", "save", "print"}, false, false);
    CreateToolbar(UiText::Tools(), {"edit_tools", "hand_tool"}, false, false);
    CreateToolbar(UiText::View(), {"previous_view", "next_view", "page_counter"}, false, false);
    CreateToolbar(UiText::Zoom(),
                  {"zoom_out", "actual_size", "combo_zoom", "zoom_in", "fit_page", "fit_width", sep, "continuous_page",
                   "single_page", sep, "toolbars"},
                  false, false);
    // From here on the toolbars are created hidden, so the user can bring them back from the
    // toolbars menu.
    CreateToolbar(UiText::Comments(),
                  {"sticky_note", "label", "attach_file_comment", "highlight_text", "draw_comment",
                   "measurement_comment", "typewriter", "callout", "button_stamp", "button_show"},
                  true, true);
    CreateToolbar(UiText::Edit(), {"undo", "redo", sep, "cut", "copy", "paste", sep, "delete", sep}, true, false);
    CreateToolbar(UiText::Find(), {"find_line_edit"}, true, false);
    CreateToolbar(UiText::Forms(),
                  {"signature", "radio_button", "list_box", "text_field", "combo_box", "check_box", "button",
                   "insert_link"},
                  true, false);
    CreateToolbar(UiText::Objects(),
                  {"insert_formatted_text", "insert_text", "insert_image", "pencil", "ellipse", "rectangle", "line",
                   "button_place_initials"},
                  true, false);
    CreateToolbar(UiText::Redaction(), {"mark_redaction", "search_redact", "apply_redaction"}, true, false);
}

bool AbstractToolbarSettings::HasStoredLayout() {
    // The key reads toolbars/toolbars_list/size, the same one SaveLayout writes for an empty
    // layout.
    return GlobalSettings::Instance()->Contains(kGroupKey + QLatin1Char('/') + kListKey + QStringLiteral("/size"));
}

// Stores the order of the toolbars and the id and category of each item; visibility and row breaks
// are not written.
void AbstractToolbarSettings::SaveLayout() {
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginGroup(kGroupKey);
    s->BeginWriteArray(kListKey);
    for (int i = 0; i < toolbars_.size(); ++i) {
        s->SetArrayIndex(i);
        s->SetValue(QStringLiteral("name"), toolbars_.at(i)->Name());
    }
    s->EndArray();
    // An empty layout is a layout too: the size 0 tells it from a layout never stored.
    if (toolbars_.isEmpty())
        s->SetValue(kListKey + QStringLiteral("/size"), 0);
    s->BeginGroup(kItemsKey);
    for (ToolBarData* data : toolbars_) {
        // The toolbar's name becomes a settings group of its own, holding that toolbar's item
        // array.
        s->BeginGroup(data->Name());
        s->BeginWriteArray(kSingleItemsKey);
        for (int i = 0; i < data->Items().size(); ++i) {
            s->SetArrayIndex(i);
            s->SetValue(QStringLiteral("name"), data->Items().at(i)->Id());
            s->SetValue(QStringLiteral("category"), data->Items().at(i)->Category());
        }
        s->EndArray();
        if (data->Items().isEmpty())
            s->SetValue(kSingleItemsKey + QStringLiteral("/size"), 0);
        s->EndGroup();
    }
    s->EndGroup();
    s->EndGroup();
}

// Rebuilds toolbars from the stored names, then fills each from its own group. Entries whose id no
// longer resolves are dropped without notice, so the next SaveLayout does not write them.
void AbstractToolbarSettings::LoadLayout() {
    GlobalSettings* s = GlobalSettings::Instance();
    toolbars_.clear();
    s->BeginGroup(kGroupKey);
    const int count = s->BeginReadArray(kListKey);
    QStringList names;
    for (int k = 0; k < count; ++k) {
        s->SetArrayIndex(k);
        names << s->Value(QStringLiteral("name")).toString();
    }
    s->EndArray();
    // The names were collected first so that the array is closed before any toolbar is created.
    // Toolbars come back without row breaks.
    for (const QString& name : names)
        AddToolbar(name, false);
    s->BeginGroup(kItemsKey);
    for (ToolBarData* data : toolbars_) {
        s->BeginGroup(data->Name());
        const int items = s->BeginReadArray(kSingleItemsKey);
        // Entries are copied out before placing, because the groups they are read from are closed
        // by then.
        QList<QPair<QString, QString>> entries;
        for (int k = 0; k < items; ++k) {
            s->SetArrayIndex(k);
            entries.append({s->Value(QStringLiteral("name")).toString(), s->Value(QStringLiteral("category")).toString()});
        }
        s->EndArray();
        s->EndGroup();
        // Placing makes widgets whose set-up may read settings: place outside the groups.
        s->EndGroup();
        s->EndGroup();
        for (const auto& entry : entries)
            if (!entry.first.isEmpty())
                AddItem(data, entry.first, entry.second);
        // Opens both groups again, so the next pass finds its toolbar's group and the two closing
        // calls after the loop stay balanced.
        s->BeginGroup(kGroupKey);
        s->BeginGroup(kItemsKey);
    }
    s->EndGroup();
    s->EndGroup();
}
