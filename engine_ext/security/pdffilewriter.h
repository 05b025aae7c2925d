#pragma once

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

#include "engine/core/fx_string.h"
#include "engine/writer/fx_filewrite.h"

class CPDF_OutputCheck;
class SafeFile;

// The block writer every save of the program goes through. It starts with the engine's
// file-write record, so a pointer to it is handed to the engine's save entries as that record.
//
// The output goes through SafeFile (platform/system/safefile.h): a new temporary file beside the
// target, with the target's permissions, that replaces the target only when the engine reports a
// successful save through the record's completion entry (or the owner calls Finish(true)). A
// writer destroyed without success removes its temporary file and leaves the target exactly as it
// was. A failed or short write makes WriteBlock return 0, which fails the save.
class PDFFileWriter : public FPDF_FILEWRITE_ {
public:
    PDFFileWriter();
    ~PDFFileWriter();
    PDFFileWriter(const PDFFileWriter&) = delete;
    PDFFileWriter& operator=(const PDFFileWriter&) = delete;

    // False when the target cannot be written (missing folder, read-only file or folder) or is
    // the file of a document open in a tab other than `owner` (the document saving itself); the
    // target is not touched either way, and RefusalText() names the tab in the last case.
    bool Open(const QString& path, const void* owner = nullptr);
    QString RefusalText() const { return m_Refusal; }
    bool IsOpen() const;
    // A last check, made when the save succeeded and just before the file would replace its
    // target; false drops the file (and fails the save) as a failed write would.
    void SetReplaceCondition(std::function<bool()> condition) { m_ReplaceCondition = std::move(condition); }
    // The file being written (complete when the replace condition runs); empty before Open.
    QString TemporaryPath() const;
    // The write guard (engine/writer/cpdf_outputcheck.h): when the save succeeded, the temporary
    // file is reopened with `password` and held against `guard` before it replaces the target;
    // a file that falls short is dropped, the save fails and GuardFailure() says why. Take the
    // guard when the document holds what is to be written, before the write.
    void SetGuard(std::shared_ptr<const CPDF_OutputCheck> guard, const CFX_ByteString& password);
    // The guard's reason for refusing the file ("The saved file would lose page 3; nothing was
    // written."); empty when it did not refuse.
    const QString& GuardFailure() const { return m_GuardFailure; }

    // The record's block writer: 1 when every byte was written, else 0.
    static int WriteBlock(FPDF_FILEWRITE_* record, const void* data, unsigned long size);
    // The record's file-to-file copy: what is gathered goes out first, then the bytes are
    // copied by the system; returns how many were copied.
    static unsigned long long CopyFromFile(FPDF_FILEWRITE_* record, int fd, unsigned long long offset,
                                           unsigned long long size);
    // The record's completion entry.
    static int Complete(FPDF_FILEWRITE_* record, int success);

    // Ends the save: with success and no failed write the temporary file replaces the target
    // (true when that worked); otherwise the temporary file is dropped. Later calls return the
    // first answer.
    bool Finish(bool success);
    bool HasFailed() const { return m_Failed; }

private:
    bool Flush();

    std::unique_ptr<SafeFile> m_File;
    std::function<bool()> m_ReplaceCondition;
    QString m_Refusal;
    std::shared_ptr<const CPDF_OutputCheck> m_Guard;
    CFX_ByteString m_GuardPassword;
    QString m_GuardFailure;
    QByteArray m_Buffer;  // small blocks are gathered before they reach the file
    bool m_Failed = false;
    bool m_Finished = false;
    bool m_Result = false;
};

// Reads a saved file back byte by byte (or an empty in-memory buffer until a file is opened).
class PDFFileReader {
public:
    PDFFileReader();
    ~PDFFileReader();
    PDFFileReader(const PDFFileReader&) = delete;
    PDFFileReader& operator=(const PDFFileReader&) = delete;

    // Closes an open file, then opens `path` read-only; IsOpen() tells whether it worked.
    void Open(const QString& path);
    bool IsOpen() const { return m_FileMode; }

    // The next byte as an unsigned value; -1 when nothing could be read.
    int ReadByte();
    qint64 Pos() const;
    qint64 Size() const;
    qint64 Seek(qint64 offset);

private:
    QIODevice* Source() const;

    std::unique_ptr<QByteArray> m_BufferBytes;
    std::unique_ptr<QBuffer> m_Buffer;
    QFile m_File;
    QDataStream m_Stream;
    int m_LastReadCount = -1;
    bool m_FileMode = false;
};
