/*
 * Holds a PDF number as either an int or a float and converts between them on reading. The
 * constructors and setters choose the form, which GetString and comparison then follow.
 */
#pragma once

#include "engine/parser/cpdf_object.h"

// Integer or real (single precision).
class CPDF_Number final : public CPDF_Object {
public:
    CPDF_Number() : m_bInteger(true), m_Integer(0) {}
    explicit CPDF_Number(int value) : m_bInteger(true), m_Integer(value) {}
    explicit CPDF_Number(float value) : m_bInteger(false), m_Float(value) {}
    explicit CPDF_Number(double value) : m_bInteger(false), m_Float(static_cast<float>(value)) {}
    // Parses a PDF number token.
    static std::unique_ptr<CPDF_Number> FromToken(const char* data, size_t len);

    Type GetType() const override { return NUMBER; }
    bool IsInteger() const { return m_bInteger; }
    // Large integers lose precision here: 16777217 comes back as 16777216.
    float GetNumber() const override { return m_bInteger ? static_cast<float>(m_Integer) : m_Float; }
    int GetInteger() const override;
    CFX_ByteString GetString() const override;
    void SetNumber(float value);
    void SetInteger(int value);
    std::unique_ptr<CPDF_Object> Clone() const override;

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;

private:
    // Tells which union member is live, so it must change together with the value.
    bool m_bInteger;
    union {
        int m_Integer;
        float m_Float;
    };
};
