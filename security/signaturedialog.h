// The signature dialog: the identity of the personal store to sign as, a reason and a
// location, the design of the visible appearance (text lines, custom rich text with
// certificate placeholders, the GOST layout, image, border) kept as named presets in the
// settings, and the lock-after-signing option. Signing writes the document's file with the
// signature as an update into a new file (SignDocumentAs); the unlocked key stays in the
// dialog's signature until then.
#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QSizeF>

#include <memory>

class CPDF_Dictionary;
class CPDF_Document;
class GlobalSettings;
class QCheckBox;
class QComboBox;
class QRTFComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QPDFSignature;
class QtColorComboBox;
class WidgetSignature;

// What the dialog needs of the field it signs: whether it shows (a rectangle of 10 × 10 page
// units or more), its displayed size in page units, its page's rotation in quarter turns and
// the font and colour of its default appearance.
struct SignatureFieldLook {
    bool visible = false;
    QSizeF size;
    int rotation = 0;
    QString fontName;
    QColor textColor = Qt::black;
};

// One saved appearance, under the settings keys of its fields.
struct SignaturePreset {
    QString name;
    QString selectedName;  // "Signature/name"
    QString reason;
    QString customText;
    bool customTextOn = false;
    QString location;
    QString imagePath;
    bool showBorder = false;
    bool roundedBorder = false;
    int borderColor = 0;
    bool showName = true;
    bool showEmail = true;
    bool showSignedBy = true;
    bool showDate = true;
    QString dateFormat;
    bool lockFields = false;
    bool gostText = false;
    bool showImage = false;
    bool showText = true;
    bool stretchImage = false;
};

class SignatureDialog : public QDialog {
    Q_OBJECT
public:
    explicit SignatureDialog(QWidget* parent = nullptr, const SignatureFieldLook& field = SignatureFieldLook());
    ~SignatureDialog() override;

    // Fills Sign As from the personal store (identities that may sign).
    void LoadIdentities();
    int IdentityCount() const;
    QPDFSignature* Signature() const { return signature_.get(); }
    QString Reason() const;
    QString Location() const;
    bool LockFields() const;
    WidgetSignature* Preview() const { return preview_; }
    const SignaturePreset& CurrentPreset() const { return current_; }
    const QList<SignaturePreset>& SavedPresets() const { return saved_; }
    QString DateFormat() const { return dateFormat_; }
    bool IsRussian() const { return russian_; }

    // Unlocks the chosen identity's key (asking for its passphrase), keeps the appearance
    // settings and accepts; a key that cannot be unlocked shows a message and keeps the dialog
    // open.
    void pb_sign();
    // Opens the Certificate Manager, then reloads Sign As.
    void ShowCertificateManager();
    // Presets: save the current settings under a name asked for, delete the chosen one.
    void pushButton_save();
    void pushButton_del();
    void comboBox_name(int index);
    // The GOST layout for the custom text.
    void SetRusGOSTFormat();
    // Opens the text editor on the custom text.
    void pushButton_text();
    // Replaces the certificate placeholders of the custom text (HTML) by the chosen
    // certificate's values, each escaped.
    void TransformText(QString& html) const;
    // The certificate strings the placeholders stand for, as chosen in Sign As.
    void SetCertificateStrings(const QStringList& strings);
    // The custom text as stored (with its placeholders).
    QString CustomText() const { return customText_; }
    void SetCustomText(const QString& html);

    // Paints the preview into the normal appearance of `field` of `document` (nothing for an
    // invisible field) and, with the lock option, gives the field its lock dictionary.
    void WriteFieldAppearance(CPDF_Document* document, CPDF_Dictionary* field) const;

private:
    void updateButtons();
    void comboBox_singAs(int index);
    void comboBox_reason(const QString& text);
    void comboBox_textImageChecked(bool);
    void checkBox_text_custom(bool on);
    void toolButton_browse();
    void FormatTextDateTime();
    void SelectDateFormat(const QString& format);
    void ToNone();
    void ReadSettings();
    SignaturePreset ReadPreset(GlobalSettings* settings) const;
    void WritePreset(GlobalSettings* settings, const SignaturePreset& preset) const;
    void ApplyPreset(const SignaturePreset& preset);
    void CollectSettings();
    void SaveSettings();
    QString DefaultCustomText() const;

    std::unique_ptr<QPDFSignature> signature_;
    SignatureFieldLook field_;
    double scale_ = 1.33;
    bool russian_ = false;
    QRTFComboBox* signAs_ = nullptr;
    QComboBox* reason_ = nullptr;
    QLineEdit* location_ = nullptr;
    QPushButton* sign_ = nullptr;
    QPushButton* info_ = nullptr;
    QComboBox* presets_ = nullptr;
    QPushButton* deletePreset_ = nullptr;
    QCheckBox* lock_ = nullptr;
    WidgetSignature* preview_ = nullptr;
    QGroupBox* showText_ = nullptr;
    QCheckBox* showName_ = nullptr;
    QCheckBox* showSignedBy_ = nullptr;
    QCheckBox* showDate_ = nullptr;
    QCheckBox* showEmail_ = nullptr;
    QCheckBox* custom_ = nullptr;
    QPushButton* editText_ = nullptr;
    QPushButton* gost_ = nullptr;
    QComboBox* dateFormats_ = nullptr;
    QGroupBox* border_ = nullptr;
    QCheckBox* rounded_ = nullptr;
    QtColorComboBox* borderColor_ = nullptr;
    QGroupBox* image_ = nullptr;
    QCheckBox* stretch_ = nullptr;
    QLineEdit* imagePath_ = nullptr;

    SignaturePreset current_;
    QList<SignaturePreset> saved_;
    bool presetListBusy_ = false;
    bool applyingPreset_ = false;
    bool certificateUsed_ = false;
    bool gostText_ = false;
    QString customText_;
    QString dateFormat_;
    QString imageFolder_;
    // Name, signed-by name, e-mail, serial number, organisation, organisation unit, valid
    // from, valid to of the chosen certificate.
    QStringList certificate_ = QStringList{QString(), QString(), QString(), QString(),
                                           QString(), QString(), QString(), QString()};
};

// Signs the file at inPath (opened with `password` when not empty) with the dialog's chosen
// identity into outPath, `fieldName` naming the signature field (a new invisible one when
// empty); the field gets the dialog's appearance. False with the reason in `error`; an
// existing outPath stays as it was.
bool SignDocumentAs(SignatureDialog& dialog, const QString& inPath, const QString& password, const QString& outPath,
                    const QString& fieldName, QString* error);
