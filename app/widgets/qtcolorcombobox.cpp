/*
 * Keeps colours as combo box rows and turns row events into colour signals. A row's QColor sits in
 * its user data, where ColorAt reads it. When the colour dialog is enabled its entry is the last
 * row, and ColorCount and IsDialogEntry keep it apart from the colours. currentColor_ holds the
 * last colour set or activated, and previousIndex_ the last current row that was not the dialog's;
 * both serve to restore the display when the dialog is cancelled.
 */
#include "app/widgets/qtcolorcombobox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionComboBox>

QtColorComboBox::QtColorComboBox(QWidget* parent, bool showNames)
    : QComboBox(parent), showNames_(showNames), swatchSize_(logicalDpiX() > 100 ? 24 : 12) {
    // The class declares its own activated and highlighted signals, which hide the base class's,
    // so the int versions must be named explicitly.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &QtColorComboBox::emitActivatedColor);
    connect(this, QOverload<int>::of(&QComboBox::highlighted), this, &QtColorComboBox::emitHighlightedColor);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!IsDialogEntry(index))
            previousIndex_ = index;
    });
}

void QtColorComboBox::AddStandardColors(bool withTransparent) {
    const struct {
        const char* name;
        Qt::GlobalColor color;
    } standard[] = {
        {QT_TR_NOOP("Black"), Qt::black},
        {QT_TR_NOOP("White"), Qt::white},
        {QT_TR_NOOP("Red"), Qt::red},
        {QT_TR_NOOP("Dark red"), Qt::darkRed},
        {QT_TR_NOOP("Green"), Qt::green},
        {QT_TR_NOOP("Dark green"), Qt::darkGreen},
        {QT_TR_NOOP("Blue"), Qt::blue},
        {QT_TR_NOOP("Dark blue"), Qt::darkBlue},
        {QT_TR_NOOP("Cyan"), Qt::cyan},
        {QT_TR_NOOP("Dark cyan"), Qt::darkCyan},
        {QT_TR_NOOP("Magenta"), Qt::magenta},
        {QT_TR_NOOP("Dark magenta"), Qt::darkMagenta},
        {QT_TR_NOOP("Yellow"), Qt::yellow},
        {QT_TR_NOOP("Dark yellow"), Qt::darkYellow},
        {QT_TR_NOOP("Gray"), Qt::gray},
        {QT_TR_NOOP("Dark gray"), Qt::darkGray},
        {QT_TR_NOOP("Light gray"), Qt::lightGray},
    };
    // Inserting at ColorCount keeps the table's order and leaves the dialog entry last.
    for (const auto& entry : standard)
        InsertColor(ColorCount(), QColor(entry.color), tr(entry.name));
    if (withTransparent)
        InsertColor(ColorCount(), QColor(Qt::transparent), tr("Transparent"), true);
}

void QtColorComboBox::InsertColor(int index, const QColor& color, const QString& name, bool whiteSwatch) {
    const QString text = showNames_ ? name : QString();
    QPixmap swatch(swatchSize_, swatchSize_);
    swatch.fill(Qt::transparent);
    if (color.isValid()) {
        QPainter painter(&swatch);
        if (whiteSwatch) {
            painter.setPen(Qt::white);
            painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        } else {
            painter.setPen(Qt::gray);
            painter.setBrush(QBrush(color, Qt::SolidPattern));
        }
        // A pen-outlined rectangle covers width + 1 pixels; keep the outline inside the swatch.
        painter.drawRect(0, 0, swatchSize_ - 1, swatchSize_ - 1);
    }
    QIcon icon;
    icon.addPixmap(swatch, QIcon::Normal, QIcon::Off);
    if (colorDialogEnabled_ && index > ColorCount())
        index = ColorCount() - 1;
    insertItem(index, icon, text, color);
}

void QtColorComboBox::SetColorDialogEnabled(bool enabled) {
    if (enabled == colorDialogEnabled_)
        return;
    // The flag changes before the row does because the row change can emit currentIndexChanged,
    // whose handler asks IsDialogEntry. In an empty box the new entry becomes current at once and
    // must not be recorded as a colour row.
    colorDialogEnabled_ = enabled;
    if (enabled)
        addItem(QIcon(), showNames_ ? tr("More...") : QStringLiteral("..."), QVariant());
    else
        removeItem(count() - 1);
}

int QtColorComboBox::ColorCount() const {
    return count() - (colorDialogEnabled_ ? 1 : 0);
}

bool QtColorComboBox::IsDialogEntry(int index) const {
    return colorDialogEnabled_ && index == count() - 1;
}

QColor QtColorComboBox::ColorAt(int index) const {
    if (IsDialogEntry(index))
        return QColor();
    // itemData gives an invalid QVariant for a row that does not exist, so index -1 yields an
    // invalid colour.
    const QVariant data = itemData(index, Qt::UserRole);
    if (!data.isValid())
        return QColor();
    return data.value<QColor>();
}

QColor QtColorComboBox::CurrentColor() const {
    return ColorAt(currentIndex());
}

int QtColorComboBox::InsertNamedByHex(int index, const QColor& color) {
    InsertColor(index, color, color.name());
    return index;
}

// Emits no activated signal, since setCurrentIndex does not raise it.
void QtColorComboBox::SetCurrentColor(const QColor& color) {
    for (int i = 0; i < ColorCount(); ++i) {
        if (ColorAt(i) == color) {
            setCurrentIndex(i);
            currentColor_ = color;
            return;
        }
    }
    // An unlisted colour becomes a new first row with a name such as #ff8000, and the other rows
    // move down by one.
    InsertNamedByHex(0, color);
    currentColor_ = color;
    setCurrentIndex(0);
}

void QtColorComboBox::emitActivatedColor(int index) {
    if (!IsDialogEntry(index)) {
        const QColor color = itemData(index, Qt::UserRole).value<QColor>();
        update();
        currentColor_ = color;
        emit activated(color);
        return;
    }
    const QColor chosen = QColorDialog::getColor(currentColor_, this, QString());
    // A cancelled dialog returns an invalid colour. The dialog entry is current at this point, so
    // the row of currentColor_ is selected again, without a signal.
    if (!chosen.isValid()) {
        for (int i = 0; i < ColorCount(); ++i) {
            if (ColorAt(i) == currentColor_) {
                setCurrentIndex(i);
                update();
                return;
            }
        }
        if (currentColor_.isValid()) {
            InsertNamedByHex(0, currentColor_);
            setCurrentIndex(0);
        } else {
            // Nothing chosen yet: go back to the entry shown before, adding no empty colour.
            setCurrentIndex(previousIndex_ < ColorCount() ? previousIndex_ : -1);
        }
        update();
        return;
    }
    // Taken before the insertion: with 17 colours the dialog entry is row 17, the new colour takes
    // that row and the entry moves to 18.
    const int at = ColorCount();
    InsertNamedByHex(at, chosen);
    setCurrentIndex(at);
    update();
    currentColor_ = chosen;
    emit activated(chosen);
}

void QtColorComboBox::emitHighlightedColor(int index) {
    if (IsDialogEntry(index))
        return;
    emit highlighted(ColorAt(index));
}

QSize QtColorComboBox::sizeHint() const {
    QStyleOptionComboBox option;
    option.initFrom(this);
    const QFontMetrics metrics(font());
    // The width comes from a sample text, not from the entries, so adding long names does not
    // widen the hint.
    const QSize contents(metrics.horizontalAdvance(tr("User Color 99")) + 20, metrics.height() + 4);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}
