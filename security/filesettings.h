// The "Document Properties" dialog of one open document: information, security, initial view,
// fonts and opening actions. OK writes the Info dictionary and the catalog's view entries; the
// security record is only handed back (GetSecurityInfo) for the controller's next save.
#pragma once

#include <memory>

#include <QDialog>
#include <QList>

#include "model/docinfo.h"
#include "model/docsecurityinfo.h"
#include "model/documentfonts.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class PDFActionList;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPDFDocument;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class FileSettings : public QDialog {
    Q_OBJECT
public:
    explicit FileSettings(QWidget* parent = nullptr);
    ~FileSettings() override;

    void SetFonts(const QList<DocumentFontInfo>& fonts);
    void SetDocument(CPDF_Document* document, QPDFDocument* controller, int documentType);
    void SetSecurityInfo(const DocSecurityInfo& record);
    void SetDocInfo(const DocInfo& info);
    void SetPageLayout(int index);
    void SetOpenDestination(CPDF_Array* destination, int pageCount);
    void SetOpenAction(CPDF_Dictionary* action);
    void SetCurrentTab(int index);
    void SetFilePath(const QString& path);
    DocSecurityInfo GetSecurityInfo() const { return record_; }
    // Whether OK wrote into the document (information, view or opening action).
    bool WroteDocument() const { return wrote_; }

    // The opening view the controls ask for: page index, fit mode (0 XYZ, 1 Fit, 2 FitH,
    // 3 FitV, 6 FitBH) and the XYZ zoom.
    struct OpenView {
        int page = 0;
        int fitMode = 0;
        float zoom = 0;
    };
    OpenView GetOpenViewChoice() const;
    // The zoom of a typed percentage: "80" and "80%" give 0.8; no number, 0 or below give 1.
    static float ZoomOfText(const QString& text);

public slots:
    void pb_ok();
    void pushButton_change_password();
    void cb_security_currentIndexChanged(int index);
    void pushButton_action_delete(bool);
    // Actions tab: the row clicked, a new action of the chosen kind, the chosen one edited.
    void itemClicked(QTreeWidgetItem* item, int);
    void addAction(bool);
    void editAction(bool);

protected:
    void changeEvent(QEvent* event) override;

private:
    bool AskPermissionsPassword();
    void UpdateSecurityTab();
    void LoadViewerPreferences();
    void SaveViewerPreferences();
    void SaveOpenAction();
    void SaveDocInfo();
    void UpdateActionList();
    // Runs the action editor that fits action `index` of the working list; true when accepted.
    bool RunActionEditor(int index);

    DocSecurityInfo record_;
    CPDF_Document* document_ = nullptr;
    QPDFDocument* controller_ = nullptr;
    bool loading_ = false;
    bool viewChanged_ = false;
    bool infoChanged_ = false;
    bool openViewChanged_ = false;
    bool actionsChanged_ = false;
    bool wrote_ = false;
    QString folder_;
    // The opening action chain being edited: a copy, written back only on OK, so Cancel leaves
    // the document's chain whole.
    std::unique_ptr<PDFActionList> actionList_;
    int pageCount_ = 0;

    QTabWidget* tabs_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QLineEdit* author_ = nullptr;
    QLineEdit* creator_ = nullptr;
    QLineEdit* producer_ = nullptr;
    QPlainTextEdit* keywords_ = nullptr;
    QComboBox* security_ = nullptr;
    QPushButton* change_ = nullptr;
    QList<QCheckBox*> permissionBoxes_;
    QComboBox* pageMode_ = nullptr;
    QComboBox* pageLayout_ = nullptr;
    QComboBox* zoom_ = nullptr;
    QSpinBox* openPage_ = nullptr;
    QLabel* openPageLabel_ = nullptr;
    QCheckBox* centerWindow_ = nullptr;
    QCheckBox* docTitle_ = nullptr;
    QCheckBox* fullScreen_ = nullptr;
    QCheckBox* hideMenuBar_ = nullptr;
    QCheckBox* hideToolBar_ = nullptr;
    QCheckBox* hideWindowControls_ = nullptr;
    QTreeWidget* fonts_ = nullptr;
    QComboBox* actionKind_ = nullptr;
    QTreeWidget* actions_ = nullptr;
    QPushButton* actionEdit_ = nullptr;
    QPushButton* actionDelete_ = nullptr;
};
