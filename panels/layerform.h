// The Layers panel: the document's optional content groups as a tree with one check box per
// layer. Checking switches a layer in the on-screen view (the optional-content context the page
// views render with); the structure edits (create, rename, delete, nest, reorder, default
// visibility, usage) are written into the engine document at once and announced by signal.
#pragma once

#include <QItemDelegate>
#include <QMap>
#include <QSize>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>

#include "model/optionalcontent.h"
#include "panels/documentpanel.h"

class CPDF_OCContext;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPDFDocument;
class QPushButton;
class QTabPage;
class QToolButton;
class QTreeWidget;

class LayerWidgetItem : public QTreeWidgetItem {
public:
    LayerWidgetItem(int objNum, const QString& name);
    ~LayerWidgetItem() override;

    int ObjNum() const { return objNum_; }
    // Whether the last data change was a change of the check state.
    bool LastChangeWasCheckState() const { return checkStateChange_; }
    void setData(int column, int role, const QVariant& value) override;

private:
    int objNum_ = 0;
    bool checkStateChange_ = false;
};

// The name editor of the layer list: at most 30 characters; a name of blanks only is refused.
class StringDelegateLimitedSize : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    ~StringDelegateLimitedSize() override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

class layerForm : public QWidget, public DocumentPanel {
    Q_OBJECT
public:
    explicit layerForm(QWidget* parent);
    ~layerForm() override;

    // Loads the layers of the controller's document; the context is the one its page views
    // render with. A null controller leaves the panel empty.
    void SetDocument(QPDFDocument* controller) override;
    OptionalContentProperties& Properties() { return properties_; }
    bool IsEmpty() const { return properties_.GetGroups().empty(); }
    void SetReadOnly(bool readOnly) override;
    // Works on the tab's document: a shown or hidden layer repaints its pages, a removed one
    // leaves its objects, and the default layer of new objects follows the panel's choice.
    void Attach(QTabPage* tab);
    QMap<int, bool> VisibilityMap() const;
    // The same for a document no layers panel was made for: whether each of its layers shows
    // in the context its page views render with.
    static QMap<int, bool> DocumentVisibility(QPDFDocument* document);
    void ApplyVisibility(const QMap<int, bool>& map);

    QTreeWidget* List() const { return layersList_; }
    QComboBox* DefaultLayerCombo() const { return comboDefault_; }
    QToolButton* Button(const QString& objectName) const;
    QPushButton* SaveOrderStateButton() const { return saveOrderState_; }
    QAction* Action(const QString& objectName) const;
    // The usage menu for the current selection, not shown (null when it would not open).
    QMenu* BuildUsageMenu();
    bool IsSorted() const { return sorted_; }
    CPDF_OCContext* Context() const { return context_; }

signals:
    void updateLayer();
    void removedLayer(uint layerObjNum);
    void changedTree(const OptionalContentProperties& tree);
    void setDefaultLayer(uint layer);

public slots:
    void itemClicked(QTreeWidgetItem* pItem, int a);
    void LayerOrderChanged();
    void RemoveLayer(QTreeWidgetItem* pItem, OptionalContentProperties& OCProperties);
    void AboutToShowSaveMenu();
    void ItemSelectionChanged();
    void on_pushButton_saveOrderState_clicked();
    void on_pushButton_showAll_clicked();
    void on_pushButton_hideAll_clicked();
    void on_pushButton_deleteSelected_clicked();
    void on_pushButton_deleteAll_clicked();
    void on_pushButton_sortLayers_clicked();
    void on_layerForm_customContextMenuRequested(QPoint pos);
    void on_actionSetVisibleOnExport_triggered();
    void on_actionSetInvisibleOnExport_triggered();
    void on_actionSetInvisibleOnPrint_triggered();
    void on_actionUnsetVisibleOnExport_triggered();
    void on_actionUnsetVisibleOnPrint_triggered();
    void on_actionSetVisibleOnPrint_triggered();
    void on_pushButton_resetToDefault_clicked();
    void on_layersList_itemChanged(QTreeWidgetItem* pItem, int column);
    void on_pushButton_createNewLayer_clicked();
    void on_actionSaveVisible_triggered();
    void on_actionSaveInvisible_triggered();
    void on_actionSaveAll_triggered();
    void on_comboBox_defaultLayer_currentIndexChanged(int index);
    void on_actionSetVisibleInEditor_triggered();
    void on_actionSetInvisibleInEditor_triggered();
    void on_actionUnsetVisibleInEditor_triggered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FillTree();
    LayerWidgetItem* BuildItem(const OptionalContentOrderItem& node, QSet<int>& built);
    void MakeItem(LayerWidgetItem* item);
    Qt::CheckState InitialState(const OptionalContentGroup& group);
    const CPDF_Dictionary* GroupDict(int objNum) const;
    void PushState(QTreeWidgetItem* item);
    void UpdateButtons();
    void SetAllVisible(bool visible);
    void FillDefaultLayerCombo();
    QList<OptionalContentOrderItem> OrderFromTree() const;
    void RebuildOrder(OptionalContentProperties& properties, QList<int>* visible = nullptr,
                      QList<int>* hidden = nullptr);
    void SaveDefaultStates(bool visible);
    // Sets one usage state (1 view, 2 print, 3 export) of every selected layer.
    void SetUsage(int event, int state);
    void ForEachItem(const std::function<void(QTreeWidgetItem*)>& visit) const;

    bool loading_ = true;
    bool sorted_ = false;
    bool readOnly_ = false;
    QPDFDocument* controller_ = nullptr;
    CPDF_OCContext* context_ = nullptr;
    OptionalContentProperties properties_;
    QSize saveMenuSize_;

    QLabel* label_ = nullptr;
    QLabel* label2_ = nullptr;
    QComboBox* comboDefault_ = nullptr;
    QTreeWidget* layersList_ = nullptr;
    QPushButton* saveOrderState_ = nullptr;
    QMenu* saveMenu_ = nullptr;
    QList<QToolButton*> toolButtons_;
    QList<QAction*> actions_;
};
