// Delegates of the attachments table: one that never edits, one that edits with a line edit.
#pragma once

#include <QItemDelegate>

class NonEditTableColumnDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override {
        return nullptr;
    }
};

class EditTableColumnDelegate : public QItemDelegate {
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void EditingFinished();

private slots:
    void editingFinished() { emit EditingFinished(); }
};
