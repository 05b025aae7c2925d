// The toolbars of the main window as the user sees them: the model of toolbarmodel.h with the
// composite items (split buttons that remember the last tool, the zoom box, the page counter
// and the find field) and the state calls of the window.
#pragma once

#include <QMap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "mainwindow/findbox.h"
#include "panels/searchlineedit.h"
#include "preferences/toolbarmodel.h"

class QComboBox;
class QLabel;
class QToolButton;

class SpinBox;

// The page counter of the toolbars: the current page in a spin box and " / N" beside it.
class PageCounterWidget : public QWidget {
    Q_OBJECT
public:
    explicit PageCounterWidget(QWidget* parent = nullptr);

    void SetPageCount(const QString& text);
    void SetPage(int page);
    SpinBox* Spin() const { return spin_; }
    QLabel* Label() const { return label_; }

signals:
    void EnterPressed(int val);

public slots:
    void Spin_enterPressed(int i) { emit EnterPressed(i); }

private:
    SpinBox* spin_ = nullptr;
    QLabel* label_ = nullptr;
};

class ToolBarSettings : public AbstractToolbarSettings, public FindBox {
    Q_OBJECT
public:
    // The remembered choices of the split buttons, as the main window numbers its tools.
    ToolBarSettings(int lastNew, int lastAlign, int lastDraw, int lastMeasurement, int lastMarkup, int lastMove,
                    int lastEdit, QObject* parent);
    ~ToolBarSettings() override;

    // The menu a composite id opens, and the actions it can show (in choice order).
    void SetMenu(const QString& id, QMenu* menu) { menus_.insert(id, menu); }
    void SetChoices(const QString& id, const QList<QAction*>& actions) { choices_.insert(id, actions); }
    void SetActionActualSize(QAction* action) { actualSize_ = action; }
    // Icons of the composite ids for the customisation page.
    void InitItemIcons();

    // State calls of the main window; each reaches every placed copy.
    void SetItemState(const QString& id, QAction* action);
    static void CopyActionToButton(QToolButton* button, QAction* action);
    void SetItemChecked(const QString& id, bool checked);
    void SetEditingAllowed(bool allowed) { editingAllowed_ = allowed; }
    bool IsEditingAllowed() const { return editingAllowed_; }
    void SetZoomComboEnabled(bool enabled) {
        zoomEnabled_ = enabled;
        SetItemEnabled(QStringLiteral("combo_zoom"), enabled);
    }
    void SetFindLineEditEnabled(bool enabled);
    void SetPageCounterEnabled(bool enabled);
    void SetCurrentLabelIndex(int index);
    void SetZoomText(const QString& text);
    void SetPageCountText(const QString& text);
    void SetCurrentPage(int page);
    // The field in which Return was pressed last, and the first placed one.
    SearchLineEdit* FindLineEdit() const { return activeFindEdit_; }
    SearchLineEdit* FindLineEditWidget() const;
    // The remembered choice of an id (its index in the choices).
    int LastChoice(const QString& id) const { return last_.value(id, -1); }

    // FindBox: the field Return was pressed in, else the first one.
    QString Text() const override;
    bool IsCaseSensitive() const override;
    bool IsWholeWordsOnly() const override;
    bool IsIncludeComments() const override;
    void FocusBox() override;

    // The zoom entries, "25%" to "1200%".
    static QStringList ZoomEntries();

signals:
    void EnterPressed(int val);
    void currentIndexChanged(QString str);
    void returnPressed();

private:
    QWidget* MakeChoiceButton(const QString& id, QToolButton::ToolButtonPopupMode mode, bool checkable,
                              bool followsEditing);
    QWidget* MakeFixedButton(const QString& id, const QString& text, const QString& icon, bool checkable,
                             bool followsEditing, QAction* clickAction);
    QWidget* MakeZoomBox();
    QWidget* MakeFindField();
    QWidget* MakePageCounter();
    SearchLineEdit* CurrentFindEdit() const;

    QMap<QString, QMenu*> menus_;
    QMap<QString, QList<QAction*>> choices_;
    QMap<QString, int> last_;
    QPointer<QAction> actualSize_;
    QPointer<SearchLineEdit> activeFindEdit_;
    bool editingAllowed_ = true;
    bool zoomEnabled_ = false;
    bool documentControlsEnabled_ = true;
    QString zoomText_;
    QString pageCountText_ = QStringLiteral(" / 0");
    int currentPage_ = 0;
    int currentLabelIndex_ = 0;
};
