/*
 * Fills font combo boxes and paints their rows, with the record under Qt::UserRole as the link
 * between the two. The fill functions store it, the delegate reads it back to choose typeface and
 * icon, and two of the selection functions compare its path or object number. A row without a
 * record is painted as a separator line. Selecting from code does not emit activatedFont, because
 * Qt emits activated() for choices made by the user. Filling empties the combo first, so extra
 * entries have to be added afterwards.
 */
#include "app/fonts/fontpickers.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListView>
#include <QPainter>

namespace {

struct StandardFontRow {
    const char* name;
    bool bold;
    bool italic;
};

// The order matters to look-ups: these entries share one marker path and the object number -1, so
// a search for either value stops at Courier when this list comes first.
const StandardFontRow kStandardFonts[14] = {
    {"Courier", false, false},          {"Courier-Bold", true, false},
    {"Courier-Oblique", false, true},   {"Courier-BoldOblique", true, true},
    {"Helvetica", false, false},        {"Helvetica-Bold", true, false},
    {"Helvetica-Oblique", false, true}, {"Helvetica-BoldOblique", true, true},
    {"Times-Roman", false, false},      {"Times-Bold", true, false},
    {"Times-Italic", false, true},      {"Times-BoldItalic", true, true},
    {"Symbol", false, false},           {"ZapfDingbats", false, false},
};

// The size suffix comes before the colour suffix: font_pdf, large and dark, gives
// ":/icons/png/font_pdf_48-dark.png". The resource names have to follow that pattern.
QString IconPath(const char* base, bool large, bool dark) {
    QString path = QStringLiteral(":/icons/png/") + QLatin1String(base);
    if (large)
        path += QStringLiteral("_48");
    path += dark ? QStringLiteral("-dark.png") : QStringLiteral(".png");
    return path;
}

QFont EnlargedFont(const QFont& base) {
    QFont font = base;
    // QFontInfo reports a point size even for a font set in pixels, where QFont::pointSize() would
    // give -1. Integer division rounds down, so 9 points become 13.
    const int size = QFontInfo(font).pointSize() * 3 / 2;
    if (size > 0)
        font.setPointSize(size);
    return font;
}

}  // namespace

FontFamilyDelegate::FontFamilyDelegate(QObject* parent, bool largeIcons, bool darkIcons)
    : QItemDelegate(parent),
      m_TrueTypeIcon(TrueTypeIconPath(largeIcons, darkIcons)),
      m_PdfIcon(PdfIconPath(largeIcons, darkIcons)),
      m_bLarge(largeIcons),
      m_bDark(darkIcons) {}

QString FontFamilyDelegate::TrueTypeIconPath(bool largeIcons, bool darkIcons) {
    return IconPath("font_truetype", largeIcons, darkIcons);
}

QString FontFamilyDelegate::PdfIconPath(bool largeIcons, bool darkIcons) {
    return IconPath("font_pdf", largeIcons, darkIcons);
}

// The painter state is saved for selected rows alone, so both exits restore it under the same
// condition. The font is put back by hand because unselected rows have no saved state.
void FontFamilyDelegate::paint(QPainter* painter,
                               const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const sys_font_list_t record = index.data(Qt::UserRole).value<sys_font_list_t>();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->fillRect(option.rect, option.palette.brush(QPalette::Current, QPalette::Highlight));
        painter->setPen(QPen(option.palette.brush(QPalette::HighlightedText), 0, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
    }
    // All three strings must be empty to make a separator. A standard PDF font has no display name
    // or family either, but its marker path keeps it from being drawn as a line.
    if (record.displayName.isEmpty() && record.family.isEmpty() && record.filePath.isEmpty()) {
        const int y = option.rect.bottom() - option.rect.height() / 2;
        painter->drawLine(option.rect.left(), y, option.rect.right(), y);
        if (selected)
            painter->restore();
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = EnlargedFont(option.font);
    // Standard PDF fonts carry no family, so their visible text, such as "Times-Roman", serves as
    // the family name.
    font.setFamily(record.family.isEmpty() ? text : record.family);
    font.setWeight(record.bold ? QFont::Bold : QFont::Normal);
    font.setStyle(record.italic ? QFont::StyleItalic : QFont::StyleNormal);

    QRect r = option.rect;
    const bool rtl = option.direction == Qt::RightToLeft;
    int indent = 4;
    // An empty display name means a standard PDF font here, which gets no icon. Among the others,
    // an empty path marks a font of an open document and selects the PDF icon.
    if (!record.displayName.isEmpty()) {
        const QIcon& icon = record.filePath.isEmpty() ? m_PdfIcon : m_TrueTypeIcon;
        const QSize iconSize = icon.actualSize(r.size());
        icon.paint(painter, r, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
        // The text starts after the icon's real width plus 4 pixels: an icon 16 wide gives an
        // indent of 20. The icon is painted before the rectangle is narrowed, so it keeps the
        // row's edge.
        indent += iconSize.width();
    }
    if (rtl)
        r.setRight(r.right() - indent);
    else
        r.setLeft(r.left() + indent);

    const QFont oldFont = painter->font();
    painter->setFont(font);
    QFontMetricsF metrics(font);
    // Rows are sized from the view's font, not the entry's typeface, so a tall face may not fit.
    // Its ink is then centred by the bounding box: with the row at y 0, height 20 and ink 24 high,
    // the baseline lands at 22. Drawing at a point also avoids clipping to the rectangle.
    if (metrics.ascent() > r.height()) {
        const qreal y = r.y() + (metrics.tightBoundingRect(text).height() + r.height()) * 0.5;
        painter->drawText(QPointF(r.x(), int(y)), text);
    } else {
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->setFont(oldFont);
    if (selected)
        painter->restore();
}

// Measures with the enlarged view font without loading the entry's own typeface, so row height
// does not vary with the family.
QSize FontFamilyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    QFontMetrics metrics(EnlargedFont(option.font));
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

QtFontComboBox::QtFontComboBox(QWidget* parent) : QComboBox(parent) {
    RegisterSysFontMetaType();
    setEditable(true);
    // Text typed by the user and confirmed with Enter must not become an entry, since it would
    // have no font record.
    setInsertPolicy(QComboBox::NoInsert);
    // The icon set is chosen once, at construction: 96 dpi takes the small icons, 120 dpi the
    // large ones. Dark icons need a text colour of exactly white.
    const bool large = logicalDpiX() > 110;
    const bool dark = palette().color(QPalette::WindowText) == QColor(Qt::white);
    // setItemDelegate() does not take ownership; the combo owns the delegate as its QObject
    // parent.
    m_pDelegate = new FontFamilyDelegate(this, large, dark);
    setItemDelegate(m_pDelegate);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &QtFontComboBox::emitActivatedFont);
}

void QtFontComboBox::emitActivatedFont(int) {
    emit activatedFont(currentText());
}

bool QtFontComboBox::event(QEvent* e) {
    if (e->type() == QEvent::Resize) {
        // Keeps the popup wider than the box so that long font names fit: a box 150 wide gets a
        // popup of 250. The event still goes on to QComboBox.
        if (qobject_cast<QListView*>(view()) && view()->window())
            view()->window()->setFixedWidth(width() * 5 / 3);
    }
    return QComboBox::event(e);
}

sys_font_list_t FontItemRecord(const QComboBox* combo, int index) {
    if (!combo)
        return sys_font_list_t();
    return combo->itemData(index, Qt::UserRole).value<sys_font_list_t>();
}

void AddStandardPdfFonts(QComboBox* combo) {
    if (!combo)
        return;
    RegisterSysFontMetaType();
    combo->clear();
    for (const StandardFontRow& row : kStandardFonts) {
        sys_font_list_t record;
        record.filePath = QStringLiteral(STANDARD_FONT_MARKER);
        record.bold = row.bold;
        record.italic = row.italic;
        // The display name and family stay empty, so the item text is the one place that holds the
        // font's name.
        record.objectNumber = -1;
        combo->addItem(QString::fromLatin1(row.name), QVariant::fromValue(record));
    }
}

void FillFontComboBox(QComboBox* combo, const QList<sys_font_list_t>* catalogue, bool withStandardFonts) {
    if (!combo)
        return;
    combo->clear();
    if (withStandardFonts) {
        // Has to run before the catalogue is added, because it clears the combo itself. The 14
        // names take rows 0 to 13, the separator row 14, and the catalogue starts at row 15.
        AddStandardPdfFonts(combo);
        combo->insertSeparator(combo->count());
    }
    if (catalogue) {
        for (const sys_font_list_t& record : *catalogue)
            AddFontItem(combo, record);
    }
}

// Returns the new entry's row, or -1 without a combo. The record should have a name or a path,
// otherwise the delegate draws the entry as a separator.
int AddFontItem(QComboBox* combo, const sys_font_list_t& record) {
    if (!combo)
        return -1;
    RegisterSysFontMetaType();
    combo->addItem(record.displayName, QVariant::fromValue(record));
    return combo->count() - 1;
}

void SelectFontByPath(QComboBox* combo, const QString& filePath) {
    if (!combo)
        return;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        // The type check skips separators. Their missing data would convert to a default record,
        // whose empty path would match a search for an empty path.
        if (data.canConvert<sys_font_list_t>() && data.value<sys_font_list_t>().filePath == filePath) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// Takes the first match and leaves the selection alone when there is none. The type check matters
// for number 0, which is also the default of a record and would otherwise match a separator.
bool SelectFontItem(QComboBox* combo, int objectNumber) {
    if (!combo)
        return false;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i, Qt::UserRole);
        if (data.canConvert<sys_font_list_t>() &&
            data.value<sys_font_list_t>().objectNumber == objectNumber) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void SelectComboItemByText(QComboBox* combo, const QString& text) {
    if (!combo)
        return;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // Without a matching entry the text is shown in the edit field while the current index stays
    // as it was, so the index may then belong to another font. A combo that is not editable has no
    // line edit and is left unchanged.
    if (QLineEdit* edit = combo->lineEdit())
        edit->setText(text);
}

// Unlike SelectComboItemByText, a miss changes nothing and is reported as false. The comparison is
// exact, including case.
bool SelectComboItem(QComboBox* combo, const QString& text) {
    if (!combo)
        return false;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}
