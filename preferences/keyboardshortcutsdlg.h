// The Keyboard page of the preferences: every menu command and saved print preset with its
// shortcut of up to four chords, the recorder, Reset and Reset All, and the conflict marks.
#pragma once

#include <QKeySequence>
#include <QLineEdit>
#include <QMetaType>
#include <QWidget>

class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// One command row: whether it can be edited, its built-in, shown and stored shortcut, and the
// action's object name (the settings key).
struct KeySeq_t {
    bool editable = false;
    QKeySequence defaultSequence;
    QKeySequence current;
    QKeySequence edited;
    QString name;
};
Q_DECLARE_METATYPE(KeySeq_t)
int KeySeqMetaTypeId();

// A line edit that records a key sequence from the keyboard.
class KeySequenceEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QKeySequence keySequence READ keySequence WRITE setKeySequence)
public:
    explicit KeySequenceEdit(QWidget* parent = nullptr);
    ~KeySequenceEdit() override;

    QKeySequence keySequence() const { return sequence_; }
    // The delay after the release of the first key before a recording ends (1000 ms).
    void SetFinishDelay(int milliseconds) { finishDelay_ = milliseconds; }
    QToolButton* ClearButton() const { return clearButton_; }

public slots:
    void setKeySequence(const QKeySequence& keySequence);
    void clear();
    void ClearText() { clear(); }
    void updateCloseButton(const QString& text);

signals:
    void keySequenceChanged(const QKeySequence& keySequence);
    void editingFinished();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ResetRecording();
    void Finish();

    QToolButton* clearButton_ = nullptr;
    QKeySequence sequence_;
    int chordCount_ = 0;
    int chords_[4] = {0, 0, 0, 0};
    int startKey_ = -1;
    int timerId_ = 0;
    int finishDelay_ = 1000;
};

class KeyboardShortcutsDlg : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardShortcutsDlg(QWidget* parent = nullptr);
    ~KeyboardShortcutsDlg() override;

    void AddMenu(QMenu* menu, const QString& submenuTitle, QTreeWidgetItem* group = nullptr);
    void AddActions(const QList<QAction*>& actions, const QString& title);
    // Writes every editable row when the page was changed; true when it wrote.
    bool SaveShortcuts();
    bool IsModified() const { return modified_; }

    QTreeWidget* Tree() const { return tree_; }
    KeySequenceEdit* Recorder() const { return recorder_; }
    QLabel* WarningLabel() const { return warning_; }
    QGroupBox* ShortcutBox() const { return shortcutBox_; }
    QPushButton* ResetButton() const { return reset_; }
    QPushButton* ResetAllButton() const { return resetAll_; }
    // The row of a command by its column-0 text, or null.
    QTreeWidgetItem* FindRow(const QString& text) const;
    static KeySeq_t Record(const QTreeWidgetItem* row);
    bool HasConflict(QTreeWidgetItem* row, bool showWarning);
    void MarkConflicts();

public slots:
    void itemSelectionChanged();
    void keySequenceChanged(const QKeySequence& keySequence);
    void pushButton_reset();
    void pushButton_reset_all();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddRow(QTreeWidgetItem* group, QAction* action, const QString& text);
    void ResetItem(QTreeWidgetItem* row, bool updateRecorder);
    QList<QTreeWidgetItem*> CommandRows() const;

    QTreeWidget* tree_ = nullptr;
    QGroupBox* groupBox17_ = nullptr;
    QGroupBox* shortcutBox_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* resetAll_ = nullptr;
    QLabel* warning_ = nullptr;
    KeySequenceEdit* recorder_ = nullptr;
    bool updating_ = false;
    bool modified_ = false;
};
