// The Signatures panel: the signature fields of the document, signed and unsigned, as a tree.
// It only reads the form; every action leaves it as a signal for the document tab.
#pragma once

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QWidget>

#include "panels/documentpanel.h"

class QLabel;
class QPDFDocument;
class QTabPage;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

struct cert_list_t {
    int objNum = 0;       // the widget's object number (the field's, for a field only in "Fields")
    int pageObjNum = -1;  // the page dictionary's object number, -1 without a page
    int pageNumber = -1;  // 1-based page number, -1 without a page
};
Q_DECLARE_METATYPE(cert_list_t)

class SignatureFormTab : public QWidget, public DocumentPanel {
    Q_OBJECT
public:
    SignatureFormTab(QWidget* parent, QPDFDocument* controller);
    ~SignatureFormTab() override;

    void Refresh();
    bool HasSignedSignatures();
    void ClearSelection();
    void SelectSignature(int objNum);
    void UpdateDeleteButton();

    const QList<cert_list_t>& Entries() const { return entries_; }
    static bool EntryOfItem(const QTreeWidgetItem* item, cert_list_t& entry);
    QTreeWidget* Tree() const { return tree_; }
    QToolButton* ViewButton() const { return view_; }
    QToolButton* DeleteButton() const { return delete_; }

    // Works on the tab's document: a signature's page is shown, its details and signed version
    // open in the signature dialogs, and a deleted signature leaves the document.
    void Attach(QTabPage* tab);

signals:
    void GotoAttach(int objNum, int pageNum);
    void ShowSignatureInfo(int objNum, int pageNum);
    void DeleteSignature(int objNum, int pageNum);
    void ShowSignaturePDF(int objNum, int pageNum, int sigNo);

public slots:
    void itemSelectionChanged();
    void itemClicked(QTreeWidgetItem* item, int column);
    void itemDoubleClicked(QTreeWidgetItem* item, int column);
    void toolButton_view(bool checked = false);
    void toolButton_delete(bool checked = false);
    void label_clicked(int v1, int v2, int v3);

protected:
    // The list is filled again while it is the shown panel (otherwise when it is shown).
    void SetDocument(QPDFDocument* document) override;
    // A panel made current lists its signatures afresh.
    void BecameCurrent() override { Refresh(); }
    // A signature field signed, cleared or deleted.
    DocumentModel::Changes ListensTo() const override { return DocumentModel::FormValuesChanged; }
    void DocumentChanged(DocumentModel::Changes what, const QList<int>& pages) override;

private:
    // Whether the list is the panel its tab widget shows.
    bool IsShownPanel() const;
    // Goes to the page of a signature's widget (its page's object number).
    void GoToSignaturePage(int pageObjNum);
    // What a signature dialog waits for while the security subsystem is not installed.
    void SignatureDialogWaits(const QString& command, int pageObjNum);

    QTabPage* tab_ = nullptr;
    void FillTree();
    bool CanDelete() const;
    // Unless busy, enables View for an item and reads its entry.
    bool ActOn(QTreeWidgetItem* item, cert_list_t& entry);
    QString LocationText(const cert_list_t& entry) const;

    QPDFDocument* controller_ = nullptr;
    QLabel* info_ = nullptr;
    QToolButton* view_ = nullptr;
    QToolButton* delete_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QList<cert_list_t> entries_;
    bool hasSigned_ = false;
    bool busy_ = false;
    QIcon unsignedIcon_;
};
