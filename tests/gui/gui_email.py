#!/usr/bin/env python3
"""File > Email through the user's own mail account in the real program under a private X server.

Run as: xvfb-run -a -s "-screen 0 1280x1024x24" python3 gui_email.py PARDEEL_BINARY WORK_FOLDER
A mail server written here speaks STARTTLS with a certificate of a test authority that the private
home's trusted-roots folder holds. The shortcut opens the e-mail dialog, the recipient is typed and
Return sends: the server receives the document as the attachment. A second server whose
certificate comes from another authority makes the program show its failure and receives nothing.
Without a mail server in the settings the dialog says so and stays open with what was typed.
"""
import base64
import os
import socket
import ssl
import subprocess
import threading

import gui_window as g
from gui_window import Home, check, wait_for, window_id


class MailServer(threading.Thread):
    """One SMTP connection with STARTTLS; records the commands and the message."""

    def __init__(self, cert, key):
        super().__init__(daemon=True)
        self.listener = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        self.listener.bind(("::", 0))
        self.listener.listen(1)
        self.listener.settimeout(300)
        self.port = self.listener.getsockname()[1]
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.commands = []
        self.data = b""
        self.start()

    def run(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        conn.settimeout(60)
        tls = False
        reader = conn.makefile("rb")

        def say(text):
            conn.sendall(text.encode() + b"\r\n")

        try:
            say("220 test ESMTP")
            while True:
                line = reader.readline()
                if not line:
                    return
                line = line.strip().decode("latin-1")
                self.commands.append(("TLS " if tls else "") + line)
                verb = line.split(" ")[0].upper()
                if verb == "EHLO":
                    say("250-test\r\n" + ("" if tls else "250-STARTTLS\r\n") + "250 SIZE 10000000")
                elif verb == "STARTTLS":
                    say("220 go ahead")
                    conn = self.context.wrap_socket(conn, server_side=True)
                    reader = conn.makefile("rb")
                    tls = True
                elif verb in ("MAIL", "RCPT"):
                    say("250 ok")
                elif verb == "DATA":
                    say("354 go on")
                    while not self.data.endswith(b"\r\n.\r\n"):
                        chunk = reader.readline()
                        if not chunk:
                            return
                        self.data += chunk
                    say("250 queued")
                elif verb == "QUIT":
                    say("221 bye")
                    return
                else:
                    say("502 unknown")
        except (OSError, ssl.SSLError):
            return


def make_certificates(folder):
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    for name in ("ca", "other"):
        subprocess.run(["openssl", "req", "-x509"] + ec + ["-keyout", name + ".key", "-out", name + ".pem", "-days",
                        "2", "-subj", "/CN=Test " + name, "-addext", "basicConstraints=critical,CA:TRUE"],
                       cwd=folder, check=True, capture_output=True)
        subprocess.run(["openssl", "req"] + ec + ["-keyout", name + "-server.key", "-out", name + ".csr", "-subj",
                        "/CN=localhost"], cwd=folder, check=True, capture_output=True)
        subprocess.run(["openssl", "x509", "-req", "-in", name + ".csr", "-CA", name + ".pem", "-CAkey",
                        name + ".key", "-CAcreateserial", "-out", name + "-server.pem", "-days", "2", "-extfile",
                        "server.ext"], cwd=folder, check=True, capture_output=True)


def attachment_of(data):
    text = data.decode("latin-1")
    start = text.find("Content-Disposition: attachment")
    if start < 0:
        return b""
    body = text.index("\r\n\r\n", start) + 4
    end = text.index("\r\n--", body)
    return base64.b64decode(text[body:end].replace("\r\n", ""))


def shown_message_box():
    """Whether a message box titled with the program's name is on the screen."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Pardeel 5$"],
                          capture_output=True, text=True).stdout.strip() != ""


def send_with(home, document, server, expect_sent):
    """expect_sent: True (the server receives it), False (the program refuses the server) or None
    (no server is set: the dialog says so, and Return neither closes it nor throws away what was
    typed)."""
    process = g.launch(home, [document])
    try:
        dialog = g.dialog_by_key("ctrl+shift+F8", "Email delivery")
        check(dialog is not None, "the shortcut opens the e-mail dialog")
        if dialog is None:
            return
        subprocess.run(["xdotool", "windowactivate", "--sync", dialog], capture_output=True)
        subprocess.run(["xdotool", "type", "--delay", "30", "ann@example.org"], capture_output=True)
        name = {True: "sent", False: "refused", None: "noserver"}[expect_sent]
        g.screenshot("email-dialog-%s" % name)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], capture_output=True)
        if expect_sent is None:
            g.settle()
            g.screenshot("email-noserver")
            check(window_id("Email delivery") is not None, "without a server the dialog stays open with what was typed")
            check(not shown_message_box(), "no failed send is reported: nothing was sent")
            subprocess.run(["xdotool", "key", "--clearmodifiers", "Escape"], capture_output=True)
        elif expect_sent:
            check(wait_for(lambda: server.data.endswith(b"\r\n.\r\n"), 120), "the server received the message")
            with open(document, "rb") as f:
                check(attachment_of(server.data) == f.read(), "its attachment is the document's file")
            check("TLS RCPT TO:<ann@example.org>" in server.commands, "the recipient went over TLS: %s" %
                  server.commands)
        else:
            # The failure comes in a message box titled with the program's name.
            shown = wait_for(shown_message_box, 120)
            g.screenshot("email-refused")
            check(shown, "the program shows that sending failed")
            check(not server.data and not [c for c in server.commands if "MAIL" in c],
                  "the untrusted server received nothing: %s" % server.commands)
    finally:
        g.stop(process)


def main():
    os.makedirs(g.WORK, exist_ok=True)
    certs = os.path.join(g.WORK, "certs")
    os.makedirs(certs, exist_ok=True)
    make_certificates(certs)
    for name, expect_sent in (("ca", True), ("other", False), ("noserver", None)):
        server = None
        general = {"use_default_email_program": "false"}
        if expect_sent is not None:
            server = MailServer(os.path.join(certs, name + "-server.pem"), os.path.join(certs, name + "-server.key"))
            general.update({"smtp_server": "localhost", "smtp_port": str(server.port), "smtp_sll": "STARTTLS",
                            "smtp_email_address": "me@example.org"})
        home = Home("email-" + name, {"General": general, "KeyboardShortcuts": {"actionEmail": "Ctrl+Shift+F8"}})
        roots = os.path.join(home.root, "data", "Pardeel", "trusted-roots")
        os.makedirs(roots)
        with open(os.path.join(certs, "ca.pem"), "rb") as src, open(os.path.join(roots, "test-ca.pem"), "wb") as dst:
            dst.write(src.read())
        docs = os.path.join(home.root, "docs")
        os.makedirs(docs)
        document = os.path.join(docs, "report.pdf")
        g.write_text_pdf(document, ["Report"])
        send_with(home, document, server, expect_sent)
        if server:
            server.listener.close()
    print("%d failure(s)" % len(g.failures))
    return 1 if g.failures else 0


if __name__ == "__main__":
    raise SystemExit(main())
