#include "tabs/abstractstartpage.h"
