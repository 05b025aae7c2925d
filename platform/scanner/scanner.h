// Scanners through SANE: the device list, a device's offered sources, modes and resolutions, and
// the transfer of pages into image files of the private temporary folder. A session (one device
// handle) is used by one thread only.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

struct ScannerDevice {
    QString name;  // what Open takes, "test:0"
    QString vendor, model, type;
};

// What a device offers for the small scan dialog.
struct ScannerOffer {
    QStringList sources;  // as the device names them; empty when it has no choice
    QStringList modes;    // "Color", "Gray", "Lineart" as offered
    QList<int> resolutions;  // listed values, or the range's ends when minResolution < maxResolution
    int minResolution = 0, maxResolution = 0;
    int defaultResolution = 0;
};

struct ScanRequest {
    QString source;   // empty: the device's own
    QString mode;     // "Color", "Gray" or "Lineart" (black and white); empty: the device's own
    int resolution = 0;
    bool allPages = false;  // the feeder: one page after another until it is empty
};

// The outcome of a scan: the page files in order, and the device's error when one stopped it.
struct ScanResult {
    QStringList files;
    QString error;  // empty when every page came through
    bool cancelled = false;
};

class ScannerSession {
public:
    ScannerSession();
    ~ScannerSession();
    ScannerSession(const ScannerSession&) = delete;
    ScannerSession& operator=(const ScannerSession&) = delete;

    // Every device SANE knows; error names the failure when none can be listed.
    static QList<ScannerDevice> ListDevices(QString* error = nullptr);
    bool Open(const QString& name, QString* error = nullptr);
    bool IsOpen() const { return handle_ != nullptr; }
    ScannerOffer Offer() const;
    // Sets an option by its name (tests use the test device's options: "read-delay",
    // "read-status-code", "hand-scanner", "three-pass", "depth").
    bool SetOption(const QString& name, const QString& value, QString* error = nullptr);
    // Scans into PNG files created in folder (each carrying its resolution). progress gets the
    // page number being read. Page files of a cancelled or failed page are removed; pages read
    // before an error are kept.
    ScanResult Scan(const ScanRequest& request, const QString& folder, const std::atomic<bool>* cancel = nullptr,
                    const std::function<void(int page)>& progress = {});
    // The largest frame a page may have, in pixels; an unknown height grows only up to it.
    static constexpr qint64 kMaximumPixels = 400LL * 1000 * 1000;
    // Reads one frame sequence (one page) into an image; a null image with error on failure.
    QImage ReadPage(const std::atomic<bool>* cancel, QString* error, bool* cancelled);

private:
    int FindOption(const QString& name) const;
    void* handle_ = nullptr;
};
