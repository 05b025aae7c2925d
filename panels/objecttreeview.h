#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/theme/themeitems.h"
#include "document/documentservices.h"
#include "pageview/panelrows.h"
#include "panels/documentpanel.h"

class AnnotShape;
class QAction;
class QLabel;
class QMenu;
class QTabPage;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// What a row of the object tree stands for: the object `index` of the page view's list of page
// `page`; a page row has index, kind and annotType -1.
struct object_info_t {
    qint32 page = -1;
    qint32 index = -1;
    qint32 kind = -1;       // ShapeKind
    qint32 annotType = -1;  // AnnotType of an annotation, else -1
};
Q_DECLARE_TYPEINFO(object_info_t, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(object_info_t)

// The object tree of a document tab: the objects the current edit mode works on (those of the
// current page in the page-content modes, the fields and links or the comments of every page
// under page rows in the forms and comments modes), kept in step with the page view's selection.
// The controller fills it through SetMode, the add operations and FinishFill; it never looks at
// the document itself.
class ObjectTreeView : public QWidget, public ObjectTreePanel, public ObjectTreeRows, public DocumentPanel {
    Q_OBJECT
public:
    explicit ObjectTreeView(QWidget* parent = nullptr);
    ~ObjectTreeView() override;

    // Empties the tree and the page counts; the saved expansion stays.
    void Clear();
    void SetMode(int page, const QString& title, int mode) override;
    void AddPageObjects(int page, const QList<object_row_t>& rows, bool withPageRow) override;
    void AddPageAnnotations(int page, const QList<AnnotShape*>& comments, const QList<int>& indexes) override;
    // Puts the collected rows into the tree and applies the filter of the mode.
    void FinishFill() override;

    // Selection from the page view; neither is reported back.
    void SetCurrent(int index, int page);
    void SelectObjects(const QVector<int>& indexes, int page);
    // Clears the selection, reported like a user's.
    void ClearSelection();

    // The expanded state of the top-level rows, kept across a rebuild.
    void SaveExpansion();
    void RestoreExpansion();
    // How many objects the last fill listed for the page; 0 when it listed none.
    int RecordedObjectCount(int page) const;

    int Mode() const { return mode_; }
    bool IsBusy() const { return busy_; }
    QTreeWidget* Tree() const { return tree_; }
    QLabel* TitleLabel() const { return title_; }
    QToolButton* ViewButton() const { return viewButton_; }
    QToolButton* OptionsButton() const { return optionsButton_; }
    QMenu* ObjectFilterMenu() const { return objectMenu_.get(); }
    QMenu* FormFilterMenu() const { return formMenu_.get(); }
    // The value a row carries.
    static object_info_t RowInfo(const QTreeWidgetItem* item);

    // Works on the tab's document; `shown` tells whether the tree is the tab's current left
    // panel (only a shown tree follows the page view).
    void Attach(QTabPage* tab, std::function<bool()> shown);
    bool IsShown() const;
    // Builds the tree anew for the document's edit mode.
    void Reload();
    // The document's edit mode changed: a shown tree is built anew.
    void EditModeChanged();
    // The current page changed: a shown tree marks its active object.
    void FollowPage();
    // A page operation put a new page list in place.
    void PageListChanged();
    // The tree became the current left panel.
    void BecameCurrent() override;
    // The themed icon of an object kind (annotType counts for annotations, kind 6).
    ThemeManagerUtils::Icon IconFor(int kind, int annotType);

signals:
    // The rows the user selected: their objects' indexes, the current row's object and page
    // (-1 for a page row or when there is no current row).
    void SelectItems(QList<int> items, int currentItem, int pageNo);

public slots:
    void ExpandAll(bool);
    void CollapseAll(bool);
    void itemSelectionChanged();
    void cc_view_all(bool);
    void cc_view_obj(bool);
    void cc_view_all_form(bool);
    void cc_view_form(bool);

protected:
    // The tree is built when it is shown: nothing to load.
    void SetDocument(QPDFDocument*) override {}

private slots:
    // Rows chosen in the tree select their objects in the page view.
    void SelectInDocument(QList<int> items, int currentItem, int pageNo);
    // The tree follows the page view's objects and selection while it is shown.
    void FollowShapes();

private:
    QTreeWidgetItem* NewPageRow(int page, int count);
    void AddAnnotationItem(AnnotShape* reply, QTreeWidgetItem* parent, object_info_t info);
    void SetRowIcon(QTreeWidgetItem* item, const ThemeManagerUtils::Icon& icon);
    // The filter slots' work: "All" or a type entry chosen in one of the menus.
    void ChooseFilter(QAction* all,
                      const QList<QAction*>& types,
                      bool allChosen,
                      void (ObjectTreeView::*apply)());
    void ApplyObjectFilter();
    void ApplyFormFilter();
    void LoadIcons();
    // A filter menu: "All" checked, a separator, then the type entries unchecked.
    std::unique_ptr<QMenu> MakeFilterMenu(const QStringList& types,
                                          QAction*& all,
                                          QList<QAction*>& entries,
                                          void (ObjectTreeView::*onAll)(bool),
                                          void (ObjectTreeView::*onType)(bool));

    QLabel* title_;
    QToolButton* viewButton_;
    QToolButton* optionsButton_;
    QTreeWidget* tree_;
    bool busy_ = true;
    QTabPage* tab_ = nullptr;
    std::function<bool()> shown_;
    // Set while the tree's own selection is applied to the page view.
    bool selecting_ = false;
    bool filterGuard_ = false;
    int mode_ = 0;
    QList<QTreeWidgetItem*> collected_;
    QList<QPair<int, int>> pageCounts_;
    QList<bool> expansion_;
    std::unique_ptr<QMenu> optionsMenu_;
    std::unique_ptr<QMenu> objectMenu_;
    std::unique_ptr<QMenu> formMenu_;
    QAction* objectAll_ = nullptr;
    QList<QAction*> objectTypes_;
    QAction* formAll_ = nullptr;
    QList<QAction*> formTypes_;
    QHash<int, ThemeManagerUtils::Icon> kindIcons_;
    QHash<int, ThemeManagerUtils::Icon> annotIcons_;
    ThemeManagerUtils::Icon replyIcon_;
};
