#!/usr/bin/env python3
"""Signing and protecting in the real program window under a private X server: a click on an
empty signature field signs the document as an identity of the private store (its passphrase
typed), the signed file opens with the field's new appearance and pdfsig, qpdf and openssl accept
it; the status of the signed field, of a copy with a byte flipped and of a copy with an update
appended is logged; Document Properties protects a document with a password; the Certificate
Manager imports an identity that then signs the document in place, its tab reopened; a file
encrypted for certificate recipients opens with a recipient's identity, and says there is no
access without one.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_security.py PARDEEL_BINARY WORK_FOLDER PART
"""
import os
import re
import shutil
import subprocess
import sys
import time

import gui_window as g
import gui_pageview as pv

g.PROBE = os.environ.get("PARDEEL_PDFPROBE", g.PROBE)
PASSPHRASE = "secret"
PART = sys.argv[3] if len(sys.argv) > 3 else "sign"


def run(*args, cwd=None):
    return subprocess.run(list(args), capture_output=True, text=True, cwd=cwd)


def make_identities(folder):
    """A test root and a signer with a passphrase (PKCS#12), made by openssl."""
    os.makedirs(folder, exist_ok=True)
    conf = os.path.join(folder, "ext.cnf")
    with open(conf, "w") as f:
        f.write("[signer]\nbasicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,nonRepudiation\n"
                "[recipient]\nbasicConstraints=CA:FALSE\n"
                "keyUsage=keyEncipherment,dataEncipherment\n")
    steps = [
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem",
         "-subj", "/C=US/O=Example Org/CN=Example Test Root", "-days", "3650",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "jane.key", "-out", "jane.csr",
         "-subj", "/C=US/O=Example Org/CN=Jane Signer/emailAddress=jane@example.org"],
        ["openssl", "x509", "-req", "-in", "jane.csr", "-CA", "root.pem", "-CAkey", "root.key", "-CAcreateserial",
         "-out", "jane.pem", "-days", "365", "-sha256", "-extfile", conf, "-extensions", "signer"],
        ["openssl", "pkcs12", "-export", "-inkey", "jane.key", "-in", "jane.pem", "-certfile", "root.pem",
         "-out", "jane.p12", "-name", "jane", "-passout", "pass:" + PASSPHRASE],
    ]
    # Recipients A and B of certificate security, each with a passphrase.
    for who in ("A", "B"):
        steps += [
            ["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", who + ".key", "-out", who + ".csr",
             "-subj", "/C=US/O=Example Org/CN=Recipient " + who],
            ["openssl", "x509", "-req", "-in", who + ".csr", "-CA", "root.pem", "-CAkey", "root.key",
             "-CAcreateserial", "-out", who + ".pem", "-days", "365", "-sha256", "-extfile", conf,
             "-extensions", "recipient"],
            ["openssl", "pkcs12", "-export", "-inkey", who + ".key", "-in", who + ".pem", "-out", who + ".p12",
             "-name", "recipient" + who, "-passout", "pass:" + PASSPHRASE],
        ]
    for step in steps:
        result = run(*step, cwd=folder)
        if result.returncode != 0:
            g.check(False, "openssl %s: %s" % (step[1], result.stderr.strip()))
            return False
    return True


def nss_database(folder, keys):
    db = os.path.join(folder, "nss")
    os.makedirs(db, exist_ok=True)
    run("certutil", "-N", "-d", "sql:" + db, "--empty-password")
    run("certutil", "-A", "-d", "sql:" + db, "-n", "testroot", "-t", "CT,C,C", "-i", os.path.join(keys, "root.pem"))
    return db


def signature_field_pdf(path):
    objects = [None,
               b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               b" /Resources << /Font << /F1 6 0 R >> >> /Annots [5 0 R] >>",
               b"<< /Length 39 >>\nstream\nBT /F1 18 Tf 72 700 Td (Contract) Tj ET\nendstream",
               b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [100 480 340 560] /F 4 /P 3 0 R >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    g.write_objects(path, objects)


def private_home(name, keys, identity=True):
    home = g.Home(name, {"General": {"show ObjectInspector": "false"}})
    data = os.path.join(home.root, "data", "Pardeel")
    for folder in ("identities", "trusted-roots"):
        os.makedirs(os.path.join(data, folder), exist_ok=True)
        os.chmod(os.path.join(data, folder), 0o700)
    shutil.copy(os.path.join(keys, "root.pem"), os.path.join(data, "trusted-roots", "root.pem"))
    if identity:
        shutil.copy(os.path.join(keys, "jane.p12"), os.path.join(data, "identities", "jane.p12"))
    return home


def find_window(pattern, seconds=30):
    found = []

    def look():
        # Visible windows only: the program keeps a hidden window titled with its name.
        out = run("xdotool", "search", "--onlyvisible", "--name", pattern).stdout.split()
        if out:
            found.append(out[-1])
        return bool(out)
    g.wait_for(look, seconds)
    return found[-1] if found else None


def type_text(window, text):
    run("xdotool", "windowactivate", "--sync", window)
    run("xdotool", "type", "--delay", "40", text)


def press(window, *sequence):
    for key in sequence:
        run("xdotool", "windowactivate", "--sync", window)
        run("xdotool", "key", "--clearmodifiers", key)
        time.sleep(0.3)


def answer_passphrase(seconds=30):
    """Types the passphrase into the program's passphrase question when it shows."""
    prompt = find_window("^Pardeel( 5)?$", seconds)
    if prompt is None:
        return False
    g.settle()
    type_text(prompt, PASSPHRASE)
    press(prompt, "Return")
    g.wait_for(lambda: not run("xdotool", "search", "--onlyvisible", "--name", "^Pardeel( 5)?$").stdout.strip(), 20)
    return True


def answer_passphrase_before(pattern, seconds=30):
    """Answers the passphrase question when it shows ahead of the window `pattern`: an identity
    unlocked before is not asked for again, so the wait ends at whichever shows first. Returns
    whether the passphrase was asked."""
    def visible(title):
        return bool(run("xdotool", "search", "--onlyvisible", "--name", title).stdout.strip())
    g.wait_for(lambda: visible("^Pardeel( 5)?$") or visible(pattern), seconds)
    return visible("^Pardeel( 5)?$") and answer_passphrase(seconds)


def cms_verifies(path, keys):
    """openssl cms -verify of the signature over the two ranges."""
    data = open(path, "rb").read()
    found = re.search(rb"/ByteRange\s*\[\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*\]", data)
    if not found:
        return False, "no byte range"
    a, b, c, d = (int(v) for v in found.groups())
    signed = data[a:a + b] + data[c:c + d]
    contents = data[a + b:c].strip()[1:-1]
    der = bytes.fromhex(contents.decode()).rstrip(b"\0")
    work = os.path.join(g.WORK, "cms")
    os.makedirs(work, exist_ok=True)
    open(os.path.join(work, "signed.bin"), "wb").write(signed)
    open(os.path.join(work, "sig.der"), "wb").write(der)
    result = run("openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", os.path.join(work, "sig.der"),
                 "-content", os.path.join(work, "signed.bin"), "-CAfile", os.path.join(keys, "root.pem"),
                 "-purpose", "any", "-out", os.devnull)
    return result.returncode == 0, (result.stdout + result.stderr).strip()


def open_in_program(home, path):
    process = g.start(home, path)
    window = g.window_id(os.path.basename(path) + "-Pardeel")
    g.check(window is not None, "%s opens in the window" % os.path.basename(path))
    if window is None:
        process.kill()
        return None, None, None
    run("xdotool", "windowsize", "--sync", window, "1270", "900")
    g.settle()
    geometry = pv.page_geometry(g.screenshot(os.path.basename(path) + "_open"), path)
    g.check(geometry is not None, "the page of %s shows" % os.path.basename(path))
    return process, window, geometry


def field_crop(shot, geometry, name):
    from PIL import Image
    left, top = pv.to_screen(geometry, 100, 560)
    right, bottom = pv.to_screen(geometry, 340, 480)
    out = os.path.join(g.WORK, name + ".png")
    Image.open(shot).convert("RGB").crop((left + 2, top + 2, right - 2, bottom - 2)).save(out)
    return out


def check_signed_view(signed, geometry, name):
    """The window shows what the signed file renders, and the field's area differs from the
    unsigned page there (contract.pdf as it opened). Returns the signed page's geometry."""
    g.settle()
    shot = g.screenshot(name)
    signed_geometry = pv.page_geometry(shot, signed) or geometry
    matches, text = g.compare_with_render(shot, signed, 1, name)
    g.check(matches is True, "the window shows what the signed file renders: " + text)
    from PIL import Image, ImageChops
    signed_area = Image.open(field_crop(shot, signed_geometry, name + "_field"))
    before = Image.open(field_crop(os.path.join(g.WORK, "contract.pdf_open.png"), geometry, name + "_before"))
    differs = ImageChops.difference(signed_area.convert("RGB"), before.convert("RGB")).getbbox() is not None
    g.check(differs, "the signed field's area differs from the unsigned page there")
    return signed_geometry


def sign_and_check_status(keys):
    home = private_home("security_sign", keys)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "contract.pdf")
    signature_field_pdf(path)
    process, window, geometry = open_in_program(home, path)
    if geometry is None:
        if process:
            g.quit_program(process, window)
        return None
    pv.click(*pv.to_screen(geometry, 220, 520))
    # Listing the identities that may sign opens each one: its passphrase is asked first.
    asked = answer_passphrase_before("^Signature Properties$")
    dialog = find_window("^Signature Properties$")
    g.check(dialog is not None, "a click on the empty field opens the signature dialog")
    if dialog is None:
        g.quit_program(process, window)
        return None
    g.settle()
    g.screenshot("security_dialog")
    # Sign As has the focus: the first identity, then the reason, then Sign.
    press(dialog, "Down")
    press(dialog, "alt+r")
    type_text(dialog, "I am approving this document")
    g.settle()
    g.screenshot("security_dialog_filled")
    press(dialog, "alt+s")
    asked = answer_passphrase_before("^Save Signed Document$") or asked
    g.check(asked, "the identity's passphrase is asked")
    save = find_window("^Save Signed Document$")
    g.check(save is not None, "a file name for the signed document is asked")
    target = os.path.join(docs, "contract_signed.pdf")
    if save:
        g.settle()
        press(save, "ctrl+a")
        type_text(save, target)
        press(save, "Return")
    g.check(g.wait_for(lambda: os.path.exists(target), 60), "the signed file is written")
    signed_window = find_window("^contract_signed.pdf-Pardeel$", 60)
    g.check(signed_window is not None, "the signed file opens in its own tab")
    if not os.path.exists(target):
        g.quit_program(process, window)
        return None
    nss = nss_database(home.root, keys)
    said = run("pdfsig", "-nssdir", "sql:" + nss, target).stdout
    g.check("Signature is Valid" in said, "pdfsig: the signature is valid")
    g.check("Total document signed" in said, "pdfsig: the whole document is signed")
    g.check("Certificate is Trusted" in said, "pdfsig: the certificate is trusted")
    g.check(run("qpdf", "--check", target).returncode == 0, "qpdf --check passes on the signed file")
    ok, text = cms_verifies(target, keys)
    g.check(ok, "openssl cms -verify accepts the signature over its ranges: " + text)

    # The signed field as the window shows it and as the saved file renders.
    signed_geometry = check_signed_view(target, geometry, "security_signed")

    # Its status is VALID.
    pv.click(*pv.to_screen(signed_geometry, 220, 520))
    g.check(g.wait_for(lambda: "Signature is VALID" in home.log(), 30), "the signed field logs VALID")
    status = find_window("^Signature Properties$")
    if status:
        g.settle()
        g.screenshot("security_status_valid")
        press(status, "Escape")
    g.quit_program(process, signed_window or window)
    return home, target


def status_of_copies(keys, signed):
    home = private_home("security_status", keys)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    data = open(signed, "rb").read()
    flipped = os.path.join(docs, "flipped.pdf")
    at = data.index(b"Contract")
    open(flipped, "wb").write(data[:at] + b"K" + data[at + 1:])
    appended = os.path.join(docs, "appended.pdf")
    # An update after the signed revision that writes the font object again.
    tail = data if data.endswith(b"\n") else data + b"\n"
    start = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    size = max(int(v) for v in re.findall(rb"/Size (\d+)", data))
    offset = len(tail)
    tail += b"6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
    xref = len(tail)
    tail += (b"xref\n6 1\n%010d 00000 n \ntrailer\n<< /Size %d /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n"
             % (offset, size, start, xref))
    open(appended, "wb").write(tail)
    nss = nss_database(home.root, keys)
    said = run("pdfsig", "-nssdir", "sql:" + nss, appended).stdout
    g.check("Total document signed" not in said and "Signature is Valid" in said,
            "pdfsig: the appended copy's signature does not cover the whole document")
    for name, path, expected in (("flipped", flipped, "Signature is INVALID"),
                                 ("appended", appended, "changed since it was signed")):
        before = home.log()
        process, window, geometry = open_in_program(home, path)
        if geometry is None:
            if process:
                g.quit_program(process, window)
            continue
        pv.click(*pv.to_screen(geometry, 220, 520))
        # A fresh start reads the store's identities once: the passphrase may be asked.
        answer_passphrase_before("^Signature Properties$")
        logged = g.wait_for(lambda: expected in home.log()[len(before):], 30)
        g.check(logged, "the %s copy logs %r" % (name, expected))
        status = find_window("^Signature Properties$")
        if status:
            g.settle()
            shot = g.screenshot("security_status_" + name)
            if name == "flipped":
                g.check(red_icon(shot), "the invalid signature shows the error icon")
            press(status, "Escape")
        g.quit_program(process, window)


def protect_with_password(keys):
    home = private_home("security_protect", keys, identity=False)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "plain.pdf")
    g.write_text_pdf(path, ["Protected words"])
    process, window, geometry = open_in_program(home, path)
    if window is None:
        return
    g.keys(window, "ctrl+d")
    properties = find_window("^Document Properties$")
    g.check(properties is not None, "Ctrl+D opens Document Properties")
    if properties is None:
        g.quit_program(process, window)
        return
    g.settle()
    press(properties, "ctrl+Tab")
    press(properties, "alt+m")
    press(properties, "Down")
    security = find_window("^Password Security$")
    g.check(security is not None, "Password Encryption opens the password security dialog")
    if security:
        g.settle()
        # The method first: choosing one empties the password fields.
        press(security, "alt+e")
        type_text(security, "256")
        press(security, "alt+q")
        press(security, "alt+o")
        type_text(security, "user")
        press(security, "alt+c")
        type_text(security, "user")
        g.settle()
        g.screenshot("security_password_dialog")
        press(security, "Return")
        g.check(g.wait_for(lambda: not run("xdotool", "search", "--name", "^Password Security$").stdout.strip(), 20),
                "the password security dialog is accepted")
    g.settle()
    g.screenshot("security_properties")
    press(properties, "Return")
    g.check(g.wait_for(lambda: not run("xdotool", "search", "--name", "^Document Properties$").stdout.strip(), 20),
            "Document Properties is accepted")
    target = os.path.join(docs, "protected.pdf")
    g.keys(window, "ctrl+shift+s")
    dialog = find_window("^Save As", 10)
    if dialog:
        g.settle()
        press(dialog, "ctrl+a")
        type_text(dialog, target)
        press(dialog, "Return")
    else:
        # Without a Save As shortcut the document's own file takes the protection.
        g.keys(window, "ctrl+s")
        target = path
    g.wait_for(lambda: os.path.exists(target) and b"/Encrypt" in open(target, "rb").read(), 60)
    g.check(run("qpdf", "--password=user", "--check", target).returncode == 0,
            "qpdf --password=U --check passes on the protected file")
    g.check(run("qpdf", "--check", target).returncode != 0, "without the password qpdf cannot read it")
    shown = run("qpdf", "--password=user", "--show-encryption", target).stdout
    g.check("R = 6" in shown, "the file uses 256-bit AES (R = 6): " + shown.replace("\n", " | ")[:120])
    text = run("pdftotext", "-upw", "user", target, "-").stdout
    g.check("Protected words" in text, "pdftotext -upw U gives the page's text")
    g.quit_program(process, window)


def import_identity_and_sign(keys):
    """The Certificate Manager, opened from the signature dialog of a store without identities,
    imports a PKCS#12 file (its passphrase typed); the identity then signs."""
    home = private_home("security_manager", keys, identity=False)
    docs = os.path.join(home.root, "docs")
    os.makedirs(docs)
    path = os.path.join(docs, "contract.pdf")
    signature_field_pdf(path)
    p12 = os.path.join(docs, "jane.p12")
    shutil.copy(os.path.join(keys, "jane.p12"), p12)
    process, window, geometry = open_in_program(home, path)
    if geometry is None:
        if process:
            g.quit_program(process, window)
        return
    pv.click(*pv.to_screen(geometry, 220, 520))
    dialog = find_window("^Signature Properties$")
    g.check(dialog is not None, "the signature dialog opens with an empty store")
    if dialog is None:
        g.quit_program(process, window)
        return
    g.settle()
    press(dialog, "alt+m")
    manager = find_window("^Certificate Manager$")
    g.check(manager is not None, "Certificate Manager... opens the Certificate Manager")
    if manager is None:
        g.quit_program(process, window)
        return
    g.settle()
    press(manager, "alt+i")
    chooser = find_window("^Import$")
    g.check(chooser is not None, "Import asks for the file")
    if chooser:
        g.settle()
        press(chooser, "ctrl+a")
        type_text(chooser, p12)
        press(chooser, "Return")
    g.check(answer_passphrase(), "the identity's passphrase is asked once")
    stored = os.path.join(home.root, "data", "Pardeel", "identities", "jane.p12")
    g.check(g.wait_for(lambda: os.path.exists(stored), 20), "the identity is copied into the store")
    g.check(os.path.exists(stored) and (os.stat(stored).st_mode & 0o777) == 0o600, "its copy is private (0600)")
    g.settle()
    g.screenshot("security_manager")
    press(manager, "Escape")
    g.wait_for(lambda: not run("xdotool", "search", "--name", "^Certificate Manager$").stdout.strip(), 20)
    g.settle()
    # Sign As now holds the imported identity.
    press(dialog, "alt+a")
    press(dialog, "Down")
    press(dialog, "alt+l")
    type_text(dialog, "Berlin")
    g.settle()
    g.screenshot("security_manager_signas")
    press(dialog, "alt+s")
    answer_passphrase_before("^Save Signed Document$")
    # The document's own file, whose lock this program holds, takes the signature in place.
    save = find_window("^Save Signed Document$")
    before = open(path, "rb").read()
    if save:
        g.settle()
        press(save, "ctrl+a")
        type_text(save, path)
        press(save, "Return")
        # The file dialog asks whether to replace the existing file: yes.
        g.settle()
        asking = run("xdotool", "search", "--onlyvisible", "--name", "^Save Signed Document$").stdout.split()
        if len(asking) >= 2:
            press(asking[-1], "alt+y")
    g.check(g.wait_for(lambda: open(path, "rb").read() != before, 60), "the imported identity signs the document in place")
    signed = open(path, "rb").read()
    g.check(signed.startswith(before), "the signature is an update after the document's bytes")
    nss = nss_database(home.root, keys)
    said = run("pdfsig", "-nssdir", "sql:" + nss, path).stdout
    g.check("Jane Signer" in said and "Signature is Valid" in said and "Total document signed" in said,
            "pdfsig names the imported signer and accepts the whole document")
    # The tab shows the signed file: its field has the new appearance, as the file renders.
    window = find_window("^contract.pdf-Pardeel$", 60) or window
    check_signed_view(path, geometry, "security_inplace")
    tabs = run("xdotool", "search", "--onlyvisible", "--name", ".*-Pardeel$").stdout.split()
    g.check(len(tabs) == 1, "one document window, its tab reopened in place (%d)" % len(tabs))
    g.check(home.log().count("After open file: " + path) == 2, "the signed file opened again once")
    g.quit_program(process, window)


def passphrase_prompt():
    """The window id of the program's passphrase question, or None. (A hidden window of the
    program bears the same name.)"""
    out = run("xdotool", "search", "--onlyvisible", "--name", "^Pardeel 5$").stdout.split()
    return out[-1] if out else None


def type_into(window, text):
    """Types into a window of the program. Without a window manager the keyboard follows the
    pointer, so the pointer goes to the window's middle and the window takes the focus first."""
    geometry = run("xdotool", "getwindowgeometry", "--shell", window).stdout
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    x = int(values.get("X", 0)) + int(values.get("WIDTH", 2)) // 2
    y = int(values.get("Y", 0)) + int(values.get("HEIGHT", 2)) // 2
    run("xdotool", "mousemove", "--sync", str(x), str(y))
    run("xdotool", "windowfocus", "--sync", window)
    run("xdotool", "type", "--delay", "40", text)
    run("xdotool", "key", "--clearmodifiers", "Return")


def start_without_waiting(home, *args):
    return subprocess.Popen([g.PROGRAM] + list(args), env=home.env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def open_for_recipient(keys):
    """A file encrypted for recipients A and B opens in a start holding only B's identity (its
    passphrase asked once) and shows what the engine renders with B's identity; a start holding
    only another identity shows that the user has no access."""
    docs = os.path.join(g.WORK, "recipient_docs")
    shutil.rmtree(docs, ignore_errors=True)
    os.makedirs(docs)
    plain = os.path.join(docs, "plain.pdf")
    g.write_text_pdf(plain, ["Words for the recipients"])
    target = os.path.join(docs, "for_recipients.pdf")
    made = run(g.PROBE, "encrypt", plain, target, "--recipient", os.path.join(keys, "A.pem"),
               "--recipient", os.path.join(keys, "B.pem"))
    g.check(made.returncode == 0 and os.path.exists(target), "pdfprobe encrypts the file for A and B: " +
            made.stderr.strip())
    if made.returncode != 0:
        return

    # Only B's identity in the store, without its certificate beside it: the store must open the
    # file to list it and the document needs its key, yet the passphrase is asked once.
    home = private_home("security_recipient", keys, identity=False)
    identities = os.path.join(home.root, "data", "Pardeel", "identities")
    shutil.copy(os.path.join(keys, "B.p12"), os.path.join(identities, "B.p12"))
    # The program opens the file while it starts, so its start ends only once the file is open.
    process = start_without_waiting(home, target)
    title = "^for_recipients.pdf-Pardeel$"
    asked = 0
    window = None
    end = time.time() + 180
    while time.time() < end and window is None:
        window = find_window(title, 1)
        prompt = passphrase_prompt()
        if window is None and prompt is not None:
            asked += 1
            g.settle()
            type_into(prompt, PASSPHRASE)
            g.wait_for(lambda: passphrase_prompt() != prompt, 30)
    g.check(window is not None, "the file for B opens in its own tab with B's identity")
    g.check(asked == 1, "B's passphrase is asked once (asked %d times)" % asked)
    if window is not None:
        run("xdotool", "windowsize", "--sync", window, "1270", "900")
        g.settle()
        shot = g.screenshot("security_recipient_open")
        matches, text = g.compare_with_render(shot, target, 1, "security_recipient", probe_args=(
            "--identity", os.path.join(keys, "B.p12"), "--password", PASSPHRASE))
        g.check(matches is True, "page 1 matches pdfprobe render --identity B.p12: " + text)
        g.quit_program(process, window)
    else:
        g.stop(process)

    # Only the signer's identity: no access, and the window says so.
    home = private_home("security_recipient_none", keys)
    process = start_without_waiting(home, target)
    said = []

    def no_access_shown():
        prompt = passphrase_prompt()
        if prompt is not None:
            type_into(prompt, PASSPHRASE)
            g.wait_for(lambda: passphrase_prompt() != prompt, 30)
        # The message box bears the product's name, as the empty main window does: each such
        # window is read (light text on dark, so inverted and enlarged for the reader).
        shot = g.screenshot("security_recipient_none")
        for window in run("xdotool", "search", "--onlyvisible", "--name", "^Pardeel$").stdout.split():
            geometry = run("xdotool", "getwindowgeometry", "--shell", window).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            crop = os.path.join(g.WORK, "security_recipient_box.png")
            run("convert", shot, "-crop", "%sx%s+%s+%s" % (values.get("WIDTH"), values.get("HEIGHT"),
                                                          values.get("X"), values.get("Y")),
                "-negate", "-resize", "200%", crop)
            said.append(" ".join(g.tesseract(crop, "-").split()))
            if "You do not have access right to this encrypted document." in said[-1]:
                return True
        time.sleep(1)
        return False
    g.check(g.wait_for(no_access_shown, 180), "without B's identity the window says there is no access: " +
            (said[-1] if said else "")[:200])
    g.check(find_window(title, 1) is None, "no tab opens without B's identity")
    g.stop(process)


def red_icon(shot):
    """Whether the screenshot holds a patch of the error icon's red."""
    red = 0
    for color, n in g.pixels(shot).items():
        if len(color) == 6:
            r, gr, b = (int(color[i:i + 2], 16) for i in (0, 2, 4))
            if r > 170 and gr < 90 and b < 90:
                red += n
    return red > 100


def main():
    os.makedirs(g.WORK, exist_ok=True)
    keys = os.path.join(g.WORK, "keys")
    shutil.rmtree(keys, ignore_errors=True)
    if not make_identities(keys):
        print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
        return 1
    if PART == "sign":
        signed = sign_and_check_status(keys)
        if signed:
            status_of_copies(keys, signed[1])
    elif PART == "protect":
        protect_with_password(keys)
    elif PART == "manager":
        import_identity_and_sign(keys)
    elif PART == "recipient":
        open_for_recipient(keys)
    print("%d passed, %d failed" % (len(g.passes), len(g.failures)))
    return 1 if g.failures else 0


if __name__ == "__main__":
    sys.exit(main())
