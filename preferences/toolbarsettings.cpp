/*
 * Builds the composite items of the window's toolbars (split buttons, menu buttons, zoom box, page
 * counter, find field) and keeps them in step with the window. The constructor only registers
 * factories; a widget comes into being when a factory runs, and it then reads the menus, choices
 * and remembered state held at that moment. Menus and choices therefore have to be set before a
 * layout is created or loaded. Most state calls store a value for widgets made later and also push
 * it to the copies already placed, since one id may stand on several toolbars. User input travels
 * the other way, out through this object's signals.
 */
#include "preferences/toolbarsettings.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/theme/iconmakers.h"
#include "app/util/toolbariconsize.h"
#include "app/util/uitext.h"
#include "app/widgets/valuespinbox.h"
#include "panels/searchlineedit.h"

PageCounterWidget::PageCounterWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageCounterWidget"));
    resize(126, 26);
    setMinimumSize(80, 20);
    setMaximumSize(300, 26);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(3);
    layout->setContentsMargins(0, 0, 0, 0);
    spin_ = new SpinBox(this);
    spin_->setObjectName(QStringLiteral("spinPages"));
    spin_->setMinimumSize(40, 0);
    // This is Qt's largest widget width, so the spin box has no width limit of its own; the 300
    // pixels set on the whole widget are what bounds it.
    spin_->setMaximumSize(16777215, 100);
    spin_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The upper end is the largest int, not the page count, so a number beyond the last page can
    // be typed and is handed on unclamped through EnterPressed.
    spin_->setRange(0, 2147483647);
    spin_->clearFocus();
    layout->addWidget(spin_);
    label_ = new QLabel(QStringLiteral(" / 0"), this);
    label_->setObjectName(QStringLiteral("labelPages"));
    label_->setMinimumSize(40, 0);
    label_->setMaximumSize(16777215, 30);
    layout->addWidget(label_);
    connect(spin_, &SpinBox::EnterPressed, this, &PageCounterWidget::Spin_enterPressed);
}

// The text is shown as given, so the caller supplies the separator too, as in the initial " / 0".
void PageCounterWidget::SetPageCount(const QString& text) {
    label_->setText(text);
}

void PageCounterWidget::SetPage(int page) {
    spin_->SetValue(page);
    spin_->setValue(page);
}

ToolBarSettings::ToolBarSettings(int lastNew, int lastAlign, int lastDraw, int lastMeasurement, int lastMarkup,
                                 int lastMove, int lastEdit, QObject* parent)
    : AbstractToolbarSettings(parent) {
    // Only 1 and 2 are kept for "new"; anything else, say -1 or 7, becomes 0, the first choice.
    // The values below are stored unchecked: an index outside the choices later yields a null
    // action, and the button is then made without a tool.
    last_.insert(QStringLiteral("new"), lastNew == 1 || lastNew == 2 ? lastNew : 0);
    last_.insert(QStringLiteral("align_button"), lastAlign);
    last_.insert(QStringLiteral("draw_comment"), lastDraw);
    last_.insert(QStringLiteral("measurement_comment"), lastMeasurement);
    last_.insert(QStringLiteral("highlight_text"), lastMarkup);
    last_.insert(QStringLiteral("move_button"), lastMove);
    last_.insert(QStringLiteral("edit_tools"), lastEdit);
    // The label button takes its choice from currentLabelIndex_; this entry only makes
    // LastChoice("label") return 0 instead of -1.
    last_.insert(QStringLiteral("label"), 0);
    using Mode = QToolButton::ToolButtonPopupMode;
    // With MenuButtonPopup the arrow opens the menu and the main part stays clickable. With
    // InstantPopup a press anywhere on the button opens the menu.
    const Mode split = QToolButton::MenuButtonPopup;
    const Mode instant = QToolButton::InstantPopup;
    // The lambdas capture this and look up menus and choices when they run, so SetMenu and
    // SetChoices may follow the constructor. "new", "align_button" and "move_button" are neither
    // checkable nor tied to the editing state.
    RegisterFactory(QStringLiteral("new"), [this, split] { return MakeChoiceButton("new", split, false, false); });
    RegisterFactory(QStringLiteral("align_button"),
                    [this, split] { return MakeChoiceButton("align_button", split, false, false); });
    RegisterFactory(QStringLiteral("move_button"),
                    [this, split] { return MakeChoiceButton("move_button", split, false, false); });
    // From here to "label" the split buttons are checkable, so that they can show a tool being on,
    // and they follow the editing state. An id with followsEditing set must also be in the list in
    // WindowPreferences::SetEditingAllowed, or its placed copies would not change.
    RegisterFactory(QStringLiteral("draw_comment"),
                    [this, split] { return MakeChoiceButton("draw_comment", split, true, true); });
    RegisterFactory(QStringLiteral("highlight_text"),
                    [this, split] { return MakeChoiceButton("highlight_text", split, true, true); });
    RegisterFactory(QStringLiteral("measurement_comment"),
                    [this, split] { return MakeChoiceButton("measurement_comment", split, true, true); });
    RegisterFactory(QStringLiteral("edit_tools"),
                    [this, split] { return MakeChoiceButton("edit_tools", split, true, true); });
    RegisterFactory(QStringLiteral("label"), [this, split] { return MakeChoiceButton("label", split, true, true); });
    RegisterFactory(QStringLiteral("open"), [this, split] {
        QAction* open = choices_.value(QStringLiteral("open")).value(0);
        // The cast is valid because MakeFixedButton creates a QToolButton in every case.
        auto* button = static_cast<QToolButton*>(
            MakeFixedButton(QStringLiteral("open"), UiText::Open(), QStringLiteral("document-open"), false, false, open));
        button->setPopupMode(split);
        if (open)
            button->setToolTip(open->toolTip());
        button->setStatusTip(tr("Open a PDF file"));
        return static_cast<QWidget*>(button);
    });
    // With no click action and no choices set for this id, the button does nothing but open its
    // menu.
    RegisterFactory(QStringLiteral("button_stamp"), [this, instant] {
        auto* button = static_cast<QToolButton*>(MakeFixedButton(QStringLiteral("button_stamp"), UiText::Stamp(),
                                                                 QStringLiteral("add-stamp"), false, true, nullptr));
        button->setObjectName(QStringLiteral("buttonStampComment"));
        button->setPopupMode(instant);
        return static_cast<QWidget*>(button);
    });
    RegisterFactory(QStringLiteral("button_show"), [this, instant] {
        auto* button = static_cast<QToolButton*>(MakeFixedButton(QStringLiteral("button_show"), UiText::CommentView(),
                                                                 QStringLiteral("view-list-icons"), false, true, nullptr));
        // The menu's title is copied once, here; a title changed later does not reach a button
        // already made.
        if (QMenu* menu = menus_.value(QStringLiteral("button_show")))
            button->setToolTip(menu->title()), button->setStatusTip(menu->title());
        button->setPopupMode(instant);
        return static_cast<QWidget*>(button);
    });
    RegisterFactory(QStringLiteral("button_place_initials"), [this, instant] {
        auto* button = static_cast<QToolButton*>(MakeFixedButton(QStringLiteral("button_place_initials"),
                                                                 UiText::PlaceInitials(), QStringLiteral("tool-Initials"),
                                                                 true, true, nullptr));
        button->setPopupMode(instant);
        return static_cast<QWidget*>(button);
    });
    // This button does not follow the editing state, so the toolbars menu stays reachable while
    // editing is off.
    RegisterFactory(QStringLiteral("toolbars"), [this, instant] {
        auto* button = static_cast<QToolButton*>(MakeFixedButton(QStringLiteral("toolbars"), UiText::Toolbars(),
                                                                 QStringLiteral("application-menu"), false, false, nullptr));
        button->setPopupMode(instant);
        return static_cast<QWidget*>(button);
    });
    RegisterFactory(QStringLiteral("combo_zoom"), [this] { return MakeZoomBox(); });
    RegisterFactory(QStringLiteral("find_line_edit"), [this] { return MakeFindField(); });
    RegisterFactory(QStringLiteral("page_counter"), [this] { return MakePageCounter(); });
}

// This cannot be left to the base destructor: by the time it runs, the menus, choices and
// remembered state of this class are already destroyed.
ToolBarSettings::~ToolBarSettings() {
    // The toolbars and their widgets go first, while the menus and this object still exist.
    RemoveAllToolbars();
}

// Current() is taken once per id, so the registered icons are snapshots; calling this again
// replaces them.
void ToolBarSettings::InitItemIcons() {
    const QList<QPair<const char*, const char*>> icons = {
        {"new", "document-new"},          {"open", "document-open"},
        {"page_counter", "page-simple"},  {"combo_zoom", "zoom-in"},
        {"find_line_edit", "search"},     {"highlight_text", "highlight"},
        {"draw_comment", "draw-comment-arrow"}, {"measurement_comment", "distance"},
        {"button_stamp", "add-stamp"},    {"button_show", "view-list-icons"},
        {"button_place_initials", "tool-Initials"}, {"edit_tools", "edit-select"},
        {"toolbars", "application-menu"}, {"align_button", "align-horizontal-left"},
        {"move_button", "object-order-back"}, {"label", "callout"}};
    for (const auto& icon : icons)
        RegisterIcon(QLatin1String(icon.first), ThemeManagerUtils::MakeActionIcon(QLatin1String(icon.second)).Current());
}

// Copies the action's look at this moment instead of making it the button's default action, so
// later changes to its text, icon, enabled or checked state do not show by themselves. A null
// button or action changes nothing, which lets callers pass the result of a failed cast or lookup.
void ToolBarSettings::CopyActionToButton(QToolButton* button, QAction* action) {
    if (!button || !action)
        return;
    button->setText(action->text());
    button->setToolTip(action->toolTip());
    button->setStatusTip(action->statusTip());
    button->setIcon(action->icon());
    // Stored as a QObject pointer because the click handler in MakeChoiceButton reads that type
    // back and casts it to QAction. The property does not track the action's lifetime, so the
    // action has to outlive the button.
    button->setProperty("currentAction", QVariant::fromValue(static_cast<QObject*>(action)));
}

// Makes a split button that shows the remembered tool of its id. With 2 remembered for
// "align_button", the third of its choices, Align Top, gives the text, tips and icon. The button
// is returned without a parent, so the caller has to place it.
QWidget* ToolBarSettings::MakeChoiceButton(const QString& id, QToolButton::ToolButtonPopupMode mode, bool checkable,
                                           bool followsEditing) {
    auto* button = new QToolButton;
    button->setPopupMode(mode);
    button->setCheckable(checkable);
    if (QMenu* menu = menus_.value(id))
        button->setMenu(menu);
    // The label button has no list of its own in choices_: the entries its menu holds right now
    // are the choices, and the index is a position in that menu.
    const QList<QAction*> choices = id == QLatin1String("label") && menus_.value(id)
                                        ? menus_.value(id)->actions()
                                        : choices_.value(id);
    // An id without a remembered value gives -1, for which QList::value returns null, and the
    // button keeps its empty look.
    const int index = id == QLatin1String("label") ? currentLabelIndex_ : last_.value(id, -1);
    CopyActionToButton(button, choices.value(index));
    // A click on the main part runs the tool the button shows.
    connect(button, &QToolButton::clicked, this, [button] {
        // The property is read at the click, not when connecting, so SetItemState can change the
        // tool without touching the connection.
        if (auto* action = qobject_cast<QAction*>(button->property("currentAction").value<QObject*>()))
            action->trigger();
    });
    // SetEditingAllowed only stores the flag; reading it here makes a button placed while editing
    // is off start disabled.
    if (followsEditing)
        button->setEnabled(editingAllowed_);
    return button;
}

// Makes a button whose text and icon do not depend on the last tool. A click triggers clickAction
// if given, otherwise the first choice of the id; with neither, only the menu is left.
QWidget* ToolBarSettings::MakeFixedButton(const QString& id, const QString& text, const QString& icon, bool checkable,
                                          bool followsEditing, QAction* clickAction) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(text);
    button->setStatusTip(text);
    button->setCheckable(checkable);
    button->setIcon(ThemeManagerUtils::MakeActionIcon(icon).Current());
    if (QMenu* menu = menus_.value(id))
        button->setMenu(menu);
    if (clickAction)
        connect(button, &QToolButton::clicked, clickAction, &QAction::trigger);
    else if (QAction* action = choices_.value(id).value(0))
        connect(button, &QToolButton::clicked, action, &QAction::trigger);
    if (followsEditing)
        button->setEnabled(editingAllowed_);
    return button;
}

// Gives 27 entries: three below 100%, 21 from 100% to 600% in steps of 25, and three above.
// SetZoomText relies on "100%" being at index 3, so adding an entry before it means changing the
// index there.
QStringList ToolBarSettings::ZoomEntries() {
    QStringList entries = {QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%")};
    for (int percent = 100; percent <= 600; percent += 25)
        entries << QString::number(percent) + QLatin1Char('%');
    entries << QStringLiteral("800%") << QStringLiteral("1000%") << QStringLiteral("1200%");
    return entries;
}

QWidget* ToolBarSettings::MakeZoomBox() {
    auto* box = new QComboBox;
    box->setEditable(true);
    box->addItems(ZoomEntries());
    box->setMaxVisibleItems(100);
    box->setToolTip(UiText::Zoom());
    // Typed values are not added to the list, so the entries keep their positions.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCurrentIndex(-1);
    // activated is emitted for a choice by the user, not for setCurrentIndex, so showing a zoom
    // from code does not ask the window to zoom again.
    connect(box, QOverload<const QString&>::of(&QComboBox::activated), this,
            [this](const QString& text) { emit currentIndexChanged(text); });
    // The line edit exists only because the box was made editable above. Return passes on the text
    // as typed, so a value outside the list, such as "137%", reaches the window too.
    connect(box->lineEdit(), &QLineEdit::returnPressed, this,
            [this, box] { emit currentIndexChanged(box->currentText()); });
    box->setEnabled(zoomEnabled_);
    const int index = box->findText(zoomText_, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
    // Set last because choosing an index rewrites the edit text. A zoom without an entry is thus
    // still shown, with nothing selected in the list.
    box->setEditText(zoomText_);
    return box;
}

QWidget* ToolBarSettings::MakeFindField() {
    QMainWindow* window = MainWindowOf();
    // Without a main window the icon size is worked out for 96 DPI. The field is seven icons wide,
    // so it scales with the toolbar.
    const int s = ToolbarIconSizeForDpi(window ? window->logicalDpiX() : 96);
    auto* field = new SearchLineEdit(nullptr, true);
    field->setFixedWidth(7 * s);
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        // Recorded before the signal goes out, so a listener that calls Text() or the option
        // getters gets this field and not the first one placed.
        activeFindEdit_ = field;
        emit returnPressed();
    });
    return field;
}

QWidget* ToolBarSettings::MakePageCounter() {
    auto* counter = new PageCounterWidget;
    // The stored text, page and enabled state are applied before the signal is connected, so a
    // counter placed while a document is open starts out right and reports nothing.
    counter->SetPageCount(pageCountText_);
    counter->SetPage(currentPage_);
    counter->setEnabled(documentControlsEnabled_);
    connect(counter, &PageCounterWidget::EnterPressed, this, &ToolBarSettings::EnterPressed);
    return counter;
}

// Shows the action on each placed copy and remembers its index for copies made later. Items
// without a tool button are skipped, since the cast gives null.
void ToolBarSettings::SetItemState(const QString& id, QAction* action) {
    for (ToolbarItem* item : ItemsWithId(id))
        CopyActionToButton(qobject_cast<QToolButton*>(item->Widget()), action);
    // An action outside the id's choices leaves the remembered index as it was. Labels take this
    // path, as their index lives in currentLabelIndex_.
    const int index = choices_.value(id).indexOf(action);
    if (index >= 0)
        last_.insert(id, index);
}

// setChecked emits no clicked signal, so the tool is not triggered again. On buttons that are not
// checkable, such as "new", it has no effect.
void ToolBarSettings::SetItemChecked(const QString& id, bool checked) {
    for (ToolbarItem* item : ItemsWithId(id))
        if (auto* button = qobject_cast<QToolButton*>(item->Widget()))
            button->setChecked(checked);
}

// Disabling also clears the text. No flag is kept, so a field placed later is not affected until
// the next call.
void ToolBarSettings::SetFindLineEditEnabled(bool enabled) {
    for (ToolbarItem* item : ItemsWithId(QStringLiteral("find_line_edit"))) {
        if (auto* field = qobject_cast<SearchLineEdit*>(item->Widget())) {
            if (!enabled)
                field->clear();
            field->setEnabled(enabled);
        }
    }
}

void ToolBarSettings::SetPageCounterEnabled(bool enabled) {
    documentControlsEnabled_ = enabled;
    SetItemEnabled(QStringLiteral("page_counter"), enabled);
}

// The index is kept even when no menu is set or it is out of range, but the buttons change only
// for a valid one, since at() must not be given an index outside the list.
void ToolBarSettings::SetCurrentLabelIndex(int index) {
    currentLabelIndex_ = index;
    QMenu* menu = menus_.value(QStringLiteral("label"));
    if (menu && index >= 0 && index < menu->actions().size())
        SetItemState(QStringLiteral("label"), menu->actions().at(index));
}

void ToolBarSettings::SetZoomText(const QString& text) {
    zoomText_ = text;
    for (ToolbarItem* item : ItemsWithId(QStringLiteral("combo_zoom"))) {
        auto* box = qobject_cast<QComboBox*>(item->Widget());
        if (!box)
            continue;
        // Keeps the index changes below from being signalled by the box while the window itself is
        // setting the zoom.
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(-1);
        if (actualSize_)
            actualSize_->setChecked(false);
        const int index = box->findText(text, Qt::MatchExactly);
        if (index >= 0) {
            box->setCurrentIndex(index);
            // Index 3 is "100%" in ZoomEntries. "100%" therefore checks the actual size action,
            // while "125%", at index 4, leaves it unchecked by the reset above.
            if (index == 3 && actualSize_)
                actualSize_->setChecked(true);
        }
        // Comes after the index changes, which overwrite the edit text; a zoom such as "137%" has
        // no entry and appears through this line alone.
        box->setEditText(text);
    }
}

// The text is stored first, so MakePageCounter can give it to counters created later.
void ToolBarSettings::SetPageCountText(const QString& text) {
    pageCountText_ = text;
    for (ToolbarItem* item : ItemsWithId(QStringLiteral("page_counter")))
        if (auto* counter = qobject_cast<PageCounterWidget*>(item->Widget()))
            counter->SetPageCount(text);
}

void ToolBarSettings::SetCurrentPage(int page) {
    currentPage_ = page;
    for (ToolbarItem* item : ItemsWithId(QStringLiteral("page_counter")))
        if (auto* counter = qobject_cast<PageCounterWidget*>(item->Widget()))
            counter->SetPage(page);
}

// Returns the first placed find field, or null when no toolbar has one.
SearchLineEdit* ToolBarSettings::FindLineEditWidget() const {
    for (ToolbarItem* item : ItemsWithId(QStringLiteral("find_line_edit")))
        if (auto* field = qobject_cast<SearchLineEdit*>(item->Widget()))
            return field;
    return nullptr;
}

// activeFindEdit_ becomes null by itself when its field is deleted, for example by a toolbar
// reset, and the first placed field then takes over.
SearchLineEdit* ToolBarSettings::CurrentFindEdit() const {
    return activeFindEdit_ ? activeFindEdit_.data() : FindLineEditWidget();
}

// Without any find field the text is empty, and the option getters below answer false.
QString ToolBarSettings::Text() const {
    SearchLineEdit* field = CurrentFindEdit();
    return field ? field->text() : QString();
}

bool ToolBarSettings::IsCaseSensitive() const {
    SearchLineEdit* field = CurrentFindEdit();
    return field && field->IsCaseSensitive();
}

bool ToolBarSettings::IsWholeWordsOnly() const {
    SearchLineEdit* field = CurrentFindEdit();
    return field && field->IsWholeWordsOnly();
}

bool ToolBarSettings::IsIncludeComments() const {
    SearchLineEdit* field = CurrentFindEdit();
    return field && field->IsIncludeComments();
}

void ToolBarSettings::FocusBox() {
    if (SearchLineEdit* field = CurrentFindEdit()) {
        field->setFocus(Qt::OtherFocusReason);
        // Selecting the old text lets the next typed character replace it.
        field->selectAll();
    }
}
