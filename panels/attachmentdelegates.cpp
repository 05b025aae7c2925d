/*
 * Creates the cell's line edit and passes on its editingFinished, which Qt emits on Enter or focus
 * loss.
 */
#include "panels/attachmentdelegates.h"

#include <QLineEdit>

QWidget* EditTableColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QLineEdit(parent);
    connect(editor, &QLineEdit::editingFinished, this, &EditTableColumnDelegate::editingFinished);
    return editor;
}
