/*
 * Shows combo box entries as rich text through a custom delegate. AddRichTextItem stores the
 * markup as an entry's user data, and RTFDelegate reads it back for both measuring and painting.
 * PrepareDocument sets up the text on both paths, so sizeHint and paint lay it out with the same
 * options. Separators take their own short branch in each method.
 */
#include "app/widgets/qrtfcombobox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace {

bool IsSeparator(const QModelIndex& index) {
    // QComboBox::insertSeparator marks its rows with this role and text.
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Wrapping is off, so lines break only where the markup says.
void PrepareDocument(QTextDocument& document, const QString& html) {
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    document.setHtml(html);
}

}  // namespace

void RTFDelegate::paint(QPainter* painter,
                        const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    if (IsSeparator(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect& r = option.rect;
        const int y = (r.top() + r.bottom()) / 2;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Active, QPalette::Dark));
        painter->drawLine(r.left(), y, r.right(), y);
        painter->restore();
        return;
    }
    const QString html = index.data(Qt::UserRole).toString();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    QTextDocument document;
    PrepareDocument(document, html);
    // Cleared so that the style draws background, selection and icon only; otherwise the plain
    // label would appear under the rich text.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    painter->translate(textRect.topLeft());
    // The painter's origin is now the text area's corner, so the clip must be given in these
    // shifted coordinates.
    painter->setClipRect(textRect.translated(-textRect.topLeft()));
    document.documentLayout()->draw(painter, QAbstractTextDocumentLayout::PaintContext());
    painter->restore();
}

QSize RTFDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (IsSeparator(index))
        return QSize(5, 5);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument document;
    PrepareDocument(document, index.data(Qt::UserRole).toString());
    document.setTextWidth(opt.rect.width());
    return QSize(int(document.idealWidth()), int(document.size().height()));
}

QRTFComboBox::QRTFComboBox(QWidget* parent) : CustomComboBox(parent) {
    // As the delegate's parent, the combo box deletes it.
    setItemDelegate(new RTFDelegate(this));
    setInsertPolicy(QComboBox::NoInsert);
    setEditable(false);
}

void QRTFComboBox::AddRichTextItem(const QString& label, const QString& richText) {
    addItem(label, richText);
}
