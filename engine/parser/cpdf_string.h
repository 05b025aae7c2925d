#pragma once

#include "engine/parser/cpdf_object.h"

// Byte string with a flag choosing hex output (<…>) when written.
class CPDF_String final : public CPDF_Object {
public:
    CPDF_String() = default;
    explicit CPDF_String(const CFX_ByteString& bytes, bool bHex = false) : m_String(bytes), m_bHex(bHex) {}
    // Text string: PDFDocEncoding or UTF-16BE with a byte-order mark.
    explicit CPDF_String(const CFX_WideString& text);

    Type GetType() const override { return STRING; }
    CFX_ByteString GetString() const override { return m_String; }
    const CFX_ByteString& GetRawString() const { return m_String; }
    CFX_WideString GetUnicodeText() const override;
    bool IsHex() const { return m_bHex; }
    void SetHex(bool bHex) { m_bHex = bHex; }
    void SetString(const CFX_ByteString& bytes);
    void SetUnicodeText(const CFX_WideString& text);
    std::unique_ptr<CPDF_Object> Clone() const override;

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;

private:
    CFX_ByteString m_String;
    bool m_bHex = false;
};
