// The frame of the Bookmarks panel: the caption and a row of tool buttons above the tree.
#pragma once

#include <QWidget>

class QBookmarksTree;
class QLabel;
class QToolButton;

class BookmarksForm : public QWidget {
    Q_OBJECT
public:
    BookmarksForm(QWidget* parent, QBookmarksTree* tree);
    ~BookmarksForm() override;

    QToolButton* Button(const char* objectName) const;

signals:
    void deleteAllBookmarks(bool);

public slots:
    void ItemSelectionChanged();
    void ToolButton_expandAll(bool = false);
    void ToolButton_collapseAll(bool = false);
    void ToolButton_deleteAll(bool b = false);
    void ItemChanged();
    void SetEditingEnabled(bool isEnabled);

private:
    QBookmarksTree* tree_ = nullptr;
    QLabel* label_ = nullptr;
    bool editingEnabled_ = true;
};
