// The stamp picker: every page of the program's stamp files, the user's custom stamps and the
// user's own stamp files as preview buttons in titled groups, with Manage Stamps. A click hands
// the chosen stamp on through setStampButton.
#pragma once

#include <QList>
#include <QPixmap>
#include <QWidget>

#include "annotations/menupicker.h"

class QGridLayout;
class QGroupBox;
class QStampButton;

class StampDlg : public MenuPicker {
    Q_OBJECT
public:
    StampDlg(QWidget* parent, const QString& applicationFolder);
    ~StampDlg() override;

    // Renders the faces of every button; stops early once SetStopFlag was called.
    void LoadPreviews();
    // Rebuilds the custom stamps' buttons (after the manager ran) and renders their faces.
    void ReloadSize();
    void SetStopFlag() { stop_ = true; }

    double PreviewScale() const { return scale_; }
    const QList<QStampButton*>& BuiltInButtons() const { return builtIn_; }
    const QList<QStampButton*>& CustomButtons() const { return custom_; }
    QGroupBox* CustomGroup() const { return customGroup_; }
    // The scale of the faces for a logical horizontal DPI.
    static double ScaleForDpi(int dpi) { return dpi > 180 ? 2.33 : 1.33; }

signals:
    void setStampButton(const QString& fileName, const QString& valueName, int PageNo, const QPixmap& pixmap);
    void reloadSize();

public slots:
    void SetStampButton(const QString& fileName, const QString& valueName, int PageNo, const QPixmap& pixmap);
    void pushButton_settings(bool);

private:
    void ScanStampFolder(const QString& folder);
    void LoadCustomStamps();
    QStampButton* NewButton(QWidget* group, const QString& path, const QString& name, int page);

    QString applicationFolder_;
    QList<QStampButton*> builtIn_;
    QList<QStampButton*> custom_;
    int groupRow_ = 0;
    QGroupBox* customGroup_ = nullptr;
    QGridLayout* customGrid_ = nullptr;
    QGridLayout* groupsGrid_ = nullptr;
    QGridLayout* topGrid_ = nullptr;
    QString userName_;
    double scale_ = 1.33;
    bool stop_ = false;
};
