#!/usr/bin/env python3
"""Compare talvenor and morrit with the independent model in model.py.

    compare.py BIN_DIR [--repro DIR] [--only SUBSTRING] [--literal]

--literal runs the model's merge pass by pass at every threshold (slow: use
it with --only on small cases); by default a pass that cannot merge any pair
only moves the threshold on, which gives the same lists and pixels.

Every case is a scratch folder of input files.  The real talvenor and the
model's each run on a copy; then the real morrit and the model's each run on
a copy of the folder as the real talvenor left it.  Files (names and bytes),
console text and exit status are compared.  The fatal error report's address
is compared by form only; a line of the implementer's own wording (a refusal,
a missing input) is accepted as any one line, on standard output or error.
With MORRIT_SCREENSHOT the preview screen is compared too (its colours may be
widened from 6 to 8 bits in any of the usual ways).

The "limit" cases run under a file-size limit: the model ends in "Disk full"
at the first byte that cannot be written, as a write one byte at a time does.
What the preview picture holds after such a failure is not compared.

The photographs are the bundled data/coffee.png, read and resampled here
(Python's standard library only), and the sample data/astronaut_80x192.bmp.

MODEL_RANDOM (default 150) sets the number of random pictures and of random
indexed pictures, MODEL_SEED (default 1) their seed.  The exit status is 1
when any case differs.  Differing cases are copied under --repro DIR.
"""
import math
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from multiprocessing import Pool

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
import model  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
CHART = os.path.join(REPO, "data", "colors3.bmp")
# The photographs: the bundled one resampled to every size asked, and the sample picture as it is.
PHOTO_SRC = os.path.join(REPO, "data", "coffee.png")
SAMPLE = os.path.join(REPO, "data", "astronaut_80x192.bmp")

BIN = None
LITERAL = False


# ---------------------------------------------------------------- pictures

def bmp(w, h, pixel=None, rows=None, over=None, trail=b"", cut=None):
    """A 24-bit bottom-up BMP with the classic 54-byte header.

    pixel(x, y) gives (b, g, r) with y counted from the top; over maps a byte
    offset to bytes written over the header; cut keeps only that many bytes."""
    stride = (3 * w + 3) // 4 * 4
    body = bytearray()
    for fy in range(h):
        y = h - 1 - fy
        row = bytearray()
        for x in range(w):
            row += bytes(pixel(x, y))
        row += bytes(stride - len(row))
        body += row
    hdr = bytearray(struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(body), 0, 0,
                                54, 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0))
    data = hdr + body
    for off, b in (over or {}).items():
        data[off:off + len(b)] = b
    data += trail
    if cut is not None:
        data = data[:cut]
    return bytes(data)


def noise(seed):
    rnd = random.Random(seed)
    return lambda x, y: (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))


def gradient(w, h):
    return lambda x, y: (x * 255 // max(1, w - 1), y * 255 // max(1, h - 1),
                         (x + y) * 255 // max(1, w + h - 2))


def few(colours, seed):
    rnd = random.Random(seed)
    return lambda x, y: colours[rnd.randrange(len(colours))]


FAR = [(0, 0, 0), (255, 255, 255), (0, 0, 255), (0, 255, 0), (255, 0, 0),
       (255, 255, 0), (255, 0, 255), (0, 255, 255)]


def stripes(w, h, seed):
    """Every line made of three far-apart colours, changing from line to line."""
    rnd = random.Random(seed)
    lines = [rnd.sample(FAR, 3) for _ in range(h)]
    return lambda x, y: lines[y][x * 3 // max(1, w)]


def bmp_rows(w, h, rows):
    """A 24-bit bottom-up BMP (classic header) of rows of red, green, blue bytes, the top first."""
    stride = (3 * w + 3) // 4 * 4
    body = bytearray()
    for row in reversed(rows):
        line = bytearray(row)
        line[0::3], line[2::3] = row[2::3], row[0::3]
        body += line + bytes(stride - 3 * w)
    hdr = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(body), 0, 0,
                      54, 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return hdr + bytes(body)


def taps(size_in, size_out):
    """For each output position, the (source index, weight) pairs of a triangle filter, widened
    when shrinking so that every source pixel counts; the weights of each sum to 65536."""
    scale = size_in / size_out
    support = max(1.0, scale)
    out = []
    for o in range(size_out):
        centre = (o + 0.5) * scale - 0.5
        first = max(0, math.floor(centre - support) + 1)
        last = min(size_in - 1, math.ceil(centre + support) - 1)
        ws = [(i, 1.0 - abs(i - centre) / support) for i in range(first, last + 1)]
        ws = [(i, wt) for i, wt in ws if wt > 0]
        total = sum(wt for _, wt in ws)
        ints = [(i, round(wt / total * 65536)) for i, wt in ws]
        big = max(range(len(ints)), key=lambda k: ints[k][1])
        ints[big] = (ints[big][0], ints[big][1] + 65536 - sum(wt for _, wt in ints))
        out.append(ints)
    return out


def resample(src_w, src_h, rows, w, h):
    """rows (red, green, blue bytes, the top first) stretched to w x h."""
    across = [[(3 * i + c, wt) for i, wt in t] for t in taps(src_w, w) for c in range(3)]
    wide = [bytes((sum(row[j] * wt for j, wt in t) + 32768) >> 16 for t in across) for row in rows]
    out = []
    for t in taps(src_h, h):
        if len(t) == 1:
            out.append(wide[t[0][0]])
            continue
        acc = [32768] * (3 * w)
        for i, wt in t:
            acc = [a + v * wt for a, v in zip(acc, wide[i])]
        out.append(bytes(a >> 16 for a in acc))
    return out


PHOTOS = {}


def photo(w, h):
    """The bundled photograph as a w x h BMP, stretched; read and resampled here, so that the
    comparison needs no tool beyond Python."""
    if "source" not in PHOTOS:
        try:
            PHOTOS["source"] = read_png(PHOTO_SRC)
        except (OSError, ValueError, struct.error, zlib.error) as e:
            sys.exit("compare.py: %s: the photograph cannot be read (%s)" % (PHOTO_SRC, e))
    if (w, h) not in PHOTOS:
        sw, sh, rows = PHOTOS["source"]
        PHOTOS[(w, h)] = bmp_rows(w, h, resample(sw, sh, rows, w, h))
    return PHOTOS[(w, h)]


def sample_picture():
    with open(SAMPLE, "rb") as f:
        return f.read()


def chart_bytes():
    with open(CHART, "rb") as f:
        return f.read()


def chart_from(colours):
    """A chart whose palette entry i is colours[i]."""
    data = bytearray(chart_bytes())
    for idx, c in enumerate(colours):
        row, col = divmod(idx, 8)
        off = 54 + 2592 * (15 - row) + 54 * col
        data[off:off + 3] = bytes(c)
    return bytes(data)


def charts():
    rnd = random.Random(7)
    base = chart_bytes()
    pal = model.read_chart(base)
    dup = list(pal)
    for i in range(0, 128, 3):
        dup[i + 1 if i + 1 < 128 else i] = pal[i]
    return {
        "bundled": base,
        "random": bytes(rnd.randrange(256) for _ in range(len(base))),
        "equal": chart_from([(90, 120, 200)] * 128),
        "dups": chart_from(dup),
        "short": base[:20000],
        "tiny": base[:100],
        "empty": b"",
        "far": chart_from([FAR[i % 8] if i % 16 < 8 else pal[i] for i in range(128)]),
    }


# ---------------------------------------------------------------- cases

def cases():
    C = charts()
    cs = []

    def add(kind, name, files, args=("pic.bmp",), morrit=True, chart="bundled", limit=None):
        f = dict(files)
        if chart is not None:
            f.setdefault("colors3.bmp", C[chart])
        cs.append((kind, name, f, list(args) if args is not None else None, morrit, limit))

    sizes = [(1, 1), (1, 5), (2, 1), (2, 2), (3, 3), (4, 1), (5, 7), (7, 2), (9, 9),
             (13, 4), (16, 16), (31, 17), (80, 192), (81, 191), (100, 60), (127, 33),
             (160, 100), (191, 257), (192, 257), (192, 1), (1, 257), (0, 5), (5, 0),
             (0, 0), (193, 3), (3, 258), (200, 2)]
    for i, (w, h) in enumerate(sizes):
        add("noise", "noise_%dx%d" % (w, h), {"pic.bmp": bmp(w, h, noise(i))})
    for w, h in [(80, 192), (192, 257), (17, 40), (1, 100), (64, 200), (150, 120), (3, 2)]:
        add("photo", "photo_%dx%d" % (w, h), {"pic.bmp": photo(w, h)})
    add("photo", "sample_80x192", {"pic.bmp": sample_picture()})
    for w, h in [(80, 192), (33, 21), (192, 257)]:
        add("gradient", "gradient_%dx%d" % (w, h), {"pic.bmp": bmp(w, h, gradient(w, h))})
    for i, (w, h, k) in enumerate([(40, 30, 2), (41, 30, 3), (60, 50, 9), (60, 50, 10),
                                   (60, 50, 11), (192, 100, 20)]):
        rnd = random.Random(100 + i)
        cols = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(k)]
        add("few", "few%d_%dx%d" % (k, w, h), {"pic.bmp": bmp(w, h, few(cols, i))})
    for i, (w, h) in enumerate([(30, 40), (192, 257), (9, 9), (2, 3)]):
        add("far", "far_%dx%d" % (w, h), {"pic.bmp": bmp(w, h, stripes(w, h, i))})
        add("far", "farnoise_%dx%d" % (w, h), {"pic.bmp": bmp(w, h, few(FAR, 50 + i))})
    for cname in C:
        if cname == "bundled":
            continue
        add("chart", "chart_%s_noise" % cname, {"pic.bmp": bmp(37, 29, noise(300))}, chart=cname)
        add("chart", "chart_%s_photo" % cname, {"pic.bmp": photo(80, 192)}, chart=cname)
    # truncated and padded files
    full = bmp(21, 13, noise(400))
    for cut in [0, 1, 2, 10, 11, 13, 19, 20, 21, 23, 25, 29, 30, 31, 33, 53, 54, 55, 56, 100,
                300, len(full) - 1]:
        add("truncated", "cut%d" % cut, {"pic.bmp": full[:cut]})
    add("truncated", "trail", {"pic.bmp": full + b"trailing bytes here"})
    add("truncated", "photo_cut", {"pic.bmp": photo(80, 192)[:20000]})
    add("truncated", "hdr_only_big", {"pic.bmp": bmp(150, 200, noise(1))[:54]})
    # header fields
    base = bmp(6, 4, noise(500))
    hdrs = {
        "h_neg": {22: struct.pack("<i", -4)},
        "h_neg_lowpos": {22: struct.pack("<i", -65536 + 4)},
        "h_32768": {22: struct.pack("<i", 32768)},
        "h_65540": {22: struct.pack("<i", 65540)},
        "h_32767": {22: struct.pack("<i", 32767)},
        "w_neg": {18: struct.pack("<i", -6)},
        "w_10921": {18: struct.pack("<i", 10921)},
        "w_10922": {18: struct.pack("<i", 10922)},
        "w_65542": {18: struct.pack("<i", 65542)},
        "w_32768": {18: struct.pack("<i", 32768)},
        "w_neg_lowpos": {18: struct.pack("<i", -65536 + 6)},
        "w_0": {18: struct.pack("<i", 0)},
        "h_0": {22: struct.pack("<i", 0)},
        "bpp_0": {28: struct.pack("<H", 0)},
        "bpp_32": {28: struct.pack("<H", 32)},
        "bpp_8": {28: struct.pack("<H", 8)},
        "bpp_hi": {28: struct.pack("<H", 24 + 65536 // 2)},
        "planes_junk": {26: struct.pack("<H", 7)},
        "comp_1": {30: struct.pack("<I", 1)},
        "comp_hi": {30: struct.pack("<I", 1 << 24)},
        "off_0": {10: struct.pack("<I", 0)},
        "off_138": {10: struct.pack("<I", 138)},
        "off_hi": {10: struct.pack("<I", 54 + (1 << 16))},
        "sig_MB": {0: b"MB"},
        "sig_BA": {0: b"BA"},
        "sizefield_junk": {2: struct.pack("<I", 12345), 34: struct.pack("<I", 99)},
    }
    for name, over in hdrs.items():
        d = bytearray(base)
        for off, b in over.items():
            d[off:off + len(b)] = b
        add("header", name, {"pic.bmp": bytes(d)})
    # names and command tail
    pic = bmp(10, 6, noise(600))
    add("names", "upper_arg", {"pic.bmp": pic}, args=["PIC.BMP"])
    add("names", "mixed_file", {"Pic.Bmp": pic}, args=["pic.bmp"])
    add("names", "two_args", {"my pic.bmp": pic}, args=["my", "pic.bmp"])
    add("names", "no_arg", {"pic.bmp": pic}, args=[])
    add("names", "missing_src", {}, args=["nothere.bmp"])
    add("names", "missing_chart", {"pic.bmp": pic}, chart=None)
    add("names", "missing_chart_noarg", {}, args=[], chart=None)
    add("names", "chart_upper", {"pic.bmp": pic, "COLORS3.BMP": C["bundled"]}, chart=None)
    add("names", "outputs_exist", {"pic.bmp": pic, "bc128.bmp": b"x" * 5000, "bc128.bin": b"y" * 9,
                                   "sliced.bin": b"z" * 99, "sliced.pal": b"", "sliced.dli": b"q" * 2000})
    add("names", "outputs_upper", {"pic.bmp": pic, "BC128.BMP": b"x" * 50, "BC128.BIN": b"",
                                   "SLICED.BIN": b"z" * 99, "Sliced.Pal": b""})
    add("names", "subdir", {"sub/pic.bmp": pic}, args=["sub/pic.bmp"])
    add("names", "leading_blank", {"pic.bmp": pic}, args=[" pic.bmp"])
    add("names", "no_folder", {"pic.bmp": pic}, args=["nodir/pic.bmp"])
    add("names", "folder_as_src", {"sub/pic.bmp": pic}, args=["sub"])
    add("names", "wildcard", {"pic.bmp": pic}, args=["*.bmp"])
    write_dir = {"colors3.bmp/x": b"", "pic.bmp": pic}
    add("names", "chart_is_folder", write_dir, chart=None)
    add("names", "bin_is_folder", {"bc128.bin/x": b""}, args=None)
    add("large", "w10921_h100_header_only", {"pic.bmp": bmp(10921, 100, noise(1))[:60]})
    add("names", "trailing_blank", {"pic.bmp": pic}, args=["pic.bmp "])
    add("names", "src_is_preview", {"bc128.bmp": pic}, args=["bc128.bmp"])
    add("names", "src_is_bin", {"bc128.bin": pic}, args=["bc128.bin"])
    add("names", "src_is_empty_preview", {"bc128.bmp": b""}, args=["bc128.bmp"])
    add("names", "src_is_chart", {}, args=["colors3.bmp"])
    add("names", "src_is_upper_preview", {"BC128.BMP": pic}, args=["bc128.bmp"])
    # large pictures, for the quantizer
    add("large", "noise_300x200", {"pic.bmp": bmp(300, 200, noise(700))})
    add("large", "noise_10921x2", {"pic.bmp": bmp(10921, 2, noise(701))})
    add("large", "noise_10920x3_cut", {"pic.bmp": bmp(10920, 3, noise(702))[:40000]})
    add("large", "photo_1920x1080", {"pic.bmp": photo(1920, 1080)}, morrit=False)
    add("large", "photo_641x480", {"pic.bmp": photo(641, 480)}, morrit=False)
    add("large", "h_32767_small", {"pic.bmp": bmp(2, 3, noise(703), over={22: struct.pack("<i", 32767)})})
    # many random pictures
    rnd = random.Random(int(os.environ.get("MODEL_SEED", "1")))
    for i in range(int(os.environ.get("MODEL_RANDOM", "150"))):
        w = rnd.choice([rnd.randrange(0, 8), rnd.randrange(0, 193), rnd.randrange(150, 193)])
        h = rnd.choice([rnd.randrange(0, 4), rnd.randrange(0, 258), rnd.randrange(200, 258)])
        kind = rnd.randrange(6)
        if kind == 0:
            fn, what = noise(rnd.random()), "noise"
        elif kind == 1:
            fn, what = gradient(w, h), "gradient"
        elif kind == 2:
            k = rnd.randrange(1, 16)
            cols = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(k)]
            fn, what = few(cols, rnd.random()), "few%d" % k
        elif kind == 3:
            fn, what = few(FAR, rnd.random()), "far"
        elif kind == 4:
            fn, what = stripes(w, h, rnd.random()), "stripes"
        else:
            what = "photo"
        if what == "photo" and w > 0 and h > 0:
            data = photo(w, h)
        else:
            if what == "photo":
                fn, what = noise(rnd.random()), "noise"
            data = bmp(w, h, fn)
        extra = rnd.randrange(10)
        if extra == 0:
            data = data[:rnd.randrange(len(data) + 1)]
            what += "_cut"
        elif extra == 1:
            data += bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, 50)))
            what += "_trail"
        chart = rnd.choice(["bundled"] * 6 + list(C))
        add("random", "rnd%03d_%s_%dx%d_%s" % (i, what, w, h, chart), {"pic.bmp": data}, chart=chart)
    for i in range(int(os.environ.get("MODEL_RANDOM", "150"))):
        w = rnd.choice([rnd.randrange(0, 8), rnd.randrange(0, 193), 192])
        h = rnd.choice([rnd.randrange(0, 4), rnd.randrange(0, 258), 257])
        kind = rnd.randrange(4)
        if kind == 0:
            data = bytes(rnd.randrange(128) for _ in range(w * h))
        elif kind == 1:
            cols = [rnd.randrange(128) for _ in range(rnd.randrange(1, 20))]
            data = bytes(rnd.choice(cols) for _ in range(w * h))
        elif kind == 2:
            far = [0, 7, 15, 64, 71, 100, 127, 56, 120]
            data = bytes(rnd.choice(far[:rnd.randrange(2, 10)]) for _ in range(w * h))
        else:
            rows = []
            cur = [rnd.randrange(128) for _ in range(rnd.randrange(2, 14))]
            for y in range(h):
                for _ in range(rnd.randrange(4)):
                    cur[rnd.randrange(len(cur))] = rnd.randrange(128)
                rows += [rnd.choice(cur) for _ in range(w)]
            data = bytes(rows)
        if rnd.randrange(8) == 0:
            data = data[:rnd.randrange(len(data) + 1)]
        chart = rnd.choice(["bundled"] * 6 + list(C))
        add("randombin", "rbin%03d_%d_%dx%d_%s" % (i, kind, w, h, chart),
            {"bc128.bin": struct.pack("<hh", w, h) + data}, args=None, chart=chart)
    # a file-size limit: the run ends in "Disk full" at the first write past it
    ast = sample_picture()
    for lim in (30, 54, 55, 56, 1000, 40960, 45900, 46080, 46133, 46134):
        add("limit", "limit_talvenor_%d" % lim, {"pic.bmp": ast}, morrit=False, limit=lim)
    add("limit", "limit_talvenor_trunc", {"pic.bmp": ast[:30000]}, morrit=False, limit=46000)
    rl = random.Random(5)
    big = struct.pack("<hh", 192, 257) + bytes(rl.randrange(128) for _ in range(192 * 257))
    for lim in (5, 9, 100, 257, 600, 768, 769, 1000, 1024, 5000, 24000, 24671, 24672):
        add("limit", "limit_morrit_%d" % lim, {"bc128.bin": big}, args=None, limit=lim)
    # bc128.bin made directly, for morrit alone
    rnd = random.Random(900)

    def binfile(w, h, data=None, cut=None):
        if data is None:
            data = bytes(rnd.randrange(128) for _ in range(max(0, w) * max(0, h)))
        d = struct.pack("<hh", w, h) + data
        return d[:cut] if cut is not None else d

    bins = {
        "empty": b"",
        "one": b"\x05",
        "two": b"\x02\x00",
        "three": b"\x02\x00\x01",
        "hdr_2x1": binfile(2, 1, b""),
        "w0h1": binfile(0, 1, b""),
        "w0h2": binfile(0, 2, b""),
        "w0h5": binfile(0, 5, b""),
        "w1h3": binfile(1, 3),
        "w2h2": binfile(2, 2),
        "w3h257": binfile(3, 257),
        "w192h257": binfile(192, 257),
        "w193": binfile(193, 2),
        "wneg": binfile(-1, 2),
        "h258": binfile(4, 258),
        "hneg": binfile(4, -1),
        "px128": binfile(4, 2, bytes([1, 2, 3, 4, 5, 128, 7, 8])),
        "px255_last": binfile(3, 3, bytes([1] * 8 + [255])),
        "px200_past": binfile(2, 2, bytes([1, 2, 3, 4, 200])),
        "short_half": binfile(50, 40, cut=4 + 1000),
        "w192_allsame": binfile(192, 20, bytes([77]) * (192 * 20)),
        "one_per_line": binfile(192, 257, b"".join(bytes([(y * 37) % 128]) * 192 for y in range(257))),
        "h0_w5": binfile(5, 0, b""),
        "trailing": binfile(6, 3) + bytes(range(200, 256)),
        "hdr_192x257": binfile(192, 257, b""),
        "two_colours_alt": binfile(8, 6, bytes([(x + y) % 2 * 100 for y in range(6) for x in range(8)])),
    }
    for name, data in bins.items():
        add("bin", "bin_" + name, {"bc128.bin": data}, args=None)
        if name in ("w192h257", "w3h257", "short_half"):
            for cname in ("random", "equal", "dups", "empty", "far"):
                add("bin", "bin_%s_chart_%s" % (name, cname), {"bc128.bin": data}, args=None,
                    chart=cname)
    # far-apart colours straight into morrit: every later line carrying nothing
    far_idx = [0, 7, 15, 64, 71, 100, 127]
    for seed in range(4):
        r2 = random.Random(seed)
        rows = b"".join(bytes(r2.choice(far_idx) for _ in range(9)) for _ in range(30))
        add("bin", "bin_far%d" % seed, {"bc128.bin": binfile(9, 30, rows)}, args=None)
    # charts whose colours need thresholds beyond 16 bits, or right at 32767
    tetra = [(0, 0, 0), (255, 255, 0), (255, 0, 255), (0, 255, 255)]
    C["tetra"] = chart_from([tetra[i % 4] for i in range(128)])
    edge = [(0, 0, 0), (181, 2, 1), (128, 128, 0), (181, 2, 2), (0, 181, 3), (1, 1, 181)]
    C["edge"] = chart_from([edge[i % 6] if i < 96 else (255, 255, 255) for i in range(128)])
    for cname, nidx in (("tetra", 128), ("edge", 96)):
        for seed in range(6):
            r3 = random.Random(1000 + seed)
            w, h = r3.choice([(3, 40), (6, 60), (12, 257), (192, 30)])
            rows = []
            for y in range(h):
                k = r3.randrange(2, 6)
                cols = [r3.randrange(nidx) for _ in range(k)]
                rows += [cols[x % k] for x in range(w)]
            add("bin", "bin_%s%d_%dx%d" % (cname, seed, w, h),
                {"bc128.bin": binfile(w, h, bytes(rows))}, args=None, chart=cname)
        add("far", "far_%s_photo" % cname, {"pic.bmp": photo(60, 100)}, chart=cname)
        add("far", "far_%s_noise" % cname, {"pic.bmp": bmp(50, 70, noise(77))}, chart=cname)
    add("bin", "bin_missing", {}, args=None)
    add("bin", "bin_missing_chart", {"bc128.bin": binfile(4, 4)}, args=None, chart=None)
    add("bin", "bin_refused_keeps_outputs", {"bc128.bin": binfile(300, 2),
                                              "sliced.bin": b"old", "sliced.pal": b"oldpal"},
        args=None)
    return cs


# ---------------------------------------------------------------- running

ADDR = re.compile(rb"(at address (?:\r\n)?)[0-9A-F]{4}:[0-9A-F]{4}")


def write_files(folder, files):
    for name, data in files.items():
        p = os.path.join(folder, name)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)


def snapshot(folder):
    out = {}
    for root, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(root, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, folder)] = f.read()
    return out


def run_real(prog, folder, args, shot=None, limit=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "MORRIT_SCREENSHOT")}
    if shot:
        env["MORRIT_SCREENSHOT"] = shot
    with open(os.devnull, "rb") as devnull:
        def lim():
            import resource
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        p = subprocess.run([os.path.join(BIN, prog)] + args, cwd=folder, stdin=devnull,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=600,
                           preexec_fn=lim)
    return p.stdout, p.stderr, p.returncode


def console_agrees(model_text, out, err):
    """Returns None when they agree, else a description."""
    m = model_text.encode("latin-1")
    out_n = ADDR.sub(rb"\1XXXX:XXXX", out)
    if model.REFUSAL.encode() in m:
        pre, post = m.split(model.REFUSAL.encode(), 1)
        assert post == b""
        if out_n.startswith(pre):
            rest = out_n[len(pre):]
            if rest == b"" and err.count(b"\n") == 1:
                return None
            if re.fullmatch(rb"[^\n]+\r?\n", rest) and err == b"":
                return None
        return "console: model %r + one own line, real stdout %r stderr %r" % (pre, out, err)
    if out_n != m or err != b"":
        return "console: model %r, real stdout %r stderr %r" % (m, out, err)
    return None


def diff_files(a, b):
    msgs = []
    for n in sorted(set(a) | set(b)):
        if n not in a:
            msgs.append("%s: only in model (%d bytes)" % (n, len(b[n])))
        elif n not in b:
            msgs.append("%s: only in real (%d bytes)" % (n, len(a[n])))
        elif a[n] != b[n]:
            x, y = a[n], b[n]
            i = next((k for k in range(min(len(x), len(y))) if x[k] != y[k]), min(len(x), len(y)))
            msgs.append("%s: real %d bytes, model %d bytes, first difference at %d "
                        "(real %s, model %s)" % (n, len(x), len(y), i, x[i:i + 8].hex(), y[i:i + 8].hex()))
    return msgs


def read_png(path):
    with open(path, "rb") as f:
        d = f.read()
    p, idat, w, h = 8, b"", 0, 0
    while p < len(d):
        n, t = struct.unpack(">I4s", d[p:p + 8])
        body = d[p + 8:p + 8 + n]
        if t == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body[:13])
            if (depth, ctype, interlace) != (8, 2, 0):
                raise ValueError("%s: only 8-bit RGB PNG without interlacing is read here "
                                 "(depth %d, colour type %d, interlace %d)" % (path, depth, ctype, interlace))
        elif t == b"IDAT":
            idat += body
        p += 12 + n
    raw = zlib.decompress(idat)
    bpp, stride = 3, 3 * w
    rows, prev, q = [], bytearray(stride), 0
    for _ in range(h):
        ft = raw[q]; line = bytearray(raw[q + 1:q + 1 + stride]); q += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ft == 1: line[i] = (line[i] + a) & 255
            elif ft == 2: line[i] = (line[i] + b) & 255
            elif ft == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif ft == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
        rows.append(bytes(line)); prev = line
    return w, h, rows


def screen_diff(png, screen):
    if not os.path.exists(png):
        return ["screenshot: not written"]
    w, h, rows = read_png(png)
    if (w, h) != (320, 200):
        return ["screenshot: size %dx%d" % (w, h)]
    # the 6-bit components may be widened by 255/63 (rounded or not) or by
    # a shift of two: any of these is accepted
    ways = [lambda v: (v * 255 + 31) // 63, lambda v: v * 255 // 63,
            lambda v: v << 2, lambda v: (v << 2) | (v >> 4)]
    for y in range(200):
        for x in range(320):
            c = screen["pix"][y * 320 + x]
            if c >= 128:
                continue
            got = rows[y][3 * x:3 * x + 3]
            ok = [wd for wd in ways if got == bytes(wd(v) for v in screen["table"][c])]
            if ok:
                ways = ok
            else:
                want = bytes(ways[0](v) for v in screen["table"][c])
                return ["screenshot: pixel (%d, %d) real %s, model index %d colour %s"
                        % (x, y, got.hex(), c, want.hex())]
    return []


def one_step(prog, start, args, limit=None):
    """Runs prog (real and model) on copies of folder start; returns (diffs, real_folder)."""
    real = tempfile.mkdtemp(prefix="r_")
    mod = tempfile.mkdtemp(prefix="m_")
    shutil.rmtree(real); shutil.rmtree(mod)
    shutil.copytree(start, real)
    shutil.copytree(start, mod)
    shot = real + ".png"
    out, err, rc = run_real(prog, real, args, shot if prog == "morrit" and limit is None
                            else None, limit)
    model.LIMIT = limit
    screen = None
    if prog == "talvenor":
        text, st = model.talvenor(mod, args)
    else:
        screen = {"pix": bytearray(64000)}
        text, st = model.morrit(mod, LITERAL, screen)
    diffs = []
    c = console_agrees(text, out, err)
    if c:
        diffs.append(c)
    if rc != st:
        diffs.append("status: real %d, model %d" % (rc, st))
    model.LIMIT = None
    sa, sb = snapshot(real), snapshot(mod)
    if limit is not None:
        # what the preview holds after a failed write is not settled
        sa.pop("bc128.bmp", None)
        sb.pop("bc128.bmp", None)
    diffs += diff_files(sa, sb)
    if screen is not None and "table" in screen and limit is None:
        diffs += screen_diff(shot, screen)
    if os.path.exists(shot):
        os.unlink(shot)
    return diffs, real, mod


def run_case(case):
    kind, name, files, args, do_morrit, limit = case
    start = tempfile.mkdtemp(prefix="s_")
    write_files(start, files)
    result = []
    cur = start
    keep = []
    if args is not None:
        d, real, mod = one_step("talvenor", cur, args, limit)
        result.append(("talvenor", d))
        keep.append(("talvenor", real, mod))
        cur = real
    if do_morrit:
        d, real2, mod2 = one_step("morrit", cur, [], limit)
        result.append(("morrit", d))
        keep.append(("morrit", real2, mod2))
    return kind, name, result, start, keep, args


def main():
    global BIN, LITERAL
    if len(sys.argv) < 2:
        sys.exit("usage: compare.py BIN_DIR [--repro DIR] [--only SUBSTRING] [--literal]")
    # absolute: every program runs in a scratch folder of its own
    BIN = os.path.abspath(sys.argv[1])
    for prog in ("talvenor", "morrit"):
        if not os.access(os.path.join(BIN, prog), os.X_OK):
            sys.exit("compare.py: %s: no program %s there (build the project first)" % (BIN, prog))
    repro = None
    only = None
    if "--repro" in sys.argv:
        repro = sys.argv[sys.argv.index("--repro") + 1]
    if "--only" in sys.argv:
        only = sys.argv[sys.argv.index("--only") + 1]
    LITERAL = "--literal" in sys.argv
    cs = cases()
    if only:
        cs = [c for c in cs if only in c[1]]
    tally = {}
    try:
        pool = Pool(min(12, os.cpu_count() or 1))
        results = pool.imap_unordered(run_case, cs)
    except OSError as e:
        # a system without shared memory for the pool's locks (no /dev/shm)
        print("compare.py: no worker processes (%s); the cases run one after the other" % e)
        pool, results = None, map(run_case, cs)
    try:
        for kind, name, result, start, keep, args in results:
            for prog, d in result:
                t = tally.setdefault((kind, prog), [0, 0])
                t[0 if not d else 1] += 1
                if d:
                    print("DIFF %s [%s] args=%r" % (name, prog, args))
                    for m in d:
                        print("    " + m)
                    if repro:
                        dst = os.path.join(repro, name)
                        shutil.rmtree(dst, ignore_errors=True)
                        shutil.copytree(start, os.path.join(dst, "input"))
                        for p, real, mod in keep:
                            shutil.copytree(real, os.path.join(dst, "after_real_" + p))
                            shutil.copytree(mod, os.path.join(dst, "after_model_" + p))
                        with open(os.path.join(dst, "README.txt"), "w") as f:
                            f.write("args: %r\n%s [%s]\n%s\n" % (args, name, prog, "\n".join(d)))
            for _, real, mod in keep:
                shutil.rmtree(real, ignore_errors=True)
                shutil.rmtree(mod, ignore_errors=True)
            shutil.rmtree(start, ignore_errors=True)
    finally:
        if pool is not None:
            pool.terminate()
            pool.join()
    print("\n%-10s %-9s %6s %6s" % ("kind", "program", "agree", "differ"))
    for (kind, prog), (a, b) in sorted(tally.items()):
        print("%-10s %-9s %6d %6d" % (kind, prog, a, b))
    sys.exit(1 if any(b for _, b in tally.values()) else 0)


if __name__ == "__main__":
    main()
