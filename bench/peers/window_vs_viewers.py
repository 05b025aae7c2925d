#!/usr/bin/env python3
"""The window from process start to its first page on screen, against the desktop viewers users
would pick instead, each watched the same way from outside, interleaved round by round.

Run by hand (never by CI), from a built tree:

    python3 bench/peers/window_vs_viewers.py [--program build/bin/pardeel] [--runs 5]
        [--display :N] [--viewers pardeel,evince,okular,mupdf-x11] [--files text,book,...]
        [--baseline OTHER_BUILD/bin/pardeel] [--shots FOLDER]

It watches the display of --display or $DISPLAY; under tests/support/xvfb-private.py (an X server of
its own, a free display chosen by the server itself) it joins no display someone else uses:

    tests/support/xvfb-private.py -s "-screen 0 1280x1024x24" python3 bench/peers/window_vs_viewers.py

A private session bus and a private home
(settings, caches, runtime folder) are shared by every viewer and kept across the rounds, except
that a --baseline build has folders of its own, as the program's caches are kept per build; one
unmeasured round per viewer and file fills the file, font and configuration caches first.

The watcher: before each start the screen is blank. After the spawn the X server reports each
drawing on the screen (the DAMAGE extension, on the root window), and the whole root window is read
back (XGetImage) after each report; the start ends once the screen differs from the blank one and
then stays unchanged for --settle seconds. The figure is the time from the spawn to the report of
the drawing that made that final picture: the window is mapped, the page painted and nothing
changes any more. The resident memory (VmRSS) of the viewer's processes is read at that moment.
The same watcher runs for every viewer. With --watcher poll (or on a display without the
extension) the screen is read back without pause instead, and the figure is the first read-back
of the final picture; those read-backs keep the server busy, and a viewer's requests wait behind
them, more so the more it talks to the server as it starts.

A viewer that is not installed is skipped and the table says so. The peers are benchmark peers
only; nothing else in the project needs them.

"qt-floor" is not a viewer: it is the least a Qt Widgets program takes to the same point, built by
the script from a few lines (one window of about the program's first size that paints a white page,
its frame and a line of text, no document read), watched the same way. It sets its fonts up as the
program does, beside the start: the font configuration on a thread before the application, the
toolkit's font list on another after it. It shows how much of a start is Qt's own: the libraries,
the platform plug-in, the fonts and the first paint, which every Qt window pays.

"qt-chrome" is the same with the program's first screen around the page and nothing behind it: the
nine menu titles (no entries), two rows of tool bars with as many buttons as the program's show (48,
one-colour icons) and a search field, the document's tab, the side tab bars, the inspector's title,
tree and labels, and the status line, in a window of the program's first size. It is the least a Qt
Widgets window showing that screen takes: the program's start less its document, engine, icons and
state.

Prints, per file, each viewer's median time and memory and ours / peer; below 1 is faster or
smaller. The goal lines compare against at most 0.8x Evince, 0.6x Okular and 2.5x mupdf-x11.
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

CORPUS = os.environ.get("PARDEEL_CORPUS_DIR", "/work/shared/corpus")

FILES = [
    ("text", "samples/026-latex-multicolumn/multicolumn.pdf"),
    ("book", "pdfjs/freeculture.pdf"),  # 352 pages
    ("scanned", "pdfjs/issue5747.pdf"),
    ("cjk", "pdfjs/issue8372.pdf"),
    ("form", "pdfjs/file_pdfjs_form.pdf"),
]

TRACE = bool(os.environ.get("WINDOW_BENCH_TRACE"))

GOALS = {"evince": 0.8, "okular": 0.6, "mupdf-x11": 2.5}


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads the whole root window back and hashes it."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit("window_vs_viewers: cannot open display %s" % display)
        self.root = self.x.XDefaultRootWindow(self.display)
        self.width = self.x.XDisplayWidth(self.display, 0)
        self.height = self.x.XDisplayHeight(self.display, 0)

    def digest(self):
        image = self.x.XGetImage(self.display, self.root, 0, 0, self.width, self.height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        img = image.contents
        value = zlib.crc32(ctypes.string_at(img.data, img.bytes_per_line * img.height))
        # The picture's bytes and then the structure itself, as XDestroyImage does.
        self.x.XFree(img.data)
        self.x.XFree(image)
        return value


class Damage:
    """Tells when anything on the screen is drawn, through the X server's DAMAGE extension on the
    root window (which covers the windows on it), so the screen is read back only after it has
    been drawn on. Reading the whole screen back without pause keeps the single-threaded server
    busy copying it, and every request a viewer makes then waits behind those copies: the more a
    viewer talks to the server while it starts, the more the watcher itself slows it down."""

    REPORT_NON_EMPTY = 3

    def __init__(self, screen):
        # On the screen's own connection: the server handles one connection's requests in order,
        # so a read-back always follows the taking back of the damage that asked for it.
        self.x, self.display = screen.x, screen.display
        self.xd = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int)]
        self.xd.XDamageCreate.restype = ctypes.c_ulong
        self.xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.xd.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self.xd.XDamageQueryExtension(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise OSError("the display has no DAMAGE extension")
        self.notify = event_base.value  # XDamageNotify is the extension's first event
        self.damage = self.xd.XDamageCreate(self.display, screen.root, self.REPORT_NON_EMPTY)
        self.fd = self.x.XConnectionNumber(self.display)
        self.event = (ctypes.c_long * 24)()  # an XEvent
        self.x.XFlush(self.display)

    def wait(self, timeout):
        """True once the screen was drawn on, within timeout seconds; the damage is then taken
        back, so the next drawing reports again."""
        deadline = time.perf_counter() + max(0.0, timeout)
        while True:
            drawn = False
            while self.x.XPending(self.display):
                self.x.XNextEvent(self.display, self.event)
                if ctypes.cast(self.event, ctypes.POINTER(ctypes.c_int))[0] == self.notify:
                    drawn = True
            if drawn:
                # What is drawn after this still reports; what was drawn before it shows in the
                # read-back that follows, which the server answers after this request.
                self.xd.XDamageSubtract(self.display, self.damage, 0, 0)
                self.x.XFlush(self.display)
                return True
            left = deadline - time.perf_counter()
            if left <= 0:
                return False
            select.select([self.fd], [], [], left)

    def drain(self):
        while self.wait(0):
            pass


def start_bus(env):
    if not shutil.which("dbus-daemon"):
        return None
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    address = bus.stdout.readline().decode().strip()
    if not address:
        bus.kill()
        return None
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    return bus


def session_processes(sid):
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == sid:
                pids.append(int(name))
        except (OSError, IndexError, ValueError):
            pass
    return pids


def per_process(pids, name, read):
    """The sum over the processes of what read takes from their /proc/PID/NAME (0 for one gone)."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/%s" % (pid, name)) as f:
                total += read(f.read())
        except (OSError, IndexError, ValueError):
            pass
    return total


def resident_kb(pids):
    return per_process(pids, "status", lambda text: int(text.split("VmRSS:", 1)[1].split()[0]) if "VmRSS:" in text else 0)


def cpu_seconds(pids):
    """Processor time the processes have run so far (the scheduler's own count, in ns)."""
    return per_process(pids, "schedstat", lambda text: int(text.split()[0])) / 1e9


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
    # Helpers left in the viewer's session (its own process group) go with it.
    for pid in session_processes(process.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def watch(screen, blank, cmd, env, settle, limit, shot=None, damage=None):
    """Seconds from the spawn to the final picture, resident kB then, processor seconds up to
    that picture, and whether it settled.
    With damage, the screen is read back each time it has been drawn on, and a picture's time is
    when that drawing was reported; without, it is read back without pause, and a picture's time
    is that of the first read-back showing it.
    With shot, the settled screen is saved there (after the measure)."""
    if damage:
        damage.drain()
    start = time.perf_counter()
    process = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    last, since = blank, start
    settled = False
    kb = 0
    cpu = 0.0
    try:
        while True:
            if damage:
                drawn = damage.wait(min(settle, 0.05) if last == blank else settle - (time.perf_counter() - since))
                when = time.perf_counter()
                value = screen.digest() if drawn else last
            else:
                value = screen.digest()
                when = time.perf_counter()
            now = time.perf_counter()
            if value != last:
                last, since = value, when
                # The processor time up to this picture: what the viewer did to show it (on a
                # busy machine steadier than the wall time).
                cpu = cpu_seconds(session_processes(process.pid))
                if TRACE:
                    print("    %s: new picture at %.0f ms" % (os.path.basename(cmd[0]), (when - start) * 1e3), flush=True)
            elif last != blank and now - since >= settle:
                settled = True
                kb = resident_kb(session_processes(process.pid))
                if shot:
                    subprocess.run(["import", "-window", "root", shot], env=env, capture_output=True)
                break
            if now - start > limit or process.poll() is not None:
                break
    finally:
        stop(process)
    # Back to the blank screen before the next start.
    deadline = time.perf_counter() + 10
    while screen.digest() != blank and time.perf_counter() < deadline:
        time.sleep(0.02)
    return since - start, kb, cpu, settled


# Both floors start as the program does: raster widgets, the font configuration read on a thread
# that starts before the application, the toolkit's font list filled on another once it exists;
# then the window that build makes is shown.
QT_START_SOURCE = r"""
#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <thread>
template <class Build>
static int Run(int argc, char** argv, Build build) {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    std::thread configuration([] { FcInit(); });
    QApplication app(argc, argv);
    std::thread([configuration = std::move(configuration)]() mutable {
        configuration.join();
        QFontDatabase().families();
    }).detach();
    std::unique_ptr<QWidget> window = build();
    window->show();
    return app.exec();
}
"""

QT_FLOOR_SOURCE = QT_START_SOURCE + r"""
#include <QPainter>
class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const QRect page(rect().width() / 4, 40, rect().width() / 2, rect().height() - 80);
        p.fillRect(page, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(page);
        p.drawText(page.adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Page 1"));
    }
};
int main(int argc, char** argv) {
    return Run(argc, argv, [] {
        auto window = std::make_unique<Page>();
        window->resize(1024, 768);
        return std::unique_ptr<QWidget>(std::move(window));
    });
}
"""


QT_CHROME_SOURCE = QT_START_SOURCE + r"""
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
class Page : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x30, 0x30, 0x30));
        const QRect page(20, 10, rect().width() - 40, 120);
        p.fillRect(page, Qt::white);
        p.drawText(page.adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Page 1"));
    }
};
int main(int argc, char** argv) {
    return Run(argc, argv, [] {
        auto window = std::make_unique<QMainWindow>();
        for (const char* m : {"File", "Edit", "View", "Objects", "Comments", "Forms", "Document", "Tools", "Help"})
            window->menuBar()->addMenu(QString::fromLatin1(m));
        QPixmap square(20, 20);
        square.fill(QColor(0x40, 0x80, 0xc0));
        const QIcon icon(square);
        const int buttons[] = {7, 5, 5, 4, 1, 8, 8, 7, 2, 1};
        int n = 0, k = 0;
        for (int b : buttons) {
            if (k++ == 5)
                window->addToolBarBreak();
            QToolBar* bar = window->addToolBar(QStringLiteral("bar"));
            for (int i = 0; i < b; ++i)
                bar->addAction(icon, QStringLiteral("Action %1").arg(++n));
            if (k == 4)
                bar->addWidget(new QLineEdit);
        }
        auto* side = new QTabWidget;
        side->setTabPosition(QTabWidget::West);
        for (int i = 0; i < 7; ++i)
            side->addTab(new QWidget, icon, QString());
        auto* inspector = new QWidget;
        auto* box = new QVBoxLayout(inspector);
        box->addWidget(new QLabel(QStringLiteral("Object Inspector")));
        auto* tree = new QTreeWidget;
        tree->setHeaderHidden(true);
        new QTreeWidgetItem(tree, QStringList{QStringLiteral("Settings")});
        box->addWidget(tree);
        box->addWidget(new QLabel(QStringLiteral("No Properties\nThere is no object selections.")));
        auto* right = new QTabWidget;
        right->setTabPosition(QTabWidget::East);
        right->addTab(new QWidget, icon, QString());
        auto* split = new QSplitter;
        split->addWidget(side);
        split->addWidget(new Page);
        split->addWidget(inspector);
        split->addWidget(right);
        auto* tabs = new QTabWidget;
        tabs->addTab(split, QStringLiteral("document.pdf"));
        tabs->setTabsClosable(true);
        window->setCentralWidget(tabs);
        window->statusBar()->addWidget(new QLabel(QStringLiteral("Page 1/1 | Width: 200 pt Height: 50 pt")));
        window->resize(1024, 819);
        return std::unique_ptr<QWidget>(std::move(window));
    });
}
"""


def build_qt_floor(work, name="qt-floor", text=QT_FLOOR_SOURCE):
    """A floor program in work, or None when no compiler or Qt development files are found."""
    if not shutil.which("c++") or not shutil.which("pkg-config"):
        return None
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt5Widgets", "fontconfig"], capture_output=True,
                           text=True)
    if flags.returncode != 0:
        return None
    source, binary = os.path.join(work, name + ".cpp"), os.path.join(work, name)
    with open(source, "w") as f:
        f.write(text)
    built = subprocess.run(["c++", "-O2", "-fPIC", "-pthread", source, "-o", binary] + flags.stdout.split(),
                           capture_output=True)
    return [binary] if built.returncode == 0 else None


def viewer_commands(program):
    # The distribution's mupdf wrapper runs the X11 viewer from its library folder.
    mupdf = shutil.which("mupdf-x11") or next((p for p in ("/usr/lib/mupdf/mupdf-x11",) if os.access(p, os.X_OK)), None)
    return [
        ("pardeel", [program] if os.access(program, os.X_OK) else None),
        ("evince", [shutil.which("evince")] if shutil.which("evince") else None),
        ("okular", [shutil.which("okular")] if shutil.which("okular") else None),
        ("mupdf-x11", [mupdf] if mupdf else None),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default="build/bin/pardeel")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--display", default="")
    ap.add_argument("--settle", type=float, default=0.6, help="seconds without change that end a start")
    ap.add_argument("--limit", type=float, default=60.0)
    ap.add_argument("--viewers", default="pardeel,evince,okular,mupdf-x11,qt-floor,qt-chrome")
    ap.add_argument("--baseline", default="", help="another build of the program, measured beside it as a peer")
    ap.add_argument("--files", default=",".join(k for k, _ in FILES))
    ap.add_argument("--shots", default="", help="folder for a picture of each settled screen of the first round")
    ap.add_argument("--watcher", choices=("damage", "poll"), default="damage",
                    help="read the screen back when the server reports drawing (damage, the default where the "
                         "display has the extension) or without pause (poll)")
    args = ap.parse_args()
    runs = max(5, args.runs)
    wanted = args.viewers.split(",")
    viewers = []
    for name, cmd in viewer_commands(os.path.abspath(args.program)):
        if name not in wanted:
            continue
        if cmd is None:
            print("%s: not installed, skipped" % name)
        else:
            viewers.append((name, cmd))
    if not viewers or viewers[0][0] != "pardeel":
        sys.exit("window_vs_viewers: the program %s is not built" % args.program)
    if args.baseline:
        viewers.insert(1, ("baseline", [os.path.abspath(args.baseline)]))
    files = [(k, os.path.join(CORPUS, rel)) for k, rel in FILES if k in args.files.split(",")]

    work = tempfile.mkdtemp(prefix="pardeel-window-bench-")
    for name, text in (("qt-floor", QT_FLOOR_SOURCE), ("qt-chrome", QT_CHROME_SOURCE)):
        if name in wanted:
            floor = build_qt_floor(work, name, text)
            if floor:
                viewers.append((name, floor))
            else:
                print("%s: no compiler or Qt development files, skipped" % name)
    bus = None
    try:
        display = args.display or os.environ.get("DISPLAY", "")
        if not display:
            sys.exit("window_vs_viewers: no display; run it under tests/support/xvfb-private.py or give --display")
        env = dict(os.environ)
        for var in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(var, None)
        env["DISPLAY"] = display
        folders = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
                   "XDG_CACHE_HOME": "cache", "XDG_RUNTIME_DIR": "runtime", "TMPDIR": "tmp"}
        for var, name in folders.items():
            env[var] = os.path.join(work, name)
            os.makedirs(env[var], mode=0o700, exist_ok=True)
        bus = start_bus(env)
        # The baseline keeps its caches in folders of its own: the program keeps pictures of its
        # icons between starts, for its own build only, and two builds sharing one cache would
        # throw each other's pictures away at every start.
        envs = {}
        if args.baseline:
            own = envs["baseline"] = dict(env)
            for var, name in folders.items():
                own[var] = os.path.join(work, "baseline", name)
                os.makedirs(own[var], mode=0o700, exist_ok=True)
        screen = Screen(display)
        blank = screen.digest()
        damage = None
        if args.watcher == "damage":
            try:
                damage = Damage(screen)
            except OSError as error:
                print("no damage reports (%s): the screen is read back without pause" % error)
        print("display %s %dx%d, settle %.2f s, %d rounds, session bus %s, watcher %s" %
              (display, screen.width, screen.height, args.settle, runs, "yes" if bus else "none",
               "damage" if damage else "poll"), flush=True)

        samples = {(f, v): [] for f, _ in files for v, _ in viewers}
        unsettled = set()
        for round_ in range(runs + 1):
            for label, path in files:
                for name, cmd in viewers:
                    shot = os.path.join(args.shots, "%s-%s.png" % (label, name)) if args.shots and round_ == 1 else None
                    seconds, kb, cpu, ok = watch(screen, blank, cmd + [path], envs.get(name, env), args.settle,
                                                 args.limit, shot, damage)
                    if not ok:
                        unsettled.add((label, name))
                    if round_ > 0:
                        samples[(label, name)].append((seconds, kb, cpu))
            print("  round %d of %d done" % (round_, runs), flush=True)

        peers = [v for v, _ in viewers if v != "pardeel"]
        print("\nProcess start to first page on screen, median of %d rounds: wall ms, processor ms up to "
              "that picture, resident MB then; ours / peer for each" % runs)
        worst = {p: [0.0, 0.0] for p in peers}
        medians = {}
        for label, path in files:
            med = medians[label] = {}
            for name, _ in viewers:
                ss = samples[(label, name)]
                med[name] = (statistics.median(x[0] for x in ss), statistics.median(x[2] for x in ss),
                             statistics.median(x[1] for x in ss) / 1024)
            ours = med["pardeel"]
            line = "  %-8s pardeel %5.0f ms cpu %5.0f ms %6.1f MB" % (label, ours[0] * 1e3, ours[1] * 1e3, ours[2])
            for p in peers:
                t = med[p]
                ratio = (ours[0] / t[0], ours[1] / t[1] if t[1] else float("nan"), ours[2] / t[2] if t[2] else float("nan"))
                worst[p] = [max(worst[p][0], ratio[0]), max(worst[p][1], ratio[1])]
                line += " | %s %5.0f ms cpu %5.0f ms %6.1f MB: wall %4.2fx cpu %4.2fx mem %4.2fx" % (
                    p, t[0] * 1e3, t[1] * 1e3, t[2], ratio[0], ratio[1], ratio[2])
            flags = [n for (f, n) in unsettled if f == label]
            if flags:
                line += "  (not settled: %s)" % ", ".join(sorted(flags))
            print(line)
        for p in peers:
            if p in GOALS:
                print("  worst pardeel / %s: wall %.2fx cpu %.2fx (goal at most %.1fx)%s" %
                      (p, worst[p][0], worst[p][1], GOALS[p], "" if worst[p][0] <= GOALS[p] else "  MISSED"))
        for floor, what in (("qt-floor", "the least a Qt Widgets window takes"),
                            ("qt-chrome", "the least a Qt Widgets window with the program's first screen takes")):
            if floor not in peers:
                continue
            # How close any Qt window can come to each goal: the floor's own time over the peer's.
            for p in peers:
                if p not in GOALS:
                    continue
                ratios = [medians[label][floor][0] / medians[label][p][0] for label, _ in files]
                print("  %s / %s: wall %.2fx to %.2fx (%s, against the goal of %.1fx)" %
                      (floor, p, min(ratios), max(ratios), what, GOALS[p]))
    finally:
        if bus:
            bus.terminate()
            bus.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
