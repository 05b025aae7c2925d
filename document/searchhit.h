// One hit of a text search: the document model's (model/searchhit.h).
#pragma once

#include "model/searchhit.h"
