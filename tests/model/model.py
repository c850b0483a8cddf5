#!/usr/bin/env python3
"""Independent model of the quantizer (talvenor) and the slicer (morrit).

Written from the behaviour description alone.  Both models work on a folder
the way the programs do: they read and write the fixed file names there.

    model.py talvenor FOLDER [ARGS...]
    model.py morrit FOLDER [--literal]

Each prints a JSON object {"stdout": ..., "status": N} describing the console
text (latin-1) and the exit status.  Markers used in the console text:
    <REFUSAL>      one line of the implementer's own wording (a refusal or a
                   missing input file)
    XXXX:XXXX      the address field of the fatal error report
"""
import json
import os
import sys

REFUSAL = "<REFUSAL>\r\n"

# a file-size limit in bytes (as set by ulimit -f): a write at or past it
# fails with "Disk full"; None for no limit
LIMIT = None


def room(con, offset, module):
    if LIMIT is not None and offset >= LIMIT:
        con.fatal("Disk full", module)


class Stop(Exception):
    def __init__(self, status):
        self.status = status


class Console:
    def __init__(self, width=80):
        self.out = []
        self.col = 0
        self.width = width

    def _emit(self, s):
        self.out.append(s)
        self.col += len(s)

    def text(self, s):
        self.item(s)

    def number(self, v):
        v = ((v + 0x8000) & 0xFFFF) - 0x8000
        s = ("-" if v < 0 else " ") + str(abs(v)) + " "
        self.item(s)

    def item(self, s):
        if self.col > 0 and len(s) > self.width - self.col:
            self.endline()
        self._emit(s)

    def endline(self):
        self.out.append("\r\n")
        self.col = 0

    def raw(self, s):
        self.out.append(s)
        self.col = 0

    def fatal(self, msg, module):
        # the report is a console line like any other: its items wrap at
        # the width of the text grid (40 columns in the slicer's preview)
        self.endline()
        for item in (msg, " in ", "module ", module.ljust(8), " at address ", "XXXX:XXXX"):
            self.text(item)
        self.endline()
        raise Stop(1)

    def value(self):
        return "".join(self.out)


def find_name(folder, name):
    """The exact name when it exists, otherwise a name differing only in case."""
    d, base = os.path.split(name)
    full_dir = os.path.join(folder, d) if d else folder
    exact = os.path.join(full_dir, base)
    if os.path.exists(exact):
        return exact
    try:
        entries = sorted(os.listdir(full_dir))
    except OSError:
        return None
    for e in entries:
        if e.lower() == base.lower():
            return os.path.join(full_dir, e)
    return None


def s16(v):
    return ((v + 0x8000) & 0xFFFF) - 0x8000


def s32(v):
    return ((v + 0x80000000) & 0xFFFFFFFF) - 0x80000000


class Reader:
    def __init__(self, data):
        self.d = data

    def byte(self, off):
        return self.d[off] if 0 <= off < len(self.d) else 0

    def i16(self, off):
        return s16(self.byte(off) | (self.byte(off + 1) << 8))

    def u32(self, off):
        return (self.byte(off) | (self.byte(off + 1) << 8)
                | (self.byte(off + 2) << 16) | (self.byte(off + 3) << 24))


def read_chart(data):
    r = Reader(data)
    pal = [None] * 128
    order = []
    for b in range(16):
        for c in range(8):
            off = 54 + 2592 * b + 54 * c
            idx = (15 - b) * 8 + c
            pal[idx] = (r.byte(off), r.byte(off + 1), r.byte(off + 2))
            order.append(idx)
    return pal


def sqdist(p, q):
    return sum((a - b) * (a - b) for a, b in zip(p, q))


# ---------------------------------------------------------------- quantizer

def talvenor(folder, args):
    con = Console()
    status = 0
    files = {}
    try:
        status = _talvenor(folder, args, con, files)
    except Stop as e:
        status = e.status
    for path, data in files.items():
        with open(path, "wb") as f:
            f.write(data)
    return con.value(), status


def _chart_palette(folder, con, module):
    """The palette from the folder's chart, or None when the chart is missing (refused)."""
    chart = find_name(folder, "colors3.bmp")
    if chart is None:
        con.raw(REFUSAL)
        return None
    if os.path.isdir(chart):
        con.fatal("Path/File access error", module)
    with open(chart, "rb") as f:
        return read_chart(f.read())


def _talvenor(folder, args, con, files):
    pal = _chart_palette(folder, con, "TALVENOR")
    if pal is None:
        return 1
    tail = " ".join(args)
    # leading blanks are removed from the command tail
    tail = tail.lstrip(" ")
    if tail == "":
        con.fatal("Bad file name or number", "TALVENOR")
    if any(ch in tail for ch in "*?"):
        con.fatal("Bad file name", "TALVENOR")
    d = os.path.dirname(tail)
    if d and not os.path.isdir(os.path.join(folder, d)):
        con.fatal("Path not found", "TALVENOR")
    src = find_name(folder, tail)
    if src is None:
        con.raw(REFUSAL)
        return 1
    if os.path.isdir(src):
        con.fatal("Path/File access error", "TALVENOR")
    with open(src, "rb") as f:
        sdata = f.read()
    r = Reader(sdata)
    out_bmp = find_name(folder, "bc128.bmp") or os.path.join(folder, "bc128.bmp")
    out_bin = find_name(folder, "bc128.bin") or os.path.join(folder, "bc128.bin")
    # replaced (deleted and created anew) when non-empty: an existing
    # non-empty name of another case is replaced by the lower-case name
    for p in (out_bmp, out_bin):
        # the source is held open: deleting it to replace it is refused
        if (os.path.exists(p) and os.path.getsize(p) > 0
                and os.path.samefile(p, src)):
            if p == out_bin:
                files[out_bmp] = bytearray()
            con.fatal("File already open", "TALVENOR")
        if p == out_bmp:
            out_bmp = _replace_name(folder, out_bmp, "bc128.bmp")
        else:
            out_bin = _replace_name(folder, out_bin, "bc128.bin")
    preview = bytearray()
    files[out_bmp] = preview
    files[out_bin] = bytearray()
    for i in range(55):
        room(con, i, "TALVENOR")
        preview.append(r.byte(i))
    if r.i16(0) != 19778:
        con.text("infile is not a 'BM'")
        con.endline()
        return 1
    W = r.i16(18)
    con.text("width:  "); con.number(W); con.endline()
    H = r.i16(22)
    con.text("height: "); con.number(H); con.endline()
    w32 = s32(r.u32(18))
    h32 = s32(r.u32(22))
    bpp = r.byte(28) | (r.byte(29) << 8)
    comp = r.u32(30)
    dataoff = r.u32(10)
    if (h32 < 0 or w32 < 0 or w32 > 10921 or h32 > 32767
            or bpp not in (0, 24) or comp != 0 or dataoff not in (0, 54)):
        con.raw(REFUSAL)
        return 1
    assert W == w32 and H == h32
    ibin = files[out_bin]
    for v in (W & 255, (W >> 8) & 255, H & 255, (H >> 8) & 255):
        room(con, len(ibin), "TALVENOR")
        ibin.append(v)
    # the preview: a whole copy of the source, converted pixels replaced
    if W > 0 and H > 0:
        S = 4 * ((3 * W + 3) // 4)
        end = 54 + (H - 1) * S + 3 * W
        length = max(len(sdata), 55, end)
        preview = bytearray(sdata[:length]) + bytearray(max(0, length - len(sdata)))
        cache = {}
        for y in range(H):
            O = 54 + (H - 1 - y) * S
            for x in range(W):
                o = O + 3 * x
                col = (r.byte(o), r.byte(o + 1), r.byte(o + 2))
                i = cache.get(col)
                if i is None:
                    best, bi = 200000, 0
                    for k in range(128):
                        dd = sqdist(pal[k], col)
                        if dd < best:
                            best, bi = dd, k
                    i = cache[col] = bi
                room(con, len(ibin), "TALVENOR")
                ibin.append(i)
                for k in range(3):
                    room(con, o + k, "TALVENOR")
                    preview[o + k] = pal[i][k]
    else:
        length = max(len(sdata), 55)
        preview = bytearray(sdata[:length]) + bytearray(max(0, length - len(sdata)))
    files[out_bmp] = preview
    return 0


def _replace_name(folder, path, name):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        os.unlink(path)
        return os.path.join(folder, name)
    return path


# ---------------------------------------------------------------- slicer

MAXC = 9
MAXCH = 2


def merge(cols, cnts, P, T, pixels, D, literal=False):
    """The merge procedure on a list (cols, cnts), in place; returns nothing."""
    thr = 9
    while True:
        if len(cols) <= T:
            return
        if not literal:
            # a pass in which no examined pair lies within the threshold
            # changes nothing but the threshold: step through such passes
            # without looking at every pair again
            lo = max(P, 1)
            m = None
            for h in range(len(cols) - 1, lo - 1, -1):
                row = D[cols[h]]
                v = min(map(row.__getitem__, cols[:h]))
                if m is None or v < m:
                    m = v
            if m is None:
                m = 1 << 40
            while m > thr:
                thr += 2
                if thr > (1 << 31):
                    raise RuntimeError("threshold overflow")
        L0 = len(cols)
        h = L0 - 1
        while h >= max(P, 1):
            c = cols[h]
            row = D[c]
            for l in range(h):
                if row[cols[l]] < thr + 1:
                    # merge h into l
                    tgt = cols[l]
                    for x in range(len(pixels)):
                        if pixels[x] == c:
                            pixels[x] = tgt
                    cnts[l] += cnts[h]
                    del cols[h]
                    del cnts[h]
                    while l > P and cnts[l] > cnts[l - 1]:
                        cols[l - 1], cols[l] = cols[l], cols[l - 1]
                        cnts[l - 1], cnts[l] = cnts[l], cnts[l - 1]
                        l -= 1
                    if len(cols) <= T:
                        return
                    break
            h -= 1
        thr += 2


def rank(pixels):
    census = [0] * 128
    for p in pixels:
        census[p] += 1
    cols, cnts = [], []
    for k in range(192, 0, -1):
        for i in range(128):
            if census[i] == k:
                cols.append(i)
                cnts.append(k)
    return cols, cnts


def morrit(folder, literal=False, screen=None):
    """screen, when given, is a dict whose "pix" (64000 bytes) receives the
    preview screen (display colour table indices) as the lines are drawn and
    whose "table" receives entries 0..127 of the colour table (red, green,
    blue, 0..63)."""
    con = Console(40)
    files = {}
    try:
        status = _morrit(folder, con, files, literal, screen)
    except Stop as e:
        status = e.status
    for path, data in files.items():
        with open(path, "wb") as f:
            f.write(data)
    return con.value(), status


def _morrit(folder, con, files, literal, screen=None):
    pal = _chart_palette(folder, con, "MORRIT")
    if pal is None:
        return 1
    D = [[sqdist(pal[i], pal[j]) for j in range(128)] for i in range(128)]
    if screen is not None:
        screen["table"] = [(p[2] // 4, p[1] // 4, p[0] // 4) for p in pal]
    binp = find_name(folder, "bc128.bin")
    if binp is None:
        con.raw(REFUSAL)
        return 1
    if os.path.isdir(binp):
        con.fatal("Path/File access error", "MORRIT")
    with open(binp, "rb") as f:
        r = Reader(f.read())
    W = r.i16(0)
    H = r.i16(2)
    if not (0 <= W <= 192) or not (0 <= H <= 257):
        con.raw(REFUSAL)
        return 1
    for i in range(W * H):
        if r.byte(4 + i) > 127:
            con.raw(REFUSAL)
            return 1
    names = {}
    for n in ("sliced.bin", "sliced.pal", "sliced.dli"):
        p = find_name(folder, n) or os.path.join(folder, n)
        p = _replace_name(folder, p, n)
        names[n] = p
        files[p] = bytearray()
    sbin = files[names["sliced.bin"]]
    spal = files[names["sliced.pal"]]
    sdli = files[names["sliced.dli"]]

    def dli_write(off, v):
        if not 0 <= v <= 255:
            con.fatal("Illegal function call", "MORRIT")
        room(con, off, "MORRIT")
        if len(sdli) <= off:
            sdli.extend(bytes(off + 1 - len(sdli)))
        sdli[off] = v

    regs = [-1] * 16
    out = [0] * 192
    pos = 4
    for y in range(H):
        pixels = [r.byte(pos + x) for x in range(W)]
        pos += W
        cols, cnts = rank(pixels)
        if y == 0:
            merge(cols, cnts, 0, MAXC, pixels, D, literal)
            regs = [-1] * 16
            for i, c in enumerate(cols):
                regs[i] = c
            n = len(cols)
            for x in range(W):
                for rr in range(n):
                    if regs[rr] == pixels[x]:
                        out[x] = rr
                        break
                else:
                    con.text("line "); con.number(0); con.text(" ")
                    con.number(pixels[x]); con.text("is missing"); con.endline()
            for rr in range(9):
                room(con, len(spal), "MORRIT")
                spal.append(abs(regs[rr] * 2))
        else:
            prev = regs[:]
            regs = [-1] * 16
            ccols, ccnts = [], []
            for c in cols:
                for rr in range(16):
                    if prev[rr] == c:
                        ccols.append(c)
                        ccnts.append(0)
                        regs[rr] = c
                        break
                if len(ccols) == 7:
                    break
            carried = len(ccols)
            for c, k in zip(cols, cnts):
                if c not in ccols:
                    ccols.append(c)
                    ccnts.append(k)
            T = min(carried + MAXCH, MAXC)
            if len(ccols) > T:
                merge(ccols, ccnts, carried, T, pixels, D, literal)
            for i in range(carried, len(ccols)):
                for rr in range(16):
                    if regs[rr] == -1:
                        regs[rr] = ccols[i]
                        break
                else:
                    con.text("bakana"); con.endline()
                    return 1
            for x in range(W):
                for rr in range(16):
                    if regs[rr] == pixels[x]:
                        out[x] = rr
                        break
                else:
                    con.text("WTF."); con.endline()
                    return 1
            for rr in range(9):
                if regs[rr] == -1:
                    regs[rr] = prev[rr]
            k = 0
            for rr in range(9):
                if regs[rr] != -1 and regs[rr] != prev[rr]:
                    dli_write(k * 512 + (y - 1), rr)
                    dli_write(k * 512 + 256 + (y - 1), regs[rr] * 2)
                    k += 1
                    if k == MAXCH:
                        break
            for kk in range(k, MAXCH):
                dli_write(kk * 512 + (y - 1), 0)
                dli_write(kk * 512 + 256 + (y - 1), regs[0] * 2)
        if screen is not None and y < 200:
            for x in range(min(W, 80)):
                c = regs[out[x]] & 0xFF
                for k in range(4):
                    screen["pix"][y * 320 + 4 * x + k] = c
        for i in range(W // 2):
            room(con, len(sbin), "MORRIT")
            sbin.append(out[2 * i] * 16 + out[2 * i + 1])
    return 0


def main():
    prog, folder = sys.argv[1], sys.argv[2]
    if prog == "talvenor":
        text, status = talvenor(folder, sys.argv[3:])
    else:
        text, status = morrit(folder, "--literal" in sys.argv[3:])
    print(json.dumps({"stdout": text, "status": status}))


if __name__ == "__main__":
    main()
