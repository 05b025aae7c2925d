/*
 * Models the PDF null value, which has no state: a clone is simply a new instance.
 */
#pragma once

#include "engine/parser/cpdf_object.h"

class CPDF_Null final : public CPDF_Object {
public:
    CPDF_Null() = default;
    Type GetType() const override { return NULLOBJ; }
    std::unique_ptr<CPDF_Object> Clone() const override;

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;
};
