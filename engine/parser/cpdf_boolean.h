/*
 * Holds a PDF true or false value and answers the text and number getters of the common object
 * interface with it, as "true" or "false" and as 1 or 0.
 */
#pragma once

#include "engine/parser/cpdf_object.h"

class CPDF_Boolean final : public CPDF_Object {
public:
    explicit CPDF_Boolean(bool value = false) : m_bValue(value) {}
    Type GetType() const override { return BOOLEAN; }
    CFX_ByteString GetString() const override { return m_bValue ? "true" : "false"; }
    int GetInteger() const override { return m_bValue ? 1 : 0; }
    float GetNumber() const override { return m_bValue ? 1.0f : 0.0f; }
    bool GetValue() const { return m_bValue; }
    void SetValue(bool value);
    std::unique_ptr<CPDF_Object> Clone() const override;

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;

private:
    bool m_bValue;
};
