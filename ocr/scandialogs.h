// The scan command's dialogs: the scanner dialog (our own stand-in for the device's dialog:
// source, colour, grey or black and white, resolution, remembered per device), the progress
// window of one acquisition, and the question whether to scan more pages.
#pragma once

#include <QDialog>
#include <QFutureWatcher>

#include <atomic>

#include "ocr/scanloop.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

class ScannerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ScannerDialog(QWidget* parent, bool canAppend);
    ScanDestination GetDestination() const;
    QString GetScannerId() const;
    QString GetFilePath() const;
    ScanRequest GetRequest() const;
    ScanCleanup GetCleanup() const;
    bool AskForMore() const;
    QComboBox* DeviceBox() const { return devices_; }
    QPushButton* ScanButton() const { return scan_; }
    QLineEdit* FileNameEdit() const { return fileName_; }
    // Fills the device list (off the GUI thread); done when the list has arrived.
    bool DevicesListed() const { return listed_; }

private slots:
    void DeviceChosen(int index);
    void Browse();
    void Scan();

private:
    void ShowOffer(const ScannerOffer& offer);
    void StoreDeviceSettings();

    QComboBox* devices_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* mode_ = nullptr;
    QSpinBox* resolution_ = nullptr;
    QCheckBox* allPages_ = nullptr;
    QCheckBox* autoRotate_ = nullptr;
    QCheckBox* removeBg_ = nullptr;
    QCheckBox* skipEmpty_ = nullptr;
    QCheckBox* askMore_ = nullptr;
    QRadioButton* newFile_ = nullptr;
    QRadioButton* append_ = nullptr;
    QComboBox* position_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QPushButton* scan_ = nullptr;
    QLabel* status_ = nullptr;
    bool listed_ = false;
    bool browsed_ = false;
    QFutureWatcher<QPair<QList<ScannerDevice>, QString>> listing_;
    QList<ScannerDevice> deviceList_;
};

// Runs one acquisition on a thread of its own (the device handle lives there) while the window
// shows the page being read; Cancel stops the transfer.
class ScanExeDlg : public QDialog {
    Q_OBJECT
public:
    ScanExeDlg(QWidget* parent, const QString& deviceId, const ScanRequest& request);
    ~ScanExeDlg() override;
    // Runs the acquisition modally; its outcome.
    ScanResult Run(const QString& folder);

private:
    QProgressBar* bar_ = nullptr;
    QLabel* label_ = nullptr;
    QString deviceId_;
    ScanRequest request_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> page_{0};
};

// File > New > From Scanner in a window whose current document (may be null) can take pages;
// opens the new document itself through open.
void RunScanCommand(QWidget* parent, QPDFDocument* current, const std::function<bool(const QString&)>& open);
