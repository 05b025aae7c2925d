// Finding ruled tables on a page image: the ruling lines are taken out of the image, the areas
// they close become cells, and a frame holding enough cells becomes a table.
#pragma once

#include <QImage>
#include <QList>
#include <QSize>

#include <vector>

#include "convert/tables/tablemodel.h"

// The image work runs in the table module (convert/tables/tablekit.h); without it nothing is found
// and TableKitFailure() says why.

// The tables of a blue-green-red-alpha page image, nearest the top-left first. The image is made
// grey in place; the regions hold copies of their parts. Regions without a text object inside
// are dropped.
std::vector<TableRegion> DetectTables(QImage& image,
                                      const QSize& imageSize,
                                      const QSizeF& pageSize,
                                      const QList<PDFShape*>& shapes);
// Blue-green-red-alpha to grey (Format_Grayscale8) in place; transparent pixels count as white
// paper.
void PrepareTableImage(QImage& image);
// 255 on the thickened ruling lines of a grey image, 0 elsewhere.
void ExtractTableLines(const QImage& grey, QImage& mask);
// One cell per contour of the line mask, appended; returns the contours' hierarchy.
std::vector<cv::Vec4i> FindCellContours(const QImage& grey, std::vector<TableCell>& cells);
std::vector<TableRegion> BuildTables(const QImage& grey,
                                     const std::vector<TableCell>& cells,
                                     const std::vector<cv::Vec4i>& hierarchy,
                                     const std::vector<double>& areas);
// Keeps the cells of the table: drops tiny nested contours, other families, the enclosing frame
// and tiny cells.
void FilterTableCells(std::vector<TableCell>& cells, std::vector<cv::Vec4i>& hierarchy);
