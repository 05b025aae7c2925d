#include "panels/pagedragfile.h"

#include "platform/system/tempfolder.h"

QString PageDragFilePath() {
    return PrivateTempFilePath(QStringLiteral("jxv_tmp_file.pdf"));
}
