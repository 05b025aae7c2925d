/*
 * Fills a combo box from the standard page size table and maps between sizes and its rows. Reading
 * goes from the current index to the table row, which relies on the entries staying in the order
 * the constructor adds them. Selecting goes the other way: a size is looked up in the table, and
 * SelectCustom takes over when nothing matches. customSize_ holds the last size given to
 * SelectByMillimetres or SelectByPoints; SelectPageSize leaves it alone.
 */
#include "app/widgets/qpagesizecombobox.h"

#include "app/util/textformatting.h"
#include "app/util/pagesizes.h"

namespace {

bool Fuzzy(double p, double q) {
    // The tolerance is relative, about one part in 10^12, so it absorbs rounding noise but not 210
    // against 210.1.
    return qFuzzyCompare(p, q);
}

}  // namespace

QPageSizeComboBox::QPageSizeComboBox(QWidget* parent) : CustomComboBox(parent), customSize_(-1, -1) {
    for (int row = 0; row < kStandardPageSizeCount; ++row) {
        const QString& key = StandardPageSizeRow(row).key;
        addItem(key == QLatin1String("Custom") ? LocalizeCustomLabel(key) : key);
    }
}

int QPageSizeComboBox::CurrentPageSizeId() const {
    const int index = currentIndex();
    if (index < 0 || index >= kStandardPageSizeCount)
        return 0;
    return StandardPageSizeRow(index).id;
}

QSizeF QPageSizeComboBox::CurrentPageSize(int unit) const {
    return StandardPageSizeAt(unit, currentIndex());
}

QSizeF QPageSizeComboBox::CurrentSizeMillimetres() const {
    const int index = currentIndex();
    QSizeF size = (index < 0 || index >= kStandardPageSizeCount) ? customSize_ : StandardPageSizeAt(2, index);
    // Catches an unset custom size too, since customSize_ starts as the invalid (-1, -1).
    if (!size.isValid())
        size = QSizeF(210, 297);
    return size;
}

void QPageSizeComboBox::SelectCustom() {
    // The text must be built as in the constructor to be found; if it is missing, the selection
    // stays as it was.
    const int index = findText(LocalizeCustomLabel(QStringLiteral("Custom")), Qt::MatchExactly);
    if (index >= 0)
        setCurrentIndex(index);
}

void QPageSizeComboBox::SelectPageSize(const QSizeF& points) {
    // Turned to portrait before the lookup, so 842 x 595 is searched as 595 x 842.
    QSizeF portrait = points;
    if (portrait.width() > portrait.height())
        portrait.transpose();
    const int row = FindStandardPageSize(portrait, 0);
    if (row >= 0)
        setCurrentIndex(row);
    else
        SelectCustom();
}

void QPageSizeComboBox::SelectByMillimetres(const QSizeF& millimetres) {
    customSize_ = millimetres;
    for (int row = 0; row < kStandardPageSizeCount; ++row) {
        const StandardPageSize& r = StandardPageSizeRow(row);
        if (!Fuzzy(millimetres.width(), r.widthMillimetres) ||
            !Fuzzy(millimetres.height(), r.heightMillimetres))
            continue;
        const QString& key = r.key;
        const int index =
            findText(key == QLatin1String("Custom") ? LocalizeCustomLabel(key) : key, Qt::MatchExactly);
        if (index >= 0) {
            setCurrentIndex(index);
            return;
        }
    }
    SelectCustom();
}

void QPageSizeComboBox::SelectByPoints(const QSizeF& points) {
    customSize_ = points;
    for (int row = 0; row < kStandardPageSizeCount; ++row) {
        const StandardPageSize& r = StandardPageSizeRow(row);
        const bool same = Fuzzy(points.width(), r.widthPoints) && Fuzzy(points.height(), r.heightPoints);
        const bool turned = Fuzzy(points.width(), r.heightPoints) && Fuzzy(points.height(), r.widthPoints);
        if (!same && !turned)
            continue;
        const QString& key = r.key;
        const int index =
            findText(key == QLatin1String("Custom") ? LocalizeCustomLabel(key) : key, Qt::MatchExactly);
        // A matching row whose text is not in the box does not end the search; later rows may
        // still match.
        if (index >= 0) {
            setCurrentIndex(index);
            return;
        }
    }
    SelectCustom();
}
