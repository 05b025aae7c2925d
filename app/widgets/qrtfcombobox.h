#pragma once

#include <QStyledItemDelegate>

#include "app/widgets/customcombobox.h"

// Draws a combo box entry as the rich text kept in its Qt::UserRole data.
class RTFDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter,
               const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A combo box whose entries are shown as formatted rich text, one entry possibly several lines.
class QRTFComboBox : public CustomComboBox {
    Q_OBJECT
public:
    explicit QRTFComboBox(QWidget* parent = nullptr);

    void AddRichTextItem(const QString& label, const QString& richText);
};
