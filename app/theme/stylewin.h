#pragma once

#include "app/theme/dotnetstyle.h"

// Style of the "Default" look: the system look with the program's menu icon size.
class StyleWin : public QtDotNetStyle {
    Q_OBJECT
public:
    explicit StyleWin(int menuIconSize);

    int pixelMetric(PixelMetric metric,
                    const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    int menuIconSize_;
};
