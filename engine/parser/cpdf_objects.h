// Every class of the object model in one include.
#pragma once

#include "engine/parser/cpdf_indirect_object_holder.h"
#include "engine/parser/cpdf_object.h"
