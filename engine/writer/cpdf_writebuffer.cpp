#include "engine/writer/cpdf_writebuffer.h"

#include <charconv>
#include <cstring>

#include "engine/core/fx_textbuf.h"
#include "engine/writer/fx_filewrite.h"

void CPDF_WriteBuffer::Append(const void* data, size_t size) {
    // What would not fit goes after what is buffered, without growing the buffer: a grown buffer
    // would hold a copy of a large stream beside the stream itself.
    if (size > m_Buf.capacity() - m_Buf.size())
        Flush();
    if (size >= kFlushSize) {
        // Large blocks (stream data) go straight to the sink after what is buffered.
        Flush();
        if (m_bFailed)
            return;
        if (!m_pSink || !m_pSink->WriteBlock(data, size))
            m_bFailed = true;
        m_Flushed += size;
        return;
    }
    m_Buf.append(static_cast<const char*>(data), size);
    MaybeFlush();
}

void CPDF_WriteBuffer::AppendFileBytes(int fd, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (fd >= 0 && size >= kFlushSize && m_pSink && Flush()) {
        const size_t copied = m_pSink->CopyFromFile(fd, 0, size);
        m_Flushed += copied;
        p += copied;
        size -= copied;
    }
    Append(p, size);
}

void CPDF_WriteBuffer::Append(const char* s) {
    Append(s, std::strlen(s));
}

void CPDF_WriteBuffer::AppendInteger(int64_t value) {
    char tmp[24];
    auto res = std::to_chars(tmp, tmp + sizeof(tmp), value);
    m_Buf.append(tmp, res.ptr);
    MaybeFlush();
}

void CPDF_WriteBuffer::AppendFloat(float value) {
    char tmp[64];
    int n = FX_ftoa(value, tmp);
    m_Buf.append(tmp, static_cast<size_t>(n));
    MaybeFlush();
}

bool CPDF_WriteBuffer::Flush() {
    if (m_Buf.empty())
        return !m_bFailed;
    if (!m_bFailed && (!m_pSink || !m_pSink->WriteBlock(m_Buf.data(), m_Buf.size())))
        m_bFailed = true;
    m_Flushed += m_Buf.size();
    m_Buf.clear();
    return !m_bFailed;
}
