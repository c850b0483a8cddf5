#!/usr/bin/env python3
"""Writes small picture files that declare as much work as gtia9's limits allow, and a little
more, for bench/hostile_bench.sh: each under 1 MB. A flat picture compresses best, so each is of
one colour; the padding that buys its pixels is a private PNG chunk or JPEG comments.

    python3 bench/hostile_pictures.py FOLDER
"""
import os
import struct
import subprocess
import sys
import zlib

FREE_PIXELS = 16 << 20      # pictures/limits.h: FreePixels
PIXELS_PER_BYTE = 32        # PixelsPerByte


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def flat_png(width, height, bits_per_pixel, depth, colour_type, interlaced, size):
    """A PNG of zeros, padded with a private chunk to `size` bytes (when it is shorter)."""
    deflate = zlib.compressobj(9)
    data = b""
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        pass_width, pass_height = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if pass_width <= 0 or pass_height <= 0:
            continue
        row = bytes(1 + (pass_width * bits_per_pixel + 7) // 8)
        data += b"".join(deflate.compress(row) for _ in range(pass_height))
    data += deflate.flush()
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    body = chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")
    padding = max(0, size - len(body) - 8 - 12)
    return b"\x89PNG\r\n\x1a\n" + body[:25] + (chunk(b"prVt", bytes(padding)) if padding else b"") + body[25:]


def run_length_tga(width, height, size):
    """A grey TGA of runs of 128 pixels, with `size` bytes in all (what follows its pixels is
    not read)."""
    header = bytearray(18)
    header[2] = 11  # grey, run-length coded
    header[12:16] = struct.pack("<HH", width, height)
    header[16] = 8
    data = bytes(header) + b"\xff\x80" * ((width * height + 127) // 128)
    return data + bytes(max(0, size - len(data)))


def many_scan_jpeg(folder, side, scans, size):
    """A grey, arithmetic-coded progressive JPEG of `scans` valid scans, padded with comments."""
    script = ["0: 0 0 0 0;"] + [f"0: {k} {k} 0 10;" for k in range(1, 64)]
    script += [f"0: 1 1 {al + 1} {al};" for al in range(9, -1, -1)]
    script = script[:scans]
    if scans < 64:
        script[-1] = f"0: {scans - 1} 63 0 10;"
    scan_file = os.path.join(folder, "scans.txt")
    with open(scan_file, "w") as out:
        out.write("\n".join(script) + "\n")
    pgm = os.path.join(folder, "flat.pgm")
    with open(pgm, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (side, side) + bytes([128]) * (side * side))
    jpeg = subprocess.run(["cjpeg", "-grayscale", "-arithmetic", "-scans", scan_file, pgm],
                          check=True, capture_output=True).stdout
    os.remove(pgm)
    os.remove(scan_file)
    comments = b""
    while len(jpeg) + len(comments) + 65537 <= size:
        comments += b"\xff\xfe\xff\xff" + bytes(65533)
    return jpeg[:2] + comments + jpeg[2:]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    size = 1_000_000
    side = int(((size - 4096) * PIXELS_PER_BYTE) ** 0.5)  # the most a file of 1 MB may hold
    files = {
        "within-1bit.png": flat_png(side, side, 1, 1, 0, False, size),
        "within-1bit-interlaced.png": flat_png(side, side, 1, 1, 0, True, size),
        "within-rgba16.png": flat_png(side, side, 64, 16, 6, False, size),
        "within-free.png": flat_png(4096, 4096, 1, 1, 0, True, 0),
        "within-run-length.tga": run_length_tga(side, side, size),
        "past-1bit-20000.png": flat_png(20000, 20000, 1, 1, 0, False, 0),
        "past-1bit-16Mx24.png": flat_png(1 << 24, 24, 1, 1, 0, False, 0),
    }
    try:
        files["within-scans.jpg"] = many_scan_jpeg(folder, 5600, 34, size)
        files["past-scans.jpg"] = many_scan_jpeg(folder, 4000, 74, 0)
    except (OSError, subprocess.CalledProcessError):
        print("cjpeg (libjpeg-turbo-progs) is missing: no JPEG", file=sys.stderr)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
