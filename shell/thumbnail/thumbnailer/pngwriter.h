// Writes a page picture as an 8-bit RGB PNG file through libpng: no image plug-ins are loaded,
// so a thumbnailer run touches nothing beyond the encoder.
#pragma once

#include <QImage>

// image: QImage::Format_RGB32. False when the file cannot be written.
bool WriteRgbPng(int fd, const QImage& image);
