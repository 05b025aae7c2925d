// Finding ruled tables on a page image: the ruling lines are taken out of the image, the areas
// they close become cells, and a frame holding enough cells becomes a table.
#pragma once

#include <QList>
#include <QSize>

#include <opencv2/core.hpp>

#include <vector>

#include "convert/tables/tablemodel.h"

// The tables of a blue-green-red-alpha page image, nearest the top-left first. The image is made
// grey in place; the regions share its pixels. Regions without a text object inside are dropped.
std::vector<TableRegion> DetectTables(cv::Mat& image, const QSize& imageSize, const QSizeF& pageSize,
                                      const QList<PDFShape*>& shapes);
// Blue-green-red-alpha to grey in place; transparent pixels count as white paper.
void PrepareTableImage(cv::Mat& image);
// 255 on the thickened ruling lines of a grey image, 0 elsewhere.
void ExtractTableLines(const cv::Mat& grey, cv::Mat& mask);
// One cell per contour of the line mask, appended; returns the contours' hierarchy.
std::vector<cv::Vec4i> FindCellContours(const cv::Mat& grey, std::vector<TableCell>& cells);
std::vector<TableRegion> BuildTables(const cv::Mat& grey, const std::vector<TableCell>& cells,
                                     const std::vector<cv::Vec4i>& hierarchy, const std::vector<double>& areas);
// Keeps the cells of the table: drops tiny nested contours, other families, the enclosing frame
// and tiny cells.
void FilterTableCells(std::vector<TableCell>& cells, std::vector<cv::Vec4i>& hierarchy);
