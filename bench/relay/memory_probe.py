#!/usr/bin/env python3
"""Peak memory of relays under many slow senders of bodies at the ceiling.

    python3 bench/relay/memory_probe.py before=OLD/webhook-relay after=build/packages/webhook-relay/webhook-relay

Each relay runs on a free loopback port in turn. SENDERS connections each
announce a body one byte short of 16 MiB, then send all of it but the last
byte, a slice at a time round the connections, and are held open: none of
their requests can ever finish. A sender the relay answers (503, 413) is
counted and closed. The run of one relay ends once every sender has sent all
it will, after HOLD seconds more; or as soon as the relay's resident memory
passes CAP_MIB (so a relay without a bound cannot take the machine down: the
figure is then what it held at that point, with the bytes it had taken in);
or after DEADLINE seconds. The relay's VmHWM and VmRSS come from /proc.
"""
import os
import re
import resource
import selectors
import signal
import socket
import subprocess
import sys
import time

SENDERS = int(os.environ.get("SENDERS", "2048"))
CAP_MIB = int(os.environ.get("CAP_MIB", "2048"))
HOLD = float(os.environ.get("HOLD", "3"))
DEADLINE = float(os.environ.get("DEADLINE", "90"))
BODY = 16 * 1024 * 1024 - 1  # one byte short of the ceiling
SLICE = int(os.environ.get("SLICE_KIB", "1024")) * 1024
MIB = 1024 * 1024


def processor():
    model, sha = "unknown processor", False
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name") and model == "unknown processor":
                model = line.split(":", 1)[1].strip()
            if line.startswith("flags"):
                sha = sha or " sha_ni" in line
    return f"{model}, {os.cpu_count()} cores, {'with' if sha else 'without'} SHA instructions"


def memory_kib(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmHWM", "VmRSS"):
                figures[name] = int(value.split()[0])
    return figures


def start(binary):
    relay = subprocess.Popen([binary, "--port", "0"], stderr=subprocess.PIPE, text=True)
    line = relay.stderr.readline()
    found = re.search(r"listening on http://127\.0\.0\.1:(\d+)", line)
    if not found:
        relay.kill()
        raise SystemExit(f"{binary} did not start listening: {line!r}")
    return relay, int(found.group(1))


def probe(label, binary):
    relay, port = start(binary)
    head = (f"POST /webhook/probe/gift HTTP/1.1\r\nContent-Length: {BODY}\r\n\r\n").encode()
    payload = memoryview(b"a" * SLICE)
    selector = selectors.DefaultSelector()
    left = {}
    answers = {}
    started = time.monotonic()
    for _ in range(SENDERS):
        sender = socket.create_connection(("127.0.0.1", port))
        sender.sendall(head)
        sender.setblocking(False)
        left[sender] = BODY - 1
        selector.register(sender, selectors.EVENT_READ | selectors.EVENT_WRITE)

    sent = 0
    peak_rss = 0
    stopped = "every sender sent all but its last byte"
    next_look = 0.0
    finished_at = None
    while True:
        now = time.monotonic()
        if now >= next_look:
            peak_rss = max(peak_rss, memory_kib(relay.pid)["VmRSS"])
            next_look = now + 0.1
            if peak_rss > CAP_MIB * 1024:
                stopped = f"the relay passed the {CAP_MIB} MiB cap"
                break
        if now - started > DEADLINE:
            stopped = f"the {DEADLINE:.0f} s deadline"
            break
        if finished_at is None and all(n == 0 for n in left.values()):
            finished_at = now
        if finished_at is not None and now - finished_at >= HOLD:
            break
        for key, events in selector.select(timeout=0.1):
            sender = key.fileobj
            if events & selectors.EVENT_READ:
                try:
                    reply = sender.recv(4096)
                except OSError:
                    reply = b""
                status = reply.split(b" ", 2)[1].decode() if reply.startswith(b"HTTP/1.1 ") else "closed"
                answers[status] = answers.get(status, 0) + 1
                selector.unregister(sender)
                sender.close()
                left[sender] = 0
                continue
            if events & selectors.EVENT_WRITE and left[sender] > 0:
                try:
                    n = sender.send(payload[: min(SLICE, left[sender])])
                except BlockingIOError:
                    continue
                except OSError:
                    answers["reset"] = answers.get("reset", 0) + 1
                    selector.unregister(sender)
                    sender.close()
                    left[sender] = 0
                    continue
                sent += n
                left[sender] -= n
                if left[sender] == 0:
                    selector.modify(sender, selectors.EVENT_READ)

    figures = memory_kib(relay.pid)
    peak_rss = max(peak_rss, figures["VmRSS"])
    elapsed = time.monotonic() - started
    held = sum(1 for key in selector.get_map().values())
    for key in list(selector.get_map().values()):
        key.fileobj.close()
    relay.send_signal(signal.SIGTERM)
    relay.wait(timeout=10)
    answered = ", ".join(f"{count} {status}" for status, count in sorted(answers.items())) or "none"
    print(f"{label}: {SENDERS} senders, {held} still held, answered: {answered}; "
          f"{sent / MIB:.0f} MiB of bodies sent in {elapsed:.1f} s; stopped at {stopped}")
    print(f"{label}: VmHWM {figures['VmHWM'] / 1024:.1f} MiB, VmRSS at the end {figures['VmRSS'] / 1024:.1f} MiB")
    return figures["VmHWM"], sent


def main(argv):
    relays = [arg.split("=", 1) for arg in argv]
    if not relays or any(len(pair) != 2 for pair in relays):
        raise SystemExit(__doc__)
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = SENDERS + 256
    if hard != resource.RLIM_INFINITY and hard < wanted:
        raise SystemExit(f"needs {wanted} open files; the hard limit is {hard}")
    # The relays are started from here and inherit the raised limit.
    resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    print(f"{processor()}; {SENDERS} senders of {BODY} bytes, cap {CAP_MIB} MiB")
    results = {label: probe(label, binary) for label, binary in relays}
    if len(results) > 1:
        (first, (first_hwm, _)), *rest = results.items()
        for label, (hwm, _) in rest:
            print(f"{label} / {first}: peak {hwm / first_hwm:.3f}x")


if __name__ == "__main__":
    main(sys.argv[1:])
