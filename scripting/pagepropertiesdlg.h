// Page Properties: the tab order of a page's form fields (Tabs) and the actions run when the
// page opens or closes (AA O and C). Triggers the user did not edit stay exactly as they were.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class CPDF_Document;
class CPDF_Dictionary;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class PagePropertiesDlg : public QDialog {
    Q_OBJECT
public:
    explicit PagePropertiesDlg(QWidget* parent = nullptr);
    ~PagePropertiesDlg() override;
    void SetPage(CPDF_Document* document, CPDF_Dictionary* page, const QString& filePath, int pageIndex);
    QTreeWidget* Tree() const { return tree_; }
    // Adds an action of the chosen kind to "Open Page" (trigger 10) or "Close Page" (11) through
    // its editor; false when the user cancelled or the kind has no editor here.
    bool AddAction(int trigger, int kind);

public slots:
    void buttonBox_accepted();
    void itemClicked(QTreeWidgetItem* item, int column);
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void pushButton_addAction(bool = false);
    void pushButton_action_edit(bool = false);
    void pushButton_action_delete(bool = false);

private:
    struct Entry {
        std::unique_ptr<CPDF_Dictionary> action;  // one action, without Next
        int trigger;
    };
    void FillTree();
    bool EditEntry(CPDF_Dictionary* action);
    int CurrentEntry() const;

    CPDF_Document* document_ = nullptr;
    CPDF_Dictionary* page_ = nullptr;
    QString folder_;
    std::vector<Entry> entries_;
    bool editedTriggers_[12] = {};
    QLabel* label_;
    QRadioButton* structure_;
    QRadioButton* rows_;
    QRadioButton* columns_;
    QRadioButton* unspecified_;
    QTreeWidget* tree_;
    QPushButton* edit_;
    QPushButton* delete_;
    QComboBox* trigger_;
    QComboBox* kind_;
};
