/*
 * Records key sequences and keeps the table of commands they belong to. KeySequenceEdit turns key
 * presses into at most four chords and emits keySequenceChanged when a recording ends or another
 * sequence is set; KeyboardShortcutsDlg stores that sequence in the selected tree row. The records
 * live in the tree itself, as a KeySeq_t in column 1 under Qt::UserRole, and group rows carry
 * none. updating_ marks changes the page makes itself, so that loading the recorder is not taken
 * for an edit. AddMenu and AddActions fill the tree, and SaveShortcuts writes it out at the end.
 */
#include "preferences/keyboardshortcutsdlg.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QTreeWidget>

#include "app/settings/globalsettings.h"

// The function-local static registers the type once. A row counts as a command when its variant's
// userType() equals this id; a group row has no data, so it does not match.
int KeySeqMetaTypeId() {
    static const int id = qRegisterMetaType<KeySeq_t>("KeySeq_t");
    return id;
}

KeySequenceEdit::KeySequenceEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("keySequenceEdit"));
    setPlaceholderText(tr("Press shortcut"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, true);
    // Input methods are off so that keys arrive as plain key events instead of being used to
    // compose text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    clearButton_ = new QToolButton(this);
    clearButton_->setObjectName(QStringLiteral("clearButton"));
    const int s = qMax(1, height() - 2);
    clearButton_->setFixedSize(s, s);
    clearButton_->setStyleSheet(QStringLiteral("QToolButton { border-image: url(:/toolbar/icons/normal/remove.svg); }"));
    clearButton_->setCursor(Qt::ArrowCursor);
    clearButton_->setFocusPolicy(Qt::NoFocus);
    clearButton_->hide();
    connect(clearButton_, &QToolButton::clicked, this, &KeySequenceEdit::ClearText);
    connect(this, &QLineEdit::textChanged, this, &KeySequenceEdit::updateCloseButton);
}

KeySequenceEdit::~KeySequenceEdit() = default;

void KeySequenceEdit::updateCloseButton(const QString& text) {
    clearButton_->setVisible(!text.isEmpty());
}

void KeySequenceEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // Keeps the button square and inside the edit: at 200 by 24 it is 22 by 22 and moves to x =
    // 199 - 22 = 177, y = 23 - 22 = 1.
    const int s = qMax(1, height() - 2);
    clearButton_->setFixedSize(s, s);
    clearButton_->move(rect().right() - s, rect().bottom() - s);
}

bool KeySequenceEdit::event(QEvent* event) {
    // Accepting the override tells Qt that this widget wants the key, so Ctrl+S arrives as a key
    // press to record and does not run a menu command.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::Shortcut)
        return true;
    return QLineEdit::event(event);
}

void KeySequenceEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // A fully selected text is replaced; Backspace over it only clears.
    const bool allSelected = hasSelectedText() && selectedText() == text() && !text().isEmpty();
    // startKey_ is set after clear(), because clear() puts it back to -1. If there was a sequence,
    // clearing it emits keySequenceChanged, so the selected command loses its old shortcut as soon
    // as a recording starts.
    if (startKey_ == -1) {
        clear();
        startKey_ = key;
    }
    setPlaceholderText(QString());
    // A modifier makes no chord by itself but can be the start key: with Ctrl held, K and then C
    // record Ctrl+K, Ctrl+C, and the wait begins when Ctrl is released.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt ||
        key == Qt::Key_unknown)
        return;
    // Backspace over a full selection leaves an empty sequence but stays the start key, so its
    // release still ends the recording and reports the empty result.
    if (allSelected) {
        clear();
        startKey_ = key;
        if (key == Qt::Key_Backspace)
            return;
    }
    if (chordCount_ >= 4)
        return;
    const Qt::KeyboardModifiers m = event->modifiers();
    int chord = key;
    if (m & Qt::ControlModifier)
        chord |= Qt::CTRL;
    if (m & Qt::MetaModifier)
        chord |= Qt::META;
    if (m & Qt::AltModifier)
        chord |= Qt::ALT;
    const QString typed = event->text();
    // Shift is left out when it is already part of a printed symbol: Shift+1 typed as "!" is
    // recorded as "!". Letters, digits, spaces and keys without printable text keep it, as in
    // Shift+A or Shift+F5.
    if (m & Qt::ShiftModifier) {
        const QChar c = typed.isEmpty() ? QChar() : typed.at(0);
        if (typed.isEmpty() || !c.isPrint() || c.isLetterOrNumber() || c.isSpace())
            chord |= Qt::SHIFT;
    }
    // Unused places in chords_ are 0, which QKeySequence reads as no chord. The text ends in ",
    // ..." while there is room for another chord.
    chords_[chordCount_++] = chord;
    sequence_ = QKeySequence(chords_[0], chords_[1], chords_[2], chords_[3]);
    const QString shown = sequence_.toString(QKeySequence::NativeText);
    setText(chordCount_ < 4 ? tr("%1, ...").arg(shown) : shown);
    event->accept();
}

// The release of the first key decides the end: with four chords the recording finishes at once,
// otherwise the timer gives finishDelay_ milliseconds for more. Releasing that key again restarts
// the wait.
void KeySequenceEdit::keyReleaseEvent(QKeyEvent* event) {
    if (startKey_ != -1 && event->key() == startKey_) {
        if (chordCount_ >= 4) {
            Finish();
        } else {
            if (timerId_)
                killTimer(timerId_);
            timerId_ = startTimer(finishDelay_);
        }
    }
    event->accept();
}

void KeySequenceEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) {
        Finish();
        return;
    }
    QLineEdit::timerEvent(event);
}

// The state is reset before the signals go out, so receivers find the final text and can set a new
// sequence.
void KeySequenceEdit::Finish() {
    ResetRecording();
    emit keySequenceChanged(sequence_);
    emit editingFinished();
}

void KeySequenceEdit::ResetRecording() {
    if (timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    startKey_ = -1;
    setText(sequence_.toString(QKeySequence::NativeText));
    setPlaceholderText(tr("Press shortcut"));
}

// Stops any recording, then returns without a signal when the sequence is unchanged. chordCount_
// and chords_ are refilled to match sequence_, which keyPressEvent relies on when it appends.
void KeySequenceEdit::setKeySequence(const QKeySequence& keySequence) {
    ResetRecording();
    if (keySequence == sequence_)
        return;
    sequence_ = keySequence;
    chordCount_ = keySequence.count();
    for (int i = 0; i < 4; ++i)
        chords_[i] = i < chordCount_ ? keySequence[i] : 0;
    setText(sequence_.toString(QKeySequence::NativeText));
    emit keySequenceChanged(sequence_);
}

// Hides QLineEdit::clear(), so that the sequence is emptied along with the text and the change is
// signalled.
void KeySequenceEdit::clear() {
    setKeySequence(QKeySequence());
}

KeyboardShortcutsDlg::KeyboardShortcutsDlg(QWidget* parent) : QWidget(parent) {
    KeySeqMetaTypeId();
    setObjectName(QStringLiteral("KeyboardShortcutsDlg"));
    resize(681, 468);
    auto* grid = new QGridLayout(this);
    groupBox17_ = new QGroupBox(tr("Keyboard shortcuts"), this);
    groupBox17_->setObjectName(QStringLiteral("groupBox_17"));
    grid->addWidget(groupBox17_, 0, 0);
    auto* inner = new QGridLayout(groupBox17_);
    tree_ = new QTreeWidget(groupBox17_);
    tree_->setObjectName(QStringLiteral("treeWidget"));
    tree_->setAlternatingRowColors(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({tr("Command"), tr("Shortcut")});
    inner->addWidget(tree_, 0, 0, 1, 2);
    inner->addItem(new QSpacerItem(550, 20, QSizePolicy::Expanding), 1, 0);
    resetAll_ = new QPushButton(tr("Reset All"), groupBox17_);
    resetAll_->setObjectName(QStringLiteral("pushButton_reset_all"));
    inner->addWidget(resetAll_, 1, 1);
    shortcutBox_ = new QGroupBox(tr("Shortcut"), groupBox17_);
    shortcutBox_->setObjectName(QStringLiteral("groupBox"));
    shortcutBox_->setEnabled(false);
    inner->addWidget(shortcutBox_, 2, 0, 1, 2);
    auto* boxLayout = new QGridLayout(shortcutBox_);
    recorder_ = new KeySequenceEdit(shortcutBox_);
    boxLayout->addWidget(recorder_, 0, 0);
    reset_ = new QPushButton(tr("Reset"), shortcutBox_);
    reset_->setObjectName(QStringLiteral("pushButton_reset"));
    boxLayout->addWidget(reset_, 0, 1);
    warning_ = new QLabel(tr("Key sequence has potential conflicts"), groupBox17_);
    warning_->setObjectName(QStringLiteral("warningLabel"));
    QPalette palette = warning_->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(255, 0, 0));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    warning_->setPalette(palette);
    inner->addWidget(warning_, 3, 0);
    warning_->hide();
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &KeyboardShortcutsDlg::itemSelectionChanged);
    connect(recorder_, &KeySequenceEdit::keySequenceChanged, this, &KeyboardShortcutsDlg::keySequenceChanged);
    connect(recorder_, &KeySequenceEdit::editingFinished, this, &KeyboardShortcutsDlg::MarkConflicts);
    connect(reset_, &QPushButton::clicked, this, &KeyboardShortcutsDlg::pushButton_reset);
    connect(resetAll_, &QPushButton::clicked, this, &KeyboardShortcutsDlg::pushButton_reset_all);
    // Above 110 dpi the minimum size grows with the resolution: 144 dpi gives 144 * 681 / 110 =
    // 891 by 612.
    const int dpi = logicalDpiX();
    if (dpi > 110)
        setMinimumSize(dpi * 681 / 110, dpi * 468 / 110);
    tree_->header()->setDefaultSectionSize(dpi * 350 / 96);
}

KeyboardShortcutsDlg::~KeyboardShortcutsDlg() = default;

// A null row or a group row yields a default record, which is not editable and has no name, so
// SaveShortcuts passes over it.
KeySeq_t KeyboardShortcutsDlg::Record(const QTreeWidgetItem* row) {
    const QVariant value = row ? row->data(1, Qt::UserRole) : QVariant();
    return value.canConvert<KeySeq_t>() && value.userType() == KeySeqMetaTypeId() ? value.value<KeySeq_t>() : KeySeq_t();
}

// The built-in shortcut comes from the action's data, as native text or as a QKeySequence, and the
// current one from the action itself. Without data the default is empty, so Reset clears the
// shortcut.
void KeyboardShortcutsDlg::AddRow(QTreeWidgetItem* group, QAction* action, const QString& text) {
    auto* row = new QTreeWidgetItem(group);
    row->setText(0, text);
    KeySeq_t record;
    record.editable = true;
    record.defaultSequence = QKeySequence::fromString(action->data().toString(), QKeySequence::NativeText);
    if (action->data().userType() == qMetaTypeId<QKeySequence>())
        record.defaultSequence = action->data().value<QKeySequence>();
    record.current = record.edited = action->shortcut();
    record.name = action->objectName();
    row->setText(1, action->shortcut().toString(QKeySequence::NativeText));
    row->setData(1, Qt::UserRole, QVariant::fromValue(record));
}

// Submenu commands go into the same group with the nearest submenu title in front, such as "Export
// - Text", so the tree stays two levels deep, as CommandRows expects.
void KeyboardShortcutsDlg::AddMenu(QMenu* menu, const QString& submenuTitle, QTreeWidgetItem* group) {
    if (!menu)
        return;
    updating_ = true;
    if (!group) {
        group = new QTreeWidgetItem(tree_);
        group->setText(0, menu->title().remove(QLatin1Char('&')));
        group->setExpanded(true);
    }
    for (QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        const QString name = action->objectName();
        if (name == QLatin1String("buttonStampComment") || name == QLatin1String("menuStampComment") ||
            name == QLatin1String("menuRecentFiles"))
            continue;
        if (QMenu* submenu = action->menu()) {
            const QString sub = submenu->objectName();
            // The Label submenu's entries never get a shortcut from the window, so they are not listed.
            if (sub == QLatin1String("menuRecentFiles") || sub == QLatin1String("menuStampComment") ||
                sub == QLatin1String("menuCommentLabel"))
                continue;
            AddMenu(submenu, submenu->title().remove(QLatin1Char('&')), group);
            // The recursive call ended with updating_ off; it is set again for the rest of this
            // menu.
            updating_ = true;
            continue;
        }
        const QString text = action->text().remove(QLatin1Char('&'));
        AddRow(group, action, submenuTitle.isEmpty() ? text : submenuTitle + QStringLiteral(" - ") + text);
    }
    updating_ = false;
    MarkConflicts();
}

void KeyboardShortcutsDlg::AddActions(const QList<QAction*>& actions, const QString& title) {
    if (actions.isEmpty())
        return;
    updating_ = true;
    auto* group = new QTreeWidgetItem(tree_);
    group->setText(0, title);
    group->setExpanded(true);
    for (QAction* action : actions)
        AddRow(group, action, action->text());
    updating_ = false;
    MarkConflicts();
}

QList<QTreeWidgetItem*> KeyboardShortcutsDlg::CommandRows() const {
    QList<QTreeWidgetItem*> rows;
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree_->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            rows << group->child(i);
    }
    return rows;
}

QTreeWidgetItem* KeyboardShortcutsDlg::FindRow(const QString& text) const {
    for (QTreeWidgetItem* row : CommandRows())
        if (row->text(0) == text)
            return row;
    return nullptr;
}

// Only equal whole sequences conflict, so Ctrl+K and Ctrl+K, Ctrl+C do not. An empty shortcut has
// no conflict, and rows with the same command text count as one command.
bool KeyboardShortcutsDlg::HasConflict(QTreeWidgetItem* row, bool showWarning) {
    bool conflict = false;
    const QVariant value = row ? row->data(1, Qt::UserRole) : QVariant();
    if (value.userType() == KeySeqMetaTypeId()) {
        const KeySeq_t record = value.value<KeySeq_t>();
        if (!record.current.isEmpty()) {
            for (QTreeWidgetItem* other : CommandRows()) {
                if (other == row || other->text(0) == row->text(0))
                    continue;
                if (other->data(1, Qt::UserRole).userType() == KeySeqMetaTypeId() &&
                    Record(other).current == record.current) {
                    conflict = true;
                    break;
                }
            }
        }
    }
    if (showWarning)
        warning_->setVisible(conflict);
    return conflict;
}

void KeyboardShortcutsDlg::MarkConflicts() {
    // isHidden() reads the label's own state; isVisible() would also be false while the page
    // itself is not on screen.
    const bool warningShown = !warning_->isHidden();
    for (QTreeWidgetItem* row : CommandRows())
        row->setForeground(1, HasConflict(row, false) ? QBrush(Qt::red, Qt::SolidPattern) : QBrush());
    warning_->setVisible(warningShown);
}

// Loads the selected row into the recorder with updating_ set; otherwise the recorder's signal
// would write the row back and mark the page as modified.
void KeyboardShortcutsDlg::itemSelectionChanged() {
    updating_ = true;
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    QTreeWidgetItem* row = selected.value(0);
    if (row && row->data(1, Qt::UserRole).userType() == KeySeqMetaTypeId()) {
        recorder_->setKeySequence(QKeySequence::fromString(row->text(1), QKeySequence::NativeText));
        shortcutBox_->setEnabled(true);
        HasConflict(row, true);
    } else {
        recorder_->setKeySequence(QKeySequence());
        shortcutBox_->setEnabled(false);
        warning_->hide();
    }
    updating_ = false;
}

// Stores an edit in both the row's text and its record. A selected group row takes nothing, and a
// record that is not editable keeps its shortcut.
void KeyboardShortcutsDlg::keySequenceChanged(const QKeySequence& keySequence) {
    if (updating_)
        return;
    QTreeWidgetItem* row = tree_->selectedItems().value(0);
    if (row && row->data(1, Qt::UserRole).userType() == KeySeqMetaTypeId()) {
        KeySeq_t record = Record(row);
        if (record.editable) {
            row->setText(1, keySequence.toString(QKeySequence::NativeText));
            record.current = record.edited = keySequence;
            row->setData(1, Qt::UserRole, QVariant::fromValue(record));
            modified_ = true;
            HasConflict(row, true);
        }
    } else if (row) {
        return;
    }
    MarkConflicts();
}

// Callers set updating_ first, so that a change of the recorder here is not handled as a second
// edit.
void KeyboardShortcutsDlg::ResetItem(QTreeWidgetItem* row, bool updateRecorder) {
    if (!row || row->data(1, Qt::UserRole).userType() != KeySeqMetaTypeId())
        return;
    KeySeq_t record = Record(row);
    row->setText(1, record.defaultSequence.toString(QKeySequence::NativeText));
    record.current = record.edited = record.defaultSequence;
    row->setData(1, Qt::UserRole, QVariant::fromValue(record));
    if (updateRecorder)
        recorder_->setKeySequence(record.defaultSequence);
}

void KeyboardShortcutsDlg::pushButton_reset() {
    updating_ = true;
    if (QTreeWidgetItem* row = tree_->selectedItems().value(0)) {
        ResetItem(row, true);
        modified_ = true;
    }
    updating_ = false;
    warning_->hide();
    MarkConflicts();
}

void KeyboardShortcutsDlg::pushButton_reset_all() {
    updating_ = true;
    for (QTreeWidgetItem* row : CommandRows())
        ResetItem(row, false);
    modified_ = true;
    updating_ = false;
    // The rows were reset without touching the recorder, so the selected one is loaded again,
    // which also brings the warning up to date.
    itemSelectionChanged();
    MarkConflicts();
}

// After one change it writes every editable row with a name, not just the changed one. Rows whose
// action has no object name have no settings key and are passed over.
bool KeyboardShortcutsDlg::SaveShortcuts() {
    if (!modified_)
        return false;
    GlobalSettings* group = GlobalSettings::OpenKeyboardShortcutsGroup();
    for (QTreeWidgetItem* row : CommandRows()) {
        const KeySeq_t record = Record(row);
        if (record.editable && !record.name.isEmpty())
            group->SetValue(record.name, record.edited.toString(QKeySequence::NativeText));
    }
    GlobalSettings::CloseGroup(group);
    return true;
}

void KeyboardShortcutsDlg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    groupBox17_->setTitle(groupBox17_->title() + QStringLiteral("  "));
    shortcutBox_->setTitle(shortcutBox_->title() + QStringLiteral("  "));
}
