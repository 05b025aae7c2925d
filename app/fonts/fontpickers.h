// Font pickers: an editable combo box whose entries carry a sys_font_list_t record and are
// drawn in their own typeface, and the functions that fill and select its entries.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QItemDelegate>

#include "app/fonts/sysfontlist.h"

class FontFamilyDelegate : public QItemDelegate {
    Q_OBJECT
public:
    FontFamilyDelegate(QObject* parent, bool largeIcons, bool darkIcons);

    void paint(QPainter* painter,
               const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Resource paths of the two icons for an icon set.
    static QString TrueTypeIconPath(bool largeIcons, bool darkIcons);
    static QString PdfIconPath(bool largeIcons, bool darkIcons);
    const QIcon& TrueTypeIcon() const { return m_TrueTypeIcon; }
    const QIcon& PdfIcon() const { return m_PdfIcon; }
    bool LargeIcons() const { return m_bLarge; }
    bool DarkIcons() const { return m_bDark; }

private:
    QIcon m_TrueTypeIcon;
    QIcon m_PdfIcon;
    bool m_bLarge;
    bool m_bDark;
};

class QtFontComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit QtFontComboBox(QWidget* parent = nullptr);
    FontFamilyDelegate* Delegate() const { return m_pDelegate; }

signals:
    void activatedFont(const QString& text);

public slots:
    void emitActivatedFont(int index);

protected:
    bool event(QEvent* e) override;

private:
    FontFamilyDelegate* m_pDelegate;
};

// The record of an entry (a default record when it has none, as for separators).
sys_font_list_t FontItemRecord(const QComboBox* combo, int index);

void AddStandardPdfFonts(QComboBox* combo);
void FillFontComboBox(QComboBox* combo, const QList<sys_font_list_t>* catalogue, bool withStandardFonts);
int AddFontItem(QComboBox* combo, const sys_font_list_t& record);
void SelectFontByPath(QComboBox* combo, const QString& filePath);
bool SelectFontItem(QComboBox* combo, int objectNumber);
void SelectComboItemByText(QComboBox* combo, const QString& text);
bool SelectComboItem(QComboBox* combo, const QString& text);
