#pragma once

#include "engine/parser/cpdf_object.h"

// A PDF name; holds the decoded bytes (without '/' and #xx escapes).
class CPDF_Name final : public CPDF_Object {
public:
    CPDF_Name() = default;
    explicit CPDF_Name(const CFX_ByteString& name) : m_Name(name) {}

    Type GetType() const override { return NAME; }
    CFX_ByteString GetString() const override { return m_Name; }
    const CFX_ByteString& GetName() const { return m_Name; }
    CFX_WideString GetUnicodeText() const override;
    void SetString(const CFX_ByteString& name);
    std::unique_ptr<CPDF_Object> Clone() const override;

    // "/Name" with #xx escapes for bytes outside the printable range, whitespace, delimiters
    // and '#'.
    static CFX_ByteString Escape(const CFX_ByteString& name);

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;

private:
    CFX_ByteString m_Name;
};
