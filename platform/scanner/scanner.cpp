/*
 * Drives a scanner through the SANE library, from listing devices to saving pages as PNG files. A
 * session holds at most one open device: Open sets the handle, Offer and SetOption read and change
 * its options, and Scan needs it. Scan applies the request, then for each page starts the device,
 * lets ReadPage gather the frames into an image and writes that to the target folder. Library
 * functions may be called only after ok() has returned true, and an open handle implies that.
 */
#include "platform/scanner/scanner.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryFile>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <vector>

#include "engine/core/fx_dynamiclibrary.h"

namespace {

// SANE is loaded and started on first use, once for the process, and ended when the process ends.
// It is opened by name rather than linked: the library and what it brings (libusb, udev, libxml2,
// the backends' own libraries) would otherwise load with every start of the program, scanner or
// not. A library that is missing or lacks a function counts as a scanner library that cannot start.
#define SANE_FUNCTIONS(X)                                                                         \
    X(sane_init)                                                                                  \
    X(sane_exit) X(sane_strstatus) X(sane_get_devices) X(sane_open) X(sane_close)                 \
        X(sane_get_option_descriptor) X(sane_control_option) X(sane_get_parameters) X(sane_start) \
            X(sane_read) X(sane_cancel)

// The function list is expanded twice, here to declare the members and in SaneLibrary to resolve
// them, so a function added to the list gets both.
struct SaneApi {
    SANE_FUNCTIONS(FX_DECLARE_LIBRARY_FUNCTION)
};

class SaneLibrary : public SaneApi {
public:
    static SaneLibrary& Get() {
        static SaneLibrary library;
        return library;
    }
    bool ok() const { return ok_; }

private:
    SaneLibrary() {
        // The library stays loaded until the process ends (sane_exit runs at exit).
        const bool loaded = FX_LoadLibraryApi(
            static_cast<SaneApi*>(this), {"libsane.so.1"},
            [](auto resolve, SaneApi* api) { return SANE_FUNCTIONS(FX_RESOLVE_LIBRARY_FUNCTION) true; });
        // ok_ stays false here, and the destructor then leaves sane_exit alone, as it also does
        // when sane_init fails.
        if (!loaded)
            return;
        SANE_Int version = 0;
        ok_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    ~SaneLibrary() {
        if (ok_)
            sane_exit();
    }
    bool ok_ = false;
};

SaneLibrary& Sane() {
    return SaneLibrary::Get();
}

// Needs a loaded library, since the text comes from SANE itself; callers check ok() or hold a
// handle first.
QString StatusText(SANE_Status status) {
    return QString::fromLocal8Bit(Sane().sane_strstatus(status));
}

SANE_Handle H(void* handle) {
    return static_cast<SANE_Handle>(handle);
}

}  // namespace

// Creating the library object here makes it older than the session. Static objects are destroyed
// in reverse order, so even a static session closes its device before sane_exit runs.
ScannerSession::ScannerSession() {
    SaneLibrary::Get();
}

ScannerSession::~ScannerSession() {
    if (handle_)
        Sane().sane_close(H(handle_));
}

QList<ScannerDevice> ScannerSession::ListDevices(QString* error) {
    QList<ScannerDevice> list;
    if (!SaneLibrary::Get().ok()) {
        if (error)
            *error = QObject::tr("The scanner library could not start.");
        return list;
    }
    const SANE_Device** devices = nullptr;
    // SANE_FALSE asks for devices beyond the local machine too, so network scanners can appear and
    // the call may take a while.
    const SANE_Status status = Sane().sane_get_devices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        if (error)
            *error = StatusText(status);
        return list;
    }
    // The array ends with a null entry and belongs to SANE, which may replace it at the next
    // listing, so the strings are copied. No devices gives an empty list without an error.
    for (int i = 0; devices && devices[i]; ++i)
        list.append({QString::fromLocal8Bit(devices[i]->name), QString::fromLocal8Bit(devices[i]->vendor),
                     QString::fromLocal8Bit(devices[i]->model), QString::fromLocal8Bit(devices[i]->type)});
    return list;
}

bool ScannerSession::Open(const QString& name, QString* error) {
    // The old device is closed before anything can fail, so after a failed Open the session has no
    // scanner rather than the earlier one.
    if (handle_) {
        Sane().sane_close(H(handle_));
        handle_ = nullptr;
    }
    if (!Sane().ok()) {
        if (error)
            *error = QObject::tr("The scanner library could not start.");
        return false;
    }
    SANE_Handle handle = nullptr;
    const SANE_Status status = Sane().sane_open(name.toLocal8Bit().constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        if (error)
            *error = StatusText(status);
        return false;
    }
    handle_ = handle;
    return true;
}

int ScannerSession::FindOption(const QString& name) const {
    if (!handle_)
        return -1;
    const QByteArray wanted = name.toLatin1();
    // SANE keeps the number of options at index 0, so named options start at 1 and callers test
    // for index > 0. The search ends when SANE returns null for an index past the last; group
    // headings may carry no name, hence the null test.
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = Sane().sane_get_option_descriptor(H(handle_), i);
        if (!d)
            return -1;
        if (d->name && wanted == d->name)
            return i;
    }
}

// Gathers what the open device lets the user choose. An option that is missing or inactive leaves
// its part of the offer at its initial value, and without an open device that holds for the whole
// offer.
ScannerOffer ScannerSession::Offer() const {
    ScannerOffer offer;
    auto strings = [this](const char* name) {
        QStringList list;
        const int index = FindOption(QLatin1String(name));
        const SANE_Option_Descriptor* d =
            index > 0 ? Sane().sane_get_option_descriptor(H(handle_), index) : nullptr;
        // Only a string list has constraint.string_list set; the type must be checked first
        // because the constraint is a union. The list ends with a null pointer.
        if (d && SANE_OPTION_IS_ACTIVE(d->cap) && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
            for (int i = 0; d->constraint.string_list[i]; ++i)
                list << QString::fromLocal8Bit(d->constraint.string_list[i]);
        return list;
    };
    offer.sources = strings(SANE_NAME_SCAN_SOURCE);
    offer.modes = strings(SANE_NAME_SCAN_MODE);
    const int index = FindOption(QLatin1String(SANE_NAME_SCAN_RESOLUTION));
    const SANE_Option_Descriptor* d =
        index > 0 ? Sane().sane_get_option_descriptor(H(handle_), index) : nullptr;
    if (d && SANE_OPTION_IS_ACTIVE(d->cap)) {
        // SANE_Fixed holds 16 fraction bits, so a fixed resolution of 19660800 stands for 300. The
        // fraction is cut off.
        auto value = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(w)) : int(w); };
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            // Word 0 is the count of the values that follow: {3, 75, 150, 300} offers 75, 150 and
            // 300.
            for (int i = 1; i <= d->constraint.word_list[0]; ++i)
                offer.resolutions << value(d->constraint.word_list[i]);
        } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
            offer.minResolution = value(d->constraint.range->min);
            offer.maxResolution = value(d->constraint.range->max);
        }
        // The default offered is the value the device has now, so it reflects options set earlier
        // in the session.
        SANE_Word current = 0;
        if (Sane().sane_control_option(H(handle_), index, SANE_ACTION_GET_VALUE, &current, nullptr) ==
            SANE_STATUS_GOOD)
            offer.defaultResolution = value(current);
    }
    return offer;
}

// Converts the text to the option's own type before passing it on. An option that exists but
// cannot be set by software is reported like a missing one.
bool ScannerSession::SetOption(const QString& name, const QString& value, QString* error) {
    const int index = FindOption(name);
    const SANE_Option_Descriptor* d =
        index > 0 ? Sane().sane_get_option_descriptor(H(handle_), index) : nullptr;
    if (!d || !SANE_OPTION_IS_SETTABLE(d->cap)) {
        if (error)
            *error = QObject::tr("The scanner has no option \"%1\".").arg(name);
        return false;
    }
    // Stays in place for types without a branch below, such as a group heading, so those fail.
    SANE_Status status = SANE_STATUS_INVAL;
    SANE_Int info = 0;
    if (d->type == SANE_TYPE_STRING) {
        // SANE may write the value it settled on back into the buffer, so it must hold at least
        // d->size bytes. With a size of 32, "Flatbed" gets 32 bytes, not 8. Zero filling and
        // copying at most size - 1 bytes keep the terminator.
        std::vector<char> buffer(size_t(std::max<SANE_Int>(d->size, value.toLocal8Bit().size() + 1)), 0);
        std::strncpy(buffer.data(), value.toLocal8Bit().constData(), buffer.size() - 1);
        status = Sane().sane_control_option(H(handle_), index, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    } else if (d->type == SANE_TYPE_BOOL) {
        SANE_Bool flag = value == QLatin1String("yes") || value == QLatin1String("true") || value == QLatin1String("1");
        status = Sane().sane_control_option(H(handle_), index, SANE_ACTION_SET_VALUE, &flag, &info);
    } else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) {
        // For a fixed option "300" becomes 300 * 65536 = 19660800; an integer option takes 300 as
        // it is.
        SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(value.toDouble()) : SANE_Word(value.toInt());
        status = Sane().sane_control_option(H(handle_), index, SANE_ACTION_SET_VALUE, &word, &info);
    } else if (d->type == SANE_TYPE_BUTTON) {
        status = Sane().sane_control_option(H(handle_), index, SANE_ACTION_SET_VALUE, nullptr, &info);
    }
    if (status != SANE_STATUS_GOOD && error)
        *error = StatusText(status);
    return status == SANE_STATUS_GOOD;
}

// Reads one page after Scan has started its first frame. Returns a null image on failure, with
// `error` set, or on cancelling, with `cancelled` set; both pointers are written without a null
// test, so the caller must supply them.
QImage ScannerSession::ReadPage(const std::atomic<bool>* cancel, QString* error, bool* cancelled) {
    // One page is one frame, or three (red, green, blue) from a three-pass device.
    QImage image;
    bool first = true;
    for (;;) {
        // Scan has already started the first frame, and starting it again would break the sequence
        // SANE expects; only the later frames of a page are started here.
        if (!first) {
            const SANE_Status started = Sane().sane_start(H(handle_));
            if (started != SANE_STATUS_GOOD) {
                *error = StatusText(started);
                return QImage();
            }
        }
        SANE_Parameters p;
        SANE_Status status = Sane().sane_get_parameters(H(handle_), &p);
        if (status != SANE_STATUS_GOOD) {
            *error = StatusText(status);
            return QImage();
        }
        // Held as 64 bits so that width * p.lines cannot overflow. SANE gives -1 lines when the
        // height is not known in advance, which passes this check and is limited while reading.
        const qint64 width = p.pixels_per_line;
        if (width <= 0 || p.bytes_per_line <= 0 || (p.depth != 1 && p.depth != 8 && p.depth != 16) ||
            (p.lines > 0 && width * p.lines > kMaximumPixels)) {
            *error = QObject::tr("The scanner sent a page of an unusable size or depth.");
            return QImage();
        }
        const qint64 maxLines = kMaximumPixels / width;
        QByteArray data;
        // Reserving ahead saves regrowing the buffer; the cap of 1 << 30 bytes keeps the amount
        // within int.
        if (p.lines > 0)
            data.reserve(int(std::min<qint64>(qint64(p.bytes_per_line) * p.lines, 1LL << 30)));
        std::vector<SANE_Byte> buffer(65536);
        for (;;) {
            // Checked before each read of at most 65536 bytes, so cancelling takes effect once the
            // read in progress returns.
            if (cancel && *cancel) {
                Sane().sane_cancel(H(handle_));
                *cancelled = true;
                return QImage();
            }
            SANE_Int got = 0;
            status = Sane().sane_read(H(handle_), buffer.data(), SANE_Int(buffer.size()), &got);
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD) {
                Sane().sane_cancel(H(handle_));
                *error = StatusText(status);
                return QImage();
            }
            // Tested before appending, so a device that sends more than it announced, or announced
            // no height, cannot grow the data past the pixel limit.
            if (qint64(data.size()) + got > maxLines * p.bytes_per_line) {
                Sane().sane_cancel(H(handle_));
                *error = QObject::tr("The page is larger than the program can take.");
                return QImage();
            }
            data.append(reinterpret_cast<const char*>(buffer.data()), got);
        }
        // The height comes from the bytes received, not from p.lines, and a partial last row is
        // dropped: 10050 bytes at 100 per line give 100 lines.
        const int lines = int(data.size() / p.bytes_per_line);
        if (lines <= 0) {
            *error = QObject::tr("The scanner sent an empty page.");
            return QImage();
        }
        auto sample = [&](int y, int index) -> int {
            const uchar* row = reinterpret_cast<const uchar*>(data.constData()) + qint64(y) * p.bytes_per_line;
            // SANE sends 16-bit samples in the machine's byte order. The upper byte is kept, so
            // 0xABCD becomes 0xAB; memcpy avoids an unaligned read.
            if (p.depth == 16) {
                quint16 v;
                std::memcpy(&v, row + index * 2, 2);
                return v >> 8;
            }
            return row[index];
        };
        if (p.format == SANE_FRAME_GRAY && p.depth == 1) {
            image = QImage(int(width), lines, QImage::Format_Mono);
            // In SANE's one-bit gray a set bit is black, so index 0 maps to white and 1 to black.
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            // Copied row by row because QImage pads rows to 4 bytes: 1250 pixels take 157 bytes as
            // packed bits but 160 in the image. The smaller length keeps the copy inside both
            // rows.
            for (int y = 0; y < lines; ++y)
                std::memcpy(image.scanLine(y), data.constData() + qint64(y) * p.bytes_per_line,
                            size_t(std::min(image.bytesPerLine(), p.bytes_per_line)));
        } else if (p.format == SANE_FRAME_GRAY) {
            image = QImage(int(width), lines, QImage::Format_Grayscale8);
            for (int y = 0; y < lines; ++y)
                for (int x = 0; x < width; ++x)
                    image.scanLine(y)[x] = uchar(sample(y, x));
        } else if (p.format == SANE_FRAME_RGB) {
            image = QImage(int(width), lines, QImage::Format_RGB888);
            for (int y = 0; y < lines; ++y)
                for (int x = 0; x < width * 3; ++x)
                    image.scanLine(y)[x] = uchar(p.depth == 1 ? 0 : sample(y, x));
        } else {
            // One channel of a three-pass scan.
            const int channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
            // The image outlives the loop round, so the second and third passes fill their channel
            // into the one the first created. A pass of another width starts a new image.
            if (image.isNull() || image.format() != QImage::Format_RGB888 || image.width() != width) {
                image = QImage(int(width), lines, QImage::Format_RGB888);
                image.fill(Qt::black);
            }
            // The first pass fixes the height: extra rows of a later pass are dropped, and rows it
            // lacks keep 0 in that channel.
            for (int y = 0; y < std::min(lines, image.height()); ++y)
                for (int x = 0; x < width; ++x)
                    image.scanLine(y)[x * 3 + channel] = uchar(p.depth == 1 ? 0 : sample(y, x));
        }
        first = false;
        // A gray or RGB page normally sets this on its only frame, a three-pass page on the third.
        if (p.last_frame)
            return image;
    }
}

ScanResult ScannerSession::Scan(const ScanRequest& request, const QString& folder, const std::atomic<bool>* cancel,
                                const std::function<void(int)>& progress) {
    ScanResult result;
    if (!handle_) {
        result.error = QObject::tr("No scanner is open.");
        return result;
    }
    QString ignored;
    // The order matters: in SANE setting one option can change which values another takes, and
    // SetOption looks the descriptor up afresh each time. A refused setting does not stop the
    // scan; the device keeps what it had.
    if (!request.source.isEmpty())
        SetOption(QLatin1String(SANE_NAME_SCAN_SOURCE), request.source, &ignored);
    if (!request.mode.isEmpty())
        SetOption(QLatin1String(SANE_NAME_SCAN_MODE), request.mode, &ignored);
    if (request.resolution > 0)
        SetOption(QLatin1String(SANE_NAME_SCAN_RESOLUTION), QString::number(request.resolution), &ignored);
    // Read after source and mode are set, so it is the resolution in force for this scan. It can
    // be 0 or less when the device does not tell, and the image then gets no resolution below.
    const int resolution = request.resolution > 0 ? request.resolution : Offer().defaultResolution;
    for (int page = 1;; ++page) {
        if (cancel && *cancel) {
            result.cancelled = true;
            break;
        }
        if (progress)
            progress(page);
        const SANE_Status started = Sane().sane_start(H(handle_));
        // An empty feeder ends a run normally once a page has been scanned; on page 1 it is
        // reported as an error.
        if (started == SANE_STATUS_NO_DOCS && page > 1)
            break;  // the feeder is empty
        if (started != SANE_STATUS_GOOD) {
            result.error = StatusText(started);
            break;
        }
        QString error;
        bool cancelled = false;
        QImage image = ReadPage(cancel, &error, &cancelled);
        if (cancelled) {
            result.cancelled = true;
            break;
        }
        if (image.isNull()) {
            result.error = error;
            break;
        }
        if (resolution > 0) {
            // Qt wants dots per metre: 300 dpi / 0.0254 is 11811.02, rounded to 11811.
            image.setDotsPerMeterX(qRound(resolution / 0.0254));
            image.setDotsPerMeterY(qRound(resolution / 0.0254));
        }
        QTemporaryFile file(QDir(folder).filePath(QStringLiteral("scan-XXXXXX.png")));
        // The file must outlive this object, since its path goes to the caller, who then has to
        // delete it. A page that cannot be written is removed, while files of earlier pages stay
        // in the result even after an error or cancelling.
        file.setAutoRemove(false);
        if (!file.open() || !image.save(&file, "PNG")) {
            file.remove();
            result.error = QObject::tr("The scanned page could not be written to %1.").arg(folder);
            break;
        }
        result.files << file.fileName();
        if (!request.allPages)
            break;
    }
    // SANE needs this to end a scan even after a normal finish; each way out of the loop leads
    // here, so the device is free for the next one.
    Sane().sane_cancel(H(handle_));
    return result;
}
