// The file that carries dragged, cut and copied pages between documents.
#pragma once

#include <QString>

// "jxv_tmp_file.pdf" in the per-user private temporary folder; empty when there is none.
QString PageDragFilePath();
