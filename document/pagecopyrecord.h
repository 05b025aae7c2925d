// One copied item of the copy records: the document model's (model/pagecopyrecord.h).
#pragma once

#include "model/pagecopyrecord.h"
