/*
 * Moves PDF bytes to and from files. PDFFileWriter serves the engine's write callbacks: blocks
 * gather in a buffer and go to a temporary file, and Finish() either commits that file to the
 * target or cancels it. A failed write is remembered in m_Failed, which bars a later commit.
 * PDFFileReader reads bytes from a file, or from an empty memory buffer while no file is open.
 */
#include "engine_ext/security/pdffilewriter.h"

#include "platform/system/openfiles.h"
#include "engine/writer/cpdf_outputcheck.h"
#include "platform/system/safefile.h"

PDFFileWriter::PDFFileWriter() {
    version = 1;
    // The base's name is spelled out because the static methods of the same names hide its
    // function pointers.
    FPDF_FILEWRITE_::WriteBlock = &PDFFileWriter::WriteBlock;
    FPDF_FILEWRITE_::Complete = &PDFFileWriter::Complete;
    FPDF_FILEWRITE_::CopyFromFile = &PDFFileWriter::CopyFromFile;
}

namespace {
constexpr int kBufferSize = 1 << 20;
}

PDFFileWriter::~PDFFileWriter() {
    // Without a successful save the temporary file goes and the target stays as it was.
    if (!m_Finished)
        Finish(false);
}

bool PDFFileWriter::Open(const QString& path, const void* owner) {
    if (m_File || path.isEmpty())
        return false;
    // The file of an open tab changes only through that tab's save, which keeps tab and file in step.
    m_Refusal = OpenFiles::RefusalText(path, owner);
    if (!m_Refusal.isEmpty())
        return false;
    auto file = std::make_unique<SafeFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        return false;
    // The file is kept only once it is open, so after a failed attempt Open() can be called again.
    m_File = std::move(file);
    m_Buffer.reserve(kBufferSize);
    return true;
}

bool PDFFileWriter::IsOpen() const {
    return m_File && m_File->isOpen() && !m_Finished;
}

// A short write counts as a failure. An empty buffer gives true even after an earlier failure, so
// callers test m_Failed themselves.
bool PDFFileWriter::Flush() {
    if (m_Buffer.isEmpty())
        return true;
    const bool ok = m_File->write(m_Buffer) == m_Buffer.size();
    m_Buffer.clear();
    if (!ok)
        m_Failed = true;
    return ok;
}

int PDFFileWriter::WriteBlock(FPDF_FILEWRITE_* record, const void* data, unsigned long size) {
    auto* self = static_cast<PDFFileWriter*>(record);
    if (!self->IsOpen() || self->m_Failed) {
        self->m_Failed = true;
        return 0;
    }
    if (size == 0)
        return 1;
    // With 1,000,000 bytes waiting, a block of 100,000 would pass the limit of 1,048,576, so the
    // waiting bytes are written first.
    if (self->m_Buffer.size() + static_cast<qint64>(size) > kBufferSize && !self->Flush())
        return 0;
    // The buffer is empty here: any waiting byte plus a block this large passes the limit and was
    // flushed above. Writing directly therefore keeps the order.
    if (size >= static_cast<unsigned long>(kBufferSize)) {
        if (self->m_File->write(static_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size)) {
            self->m_Failed = true;
            return 0;
        }
        return 1;
    }
    self->m_Buffer.append(static_cast<const char*>(data), static_cast<int>(size));
    return 1;
}

// Buffered bytes are flushed first, or the copied range would land ahead of them. The result is
// the number of bytes copied, and only HasFailed() marks the save as failed.
unsigned long long PDFFileWriter::CopyFromFile(FPDF_FILEWRITE_* record, int fd, unsigned long long offset,
                                               unsigned long long size) {
    auto* self = static_cast<PDFFileWriter*>(record);
    if (!self->IsOpen() || self->m_Failed || !self->Flush())
        return 0;
    const size_t copied = self->m_File->CopyFromFile(fd, offset, static_cast<size_t>(size));
    if (self->m_File->HasFailed())
        self->m_Failed = true;
    return copied;
}

// The guard has to be set before Finish(), which runs it on the temporary file.
void PDFFileWriter::SetGuard(std::shared_ptr<const CPDF_OutputCheck> guard, const CFX_ByteString& password) {
    m_Guard = std::move(guard);
    m_GuardPassword = password;
}

int PDFFileWriter::Complete(FPDF_FILEWRITE_* record, int success) {
    return static_cast<PDFFileWriter*>(record)->Finish(success != 0) ? 1 : 0;
}

QString PDFFileWriter::TemporaryPath() const {
    return m_File ? m_File->TemporaryPath() : QString();
}

// Only the first call acts; later ones, such as the destructor's or one after Complete(), return
// or leave the kept result.
bool PDFFileWriter::Finish(bool success) {
    if (m_Finished)
        return m_Result;
    m_Finished = true;
    m_Result = false;
    if (!m_File)
        return false;
    // The check goes by the file's path, so the buffer must be written out before it. An empty
    // answer means that the file passed.
    if (success && !m_Failed && Flush() && m_Guard) {
        const std::string why = m_Guard->CheckFile(QFile::encodeName(m_File->TemporaryPath()).toStdString(), m_GuardPassword);
        m_GuardFailure = QString::fromStdString(why);
        success = why.empty();
    }
    // The replace condition is asked last, only when everything is written and the guard has
    // agreed, directly before the target changes.
    if (success && !m_Failed && Flush() && (!m_ReplaceCondition || m_ReplaceCondition()))
        m_Result = m_File->Commit();
    else
        m_File->Cancel();
    m_Buffer = QByteArray();
    m_File.reset();
    return m_Result;
}

// The buffer takes a pointer to the byte array, so m_BufferBytes must be declared before m_Buffer
// in the class.
PDFFileReader::PDFFileReader()
    : m_BufferBytes(std::make_unique<QByteArray>()), m_Buffer(std::make_unique<QBuffer>(m_BufferBytes.get())) {
    m_Buffer->open(QIODevice::ReadWrite);
    m_Stream.setDevice(m_Buffer.get());
}

PDFFileReader::~PDFFileReader() {
    m_Stream.setDevice(nullptr);
    if (m_FileMode)
        m_File.close();
}

// When the file cannot be opened, the reader falls back to the memory buffer, even if another file
// was open before.
void PDFFileReader::Open(const QString& path) {
    if (m_FileMode) {
        m_Stream.setDevice(m_Buffer.get());
        m_File.close();
        m_FileMode = false;
    }
    m_File.setFileName(path);
    if (m_File.open(QIODevice::ReadOnly)) {
        m_FileMode = true;
        m_Stream.setDevice(&m_File);
    }
}

QIODevice* PDFFileReader::Source() const {
    return m_FileMode ? static_cast<QIODevice*>(const_cast<QFile*>(&m_File)) : m_Buffer.get();
}

int PDFFileReader::ReadByte() {
    char c = 0;
    if (m_FileMode)
        return m_File.getChar(&c) ? static_cast<unsigned char>(c) : -1;
    m_LastReadCount = m_Stream.readRawData(&c, 1);
    // The unsigned cast keeps a byte FF as 255, distinct from the -1 for no byte.
    return m_LastReadCount == 1 ? static_cast<unsigned char>(c) : -1;
}

qint64 PDFFileReader::Pos() const {
    return Source()->pos();
}

qint64 PDFFileReader::Size() const {
    return Source()->size();
}

// Returns the position actually reached, so a refused seek shows as a value other than the offset.
qint64 PDFFileReader::Seek(qint64 offset) {
    Source()->seek(offset);
    return Source()->pos();
}
