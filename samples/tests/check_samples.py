#!/usr/bin/env python3
"""Checks the built sample packages and the sample game the way the launcher uses them.

check_samples.py setup <setup program> <executable name>
check_samples.py zip <zip> <entrypoint>
check_samples.py game <game executable>
"""
import filecmp
import http.server
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zipfile


def check_setup(setup, executable):
    with tempfile.TemporaryDirectory() as tmp:
        target = os.path.join(tmp, "tools dir", "slug")
        # The launcher passes /D= last and unquoted, as one argument.
        done = subprocess.run([setup, "/S", "/NS", "/D=" + target], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        assert done.stdout == "", "a silent install prints nothing"
        installed = os.path.join(target, executable)
        assert os.access(installed, os.X_OK), installed
        assert os.listdir(target) == [executable], os.listdir(target)

        again = subprocess.run([setup, "/S", "/D=" + target], capture_output=True, text=True)
        assert again.returncode == 0, "installing over an earlier version works"

        blocked = os.path.join(tmp, "file")
        open(blocked, "w").close()
        failed = subprocess.run([setup, "/S", "/D=" + os.path.join(blocked, "sub")], capture_output=True)
        assert failed.returncode != 0, "an install that cannot write must fail"


def check_zip(path, entrypoint):
    with zipfile.ZipFile(path) as archive:
        entry = archive.getinfo(entrypoint)
        assert entry.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED)
        assert (entry.external_attr >> 16) & 0o111, "the program keeps its execute bits"
        assert archive.read(entrypoint)[:4] == b"\x7fELF"


class FakeRelay(http.server.BaseHTTPRequestHandler):
    calls = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        FakeRelay.calls.append((self.path, json.loads(body)))
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


def wait_for(condition, what, limit=20.0):
    deadline = time.monotonic() + limit
    while not condition():
        assert time.monotonic() < deadline, "gave up waiting for " + what
        time.sleep(0.05)


def check_game(game):
    relay = http.server.HTTPServer(("127.0.0.1", 0), FakeRelay)
    threading.Thread(target=relay.serve_forever, daemon=True).start()
    with tempfile.TemporaryDirectory() as tmp:
        # The slug comes from the program's file name, ".exe" dropped.
        named = os.path.join(tmp, "crowd-quiz.exe")
        os.symlink(os.path.abspath(game), named)
        out = open(os.path.join(tmp, "out.txt"), "w+")
        proc = subprocess.Popen([named, "--headless", "--relay-port", str(relay.server_port)], stdout=out)
        try:
            wait_for(lambda: FakeRelay.calls, "the registration")
            path, body = FakeRelay.calls[0]
            assert path == "/register" and body["slug"] == "crowd-quiz", FakeRelay.calls[0]
            port = body["port"]

            request = urllib.request.Request(
                "http://127.0.0.1:%d/webhook/vote?user=a" % port, data=b'{"answer":"B"}',
                headers={"Content-Type": "application/json"}, method="POST")
            with urllib.request.urlopen(request) as answer:
                assert answer.status == 200
            for path in ("/webhook/vote", "/elsewhere"):
                try:
                    urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path))
                    raise AssertionError("GET " + path + " must be refused")
                except urllib.error.HTTPError as error:
                    assert error.code in (404, 405)
            wait_for(lambda: 'event vote?user=a: {"answer":"B"}' in open(out.name).read(), "the event line")
        finally:
            proc.send_signal(signal.SIGTERM)
            assert proc.wait(timeout=20) == 0
    assert FakeRelay.calls[-1] == ("/unregister", {"slug": "crowd-quiz"}), FakeRelay.calls[-1]
    relay.shutdown()


if __name__ == "__main__":
    kind, args = sys.argv[1], sys.argv[2:]
    {"setup": check_setup, "zip": check_zip, "game": check_game}[kind](*args)
    print(kind + " ok")
