// Edit Tab Order: the form fields of one page in the order of the page's annotations, moved up
// and down; OK writes the new widget order into the page's Annots.
#pragma once

#include <QDialog>

class CPDF_Document;
class CPDF_Dictionary;
class QListWidget;
class QToolButton;

class EditTabOrderDlg : public QDialog {
    Q_OBJECT
public:
    explicit EditTabOrderDlg(QWidget* parent = nullptr);
    // The page whose widgets are listed.
    void SetPage(CPDF_Document* document, CPDF_Dictionary* page);
    // Writes the order; false when nothing could be written (no page, no widget rows).
    bool ApplyOrder();
    QListWidget* List() const { return list_; }

public slots:
    void toolButton_up();
    void toolButton_down();
    void itemSelectionChanged();

private:
    void Swap(int row, int other);
    CPDF_Document* document_ = nullptr;
    CPDF_Dictionary* page_ = nullptr;
    QListWidget* list_;
    QToolButton* up_;
    QToolButton* down_;
};
