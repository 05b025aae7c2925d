// The appearance flags of a watermark or a background: shown when printing, shown on screen
// and, for watermarks, keeping its position and size when printed on other page sizes. The
// calling dialog owns the flags; it loads them before the run and reads them back after OK.
#pragma once

#include <QDialog>

class QCheckBox;

class AppearanceOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit AppearanceOptionsDlg(QWidget* parent = nullptr);
    // The keep-position box shows only when keepPositionShown is set.
    void SetOptions(bool showPrint, bool showScreen, bool keepPosition, bool keepPositionShown);
    // keepPosition is read only when withKeepPosition is set.
    void GetOptions(bool& showPrint, bool& showScreen, bool& keepPosition, bool withKeepPosition) const;

private:
    QCheckBox* print_;
    QCheckBox* screen_;
    QCheckBox* keepPosition_;
};
