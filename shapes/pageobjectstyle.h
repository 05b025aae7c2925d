// Colour, opacity and line-width reads and writes shared by the shapes of page objects.
#pragma once

#include <QColor>

class CPDF_ColorSpace;
class CPDF_PageObject;

namespace PageObjectStyle {

// The fill or stroke colour as RGB (components x 255 + 0.5, truncated; alpha 255); Qt::black
// without a colour state or when the colour has no RGB form.
QColor GetColor(const CPDF_PageObject* object, bool fill);
// Sets fill and stroke as DeviceRGB colours, creating the colour state when asked.
void SetColors(CPDF_PageObject* object, const QColor& fill, const QColor& stroke, bool createState);
// Both colours to DeviceGray (11 r + 16 g + 5 b) / 32 when colorSpace is DeviceGray; false for
// any other target. A missing colour state is created (black) when createState.
bool ConvertToGray(CPDF_PageObject* object, const CPDF_ColorSpace* colorSpace, bool createState);
// Stroke or fill alpha on the 0..255 scale (255 without a general state).
double GetOpacity(const CPDF_PageObject* object, bool stroke);
// Fill and stroke alpha (0..1), the general state made private first.
void SetOpacity(CPDF_PageObject* object, double alpha);
double GetLineWidth(const CPDF_PageObject* object);
void SetLineWidth(CPDF_PageObject* object, double width);
// The integer gray of a colour on 0..255.
int GrayOf(const QColor& colour);

}  // namespace PageObjectStyle
