// The custom stamp manager: custom stamps are template stamps of the program with a text of the
// user's, kept only in the settings array "Stamps". StampSettingsDlg edits one of them.
#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

struct StampTemplate {
    QString path;
    QString name;
    QPixmap preview;
};

struct CustomStamp {
    QString fileName;
    QString text;
    QPixmap preview;
    QString Name;
};

class StampSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit StampSettingsDlg(QWidget* parent = nullptr);
    void SetTemplates(QList<StampTemplate> templates);
    void SetValues(const QString& name, int templateIndex, const QString& text);
    void GetValues(QString& name, int& templateIndex, QString& text) const;
    // The template icons' size for a logical horizontal DPI.
    static QSize IconSizeForDpi(int dpi) { return dpi > 150 ? QSize(128, 48) : QSize(64, 24); }

private:
    QLineEdit* name_ = nullptr;
    QComboBox* templates_ = nullptr;
    QLineEdit* text_ = nullptr;
};

class StampManageDlg : public QDialog {
    Q_OBJECT
public:
    StampManageDlg(QWidget* parent, const QString& applicationFolder);

    void LoadTemplates(const QString& folder);
    void LoadCustomStamps();
    void SaveCustomStamps();

    const QList<StampTemplate>& Templates() const { return templates_; }
    const QList<CustomStamp>& Stamps() const { return stamps_; }

public slots:
    void pushButton_add(bool);
    void pushButton_edit(bool);
    void pushButton_delete(bool);
    void activatedStamp();
    void pb_help(bool);

private:
    // Runs the form on the values; true with the new ones when the user chose a template.
    bool RunSettings(QString& name, int& templateIndex, QString& text);
    static QPixmap Preview(const QString& path, const QString& text);

    QListWidget* list_ = nullptr;
    QLabel* preview_ = nullptr;
    QString applicationFolder_;
    QList<StampTemplate> templates_;
    QList<CustomStamp> stamps_;
    // Stamps whose template is missing now (on a drive not mounted, say): not listed, but kept
    // in the settings by every save.
    QList<CustomStamp> unlisted_;
};
