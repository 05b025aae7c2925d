/*
 * Widens the drop-down list to its entries and can add a read-only field whose left-button release
 * opens it: the field emits a signal, the connected slot calls the combo box's own showPopup.
 */
#include "app/widgets/customcombobox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPointer>

void CustomLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit showPopup();
}

CustomComboBox::~CustomComboBox() {
    // Guarded: turning the combo box non-editable elsewhere deletes the line edit first.
    delete readOnlyLineEdit_;
}

void CustomComboBox::showPopup() {
    // Measured at every opening, so entries added since the last one count.
    view()->setMinimumWidth(view()->sizeHintForColumn(0));
    QComboBox::showPopup();
}

void CustomComboBox::UseReadOnlyLineEdit() {
    // A repeated call keeps the existing field and its single connection.
    if (readOnlyLineEdit_)
        return;
    readOnlyLineEdit_ = new CustomLineEdit(this);
    readOnlyLineEdit_->setReadOnly(true);
    // setEditable creates a plain line edit, which setLineEdit then deletes and replaces with this
    // one.
    setEditable(true);
    setLineEdit(readOnlyLineEdit_);
    connect(readOnlyLineEdit_, &CustomLineEdit::showPopup, this, &CustomComboBox::lineEditShowPopup);
}

void CustomComboBox::lineEditShowPopup() {
    showPopup();
}
