#!/usr/bin/env bash
# thumbnail-peak.sh [BIN_DIR]: peak memory and time of one row thumbnail of a 9999 x 9999 PNG
# (100 megapixels), made row by row against a whole-image decode, each in a process of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
png=${TMPDIR:-/tmp}/tandrel-bench-9999x9999.png
if [ ! -s "$png" ]; then
  python3 - "$png" <<'PY'
import struct, sys, zlib
w = h = 9999
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
z = zlib.compressobj(1)
parts = []
for y in range(h):
    row = bytes((x * 7 + y * 3) & 255 for x in range(w * 3)) if y % 500 == 0 else None
    parts.append(z.compress(b"\0" + (row or bytes([y & 255, 128, 255 - (y & 255)]) * w)))
parts.append(z.flush())
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))
PY
fi
"$bin/thumbnail_peak" "$png"
"$bin/thumbnail_peak" "$png" --whole
