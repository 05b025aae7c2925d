// Blend modes that Qt's composition modes do not offer: Hue, Saturation, Color and
// Luminosity, which mix the hue, saturation and luminosity of source and backdrop.
#pragma once

#include <QImage>
#include <QPoint>

// Result of a non-separable blend mode for one backdrop and source colour (0-255 channels).
void BlendNonSeparableColour(int blendType, const int backdrop[3], const int source[3], int out[3]);

// An image to draw over the backdrop with normal compositing that gives the blended result:
// each pixel of source (ARGB32, not premultiplied) takes the colour
// (1 - backdrop alpha) * source + backdrop alpha * blend(backdrop, source) and keeps its alpha.
// The backdrop is read where source lands (source's top-left at 'at'); pixels outside it keep
// the source colour. Null when the blend type is not a non-separable one.
QImage BlendNonSeparable(const QImage& source, const QImage& backdrop, const QPoint& at, int blendType);
