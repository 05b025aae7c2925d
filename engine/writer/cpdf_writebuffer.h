// The writer's single output buffer: everything is appended here and handed to the sink in
// large blocks, so that no object costs a write call of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IFX_FileWrite;

class CPDF_WriteBuffer {
public:
    static constexpr size_t kFlushSize = size_t(256) << 10;

    explicit CPDF_WriteBuffer(IFX_FileWrite* sink) : m_pSink(sink) { m_Buf.reserve(kFlushSize + 4096); }

    // Bytes emitted so far, buffered ones included: the file offset of the next byte.
    uint64_t GetOffset() const { return m_Flushed + m_Buf.size(); }
    bool Failed() const { return m_bFailed; }

    void Append(const void* data, size_t size);
    void Append(const std::string& s) { Append(s.data(), s.size()); }
    void Append(const char* s);
    // Appends `size` bytes that are also the first `size` bytes of the open file `fd` (-1 when
    // there is none): large runs are copied file to file by the sink where it can, the rest is
    // written from `data`.
    void AppendFileBytes(int fd, const void* data, size_t size);
    void AppendChar(char c) {
        m_Buf.push_back(c);
        MaybeFlush();
    }
    void AppendInteger(int64_t value);
    void AppendFloat(float value);

    // The buffer itself, for serialisers that append many small pieces; call Check() after.
    std::string& Raw() { return m_Buf; }
    void Check() { MaybeFlush(); }

    // Hands everything buffered to the sink. False once any write has failed.
    bool Flush();

private:
    void MaybeFlush() {
        if (m_Buf.size() >= kFlushSize)
            Flush();
    }

    IFX_FileWrite* m_pSink;
    std::string m_Buf;
    uint64_t m_Flushed = 0;
    bool m_bFailed = false;
};
