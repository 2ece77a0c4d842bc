#!/usr/bin/env bash
# What packing large files in blocks that decode on their own costs in size:
# zandori-pack against one Deflate stream per entry at the same level
# (Python's zipfile over the same zlib), on a game-like folder generated here.
# Usage: bench/packer/run.sh [build dir]   (builds zandori-pack first)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
nice ninja -C "$build" zandori-pack >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/game" <<'PY'
import math, os, random, struct, sys
root = sys.argv[1]
rng = random.Random(43)
def write(path, data):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
words = [w.encode() for w in "the goo arena level spawn score player item health door key boss wave timer light sound".split()]
def text(size):
    out = bytearray()
    while len(out) < size:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(3, 12)))
        out += line + b" = %d\n" % rng.randint(0, 100000)
    return bytes(out[:size])
def mesh(size):
    # Vertex-like records: smooth floats with noise, the kind of data a game ships.
    out = bytearray()
    i = 0
    while len(out) < size:
        t = i / 500.0
        out += struct.pack("<4fI", math.sin(t), math.cos(t * 1.3), t % 7.0, rng.random() * 0.01, i % 4096)
        i += 1
    return bytes(out[:size])
mib = 1024 * 1024
write("data/levels.txt", text(24 * mib))
write("data/meshes.bin", mesh(32 * mib))
write("data/music.ogg", os.urandom(12 * mib))
for n in range(300):
    write(f"data/small/{n:03}.cfg", text(rng.randint(200, 40000)))
write("bin/game", mesh(3 * mib))
PY

"$build/packer/zandori-pack" "$work/game" --slug bench --version 1.0.0 --out "$work/out" >/dev/null
python3 - "$work/game" "$work/reference.zip" <<'PY'
import os, sys, zipfile
root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for dirpath, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            z.write(path, os.path.relpath(path, root))
PY
python3 - "$work/out/bench-1.0.0.zip" "$work/reference.zip" "$work/out/bench-1.0.0.manifest.json" <<'PY'
import json, sys, zipfile
packed, reference, manifest = sys.argv[1:]
sizes = lambda path: {i.filename: (i.file_size, i.compress_size) for i in zipfile.ZipFile(path).infolist()}
ours, ref = sizes(packed), sizes(reference)
print(f"{'entry':24} {'size':>12} {'one stream':>12} {'blocks':>12} {'cost':>8}")
for name in ["data/levels.txt", "data/meshes.bin", "data/music.ogg", "bin/game"]:
    size, a = ref[name]
    b = ours[name][1]
    print(f"{name:24} {size:12} {a:12} {b:12} {100.0 * (b - a) / a:+7.2f}%")
import os
a, b = os.path.getsize(reference), os.path.getsize(packed)
print(f"{'whole zip':24} {'':12} {a:12} {b:12} {100.0 * (b - a) / a:+7.2f}%")
print(f"manifest: {os.path.getsize(manifest)} bytes")
PY
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), SHA instructions: $(grep -qw sha_ni /proc/cpuinfo && echo yes || echo no)"
