#!/usr/bin/env python3
"""Times talvenor against netpbm's pnmremap -nofs (exact nearest colour, same tie rule) and a
plain copy of the picture file, and measures talvenor's peak memory on a very large picture.

Usage: bench/quantizer_bench.py [BUILD_DIR]   (default: build, configured as Release if missing)
Needs ImageMagick's convert and netpbm (bmptopnm, pnmremap) on the PATH.
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build(build_dir):
    if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", TOP, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DGTIA_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--parallel", "--target", "talvenor"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bin", "talvenor")


def timed(command, runs, **kwargs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def palette_map(chart, path):
    """The chart's 128 colours as a 128 x 1 PPM, the map file of pnmremap."""
    data = open(chart, "rb").read()
    pixels = bytearray()
    for index in range(128):
        row, column = divmod(index, 8)
        at = 54 + 2592 * (15 - row) + 54 * column
        blue, green, red = (data[at + i] if at + i < len(data) else 0 for i in range(3))
        pixels += bytes((red, green, blue))
    with open(path, "wb") as out:
        out.write(b"P6\n128 1\n255\n" + bytes(pixels))


def large_bmp(path, width, height):
    """A photograph-sized gradient with grain, written row by row."""
    stride = (3 * width + 3) // 4 * 4
    with open(path, "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", 54 + stride * height, 0, 0, 54))
        out.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0))
        gradient = bytes(x * 255 // stride for x in range(stride))
        rows = [bytes((g + (n & 31) + 4 * k) & 0xFF for g, n in zip(gradient, os.urandom(stride))) for k in range(64)]
        for y in range(height):
            out.write(rows[y % 64])


def main():
    build_dir = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(TOP, "build")
    talvenor = build(build_dir)
    for tool in ("convert", "bmptopnm", "pnmremap"):
        if shutil.which(tool) is None:
            sys.exit(f"quantizer_bench: {tool} is not installed (apt-get install imagemagick netpbm)")
    work = tempfile.mkdtemp(prefix="quantizer-bench-")
    os.chdir(work)
    shutil.copy(os.path.join(TOP, "data", "colors3.bmp"), "colors3.bmp")
    palette_map("colors3.bmp", "map.ppm")
    print(f"talvenor: {talvenor}; processors usable: {len(os.sched_getaffinity(0))}")
    print(f"{'size':>11} {'talvenor':>10} {'pnmremap':>10} {'copy':>8} {'pnmremap/talvenor':>18} {'talvenor/copy':>14}")
    for width, height in ((1920, 1080), (4000, 3000)):
        picture = f"photo{width}x{height}.bmp"
        subprocess.run(["convert", os.path.join(TOP, "data", "astronaut_80x192.bmp"), "-resize", f"{width}x{height}!",
                        "-attenuate", "0.5", "+noise", "Gaussian", "-type", "TrueColor", f"BMP3:{picture}"], check=True)
        with open("photo.ppm", "wb") as ppm:
            subprocess.run(["bmptopnm", picture], check=True, stdout=ppm, stderr=subprocess.DEVNULL)
        ours = timed([talvenor, picture], 7)
        theirs = timed(["pnmremap", "-nofs", "-mapfile=map.ppm", "photo.ppm"], 1, stderr=subprocess.DEVNULL)
        copy = timed(["cp", picture, "copy.bmp"], 7)
        print(f"{width:>5}x{height:<5} {ours * 1000:>8.1f}ms {theirs * 1000:>8.1f}ms {copy * 1000:>6.1f}ms"
              f" {theirs / ours:>18.1f} {ours / copy:>14.2f}")
        for name in ("copy.bmp", "photo.ppm", "bc128.bin", "bc128.bmp", picture):
            os.remove(name)
    large_bmp("large.bmp", 10920, 6000)
    start = time.perf_counter()
    child = subprocess.Popen([talvenor, "large.bmp"], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit("quantizer_bench: talvenor failed on large.bmp")
    print(f"10920x6000: {seconds:.2f} s, peak memory {usage.ru_maxrss / 1024:.1f} MiB (goal: under 64 MiB)")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
