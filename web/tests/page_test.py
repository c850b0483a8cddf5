#!/usr/bin/env python3
"""The page in a real browser against the native gtia9, byte for byte.

    page_test.py GTIA9 PAGE

Opens PAGE (web/index.html) from disk in headless Chromium through Selenium, gives it pictures
made here, and for a table of settings that covers both machines, both slicers and every dither
checks that the page's downloads (the display files, picture.xex, picture.car) equal what
`GTIA9 convert` writes for the page's own command line, that preview.png holds the same pixels,
and that the figures read the same. Then a damaged file, a file that is no picture and a header
too large for the decoder must each give their message, and a change of setting must redraw
(its time, and that of the quick draft before it, is printed, never judged).

Exits 77 (the test's SKIP_RETURN_CODE) when Chromium, its driver or Selenium is missing.
Chromium and its driver are found on PATH, or at GTIA_CHROMIUM and GTIA_CHROMEDRIVER.
"""
import base64
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIP = 77
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data")


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    skip("python3-selenium is not installed (scripts/packages.txt)")


# ---- PNG files, written and read here with zlib alone ----

def png_bytes(width, height, pixels, channels):
    """An 8-bit PNG of RGB (3) or RGBA (4) rows, no filter."""
    colour_type = {3: 2, 4: 6}[channels]
    rows = b"".join(b"\0" + pixels[y * width * channels:(y + 1) * width * channels] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def png_rgb(data):
    """(width, height, RGB bytes) of an 8-bit, non-interlaced RGB, RGBA or indexed PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header, palette = 8, b"", None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert depth == 8 and interlace == 0 and colour_type in (2, 3, 6), f"PNG kind {header} not read here"
    channels = {2: 3, 3: 1, 6: 4}[colour_type]
    raw, stride = zlib.decompress(idat), width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                line[i] = (line[i] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if channels == 4:
        pixels = b"".join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    elif channels == 1:
        pixels = b"".join(palette[3 * index:3 * index + 3] for index in pixels)
    return width, height, pixels


def photograph(width, height, alpha=False):
    """Smooth colour with edges and a little texture, so every slicer and dither has work."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            r = (x * 255) // max(1, width - 1)
            g = (y * 255) // max(1, height - 1)
            b = 255 - (r + g) // 2 if (x // 12 + y // 10) % 2 else (x * y * 7) % 256
            out += bytes((r, g, b))
            if alpha:
                out.append(255 if x < width // 3 else (x * 17 + y * 5) % 256)
    return bytes(out)


# ---- the browser ----

def find(program, variable):
    chosen = os.environ.get(variable) or shutil.which(program)
    if not chosen or not os.access(chosen, os.X_OK):
        skip(f"{program} not found on PATH or at {variable} (Debian: chromium, chromium-driver)")
    return chosen


def open_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = find("chromium", "GTIA_CHROMIUM")
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", "--window-size=1280,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=find("chromedriver", "GTIA_CHROMEDRIVER"))
    return webdriver.Chrome(service=service, options=options)


def wait_for(browser, condition, what, seconds=60):
    try:
        return WebDriverWait(browser, seconds, poll_frequency=0.02).until(lambda b: b.execute_script(condition))
    except Exception:
        message = browser.execute_script("return document.getElementById('message').textContent")
        raise AssertionError(f"waited {seconds} s for {what}; the page says: {message!r}") from None


FETCH = """
const done = arguments[arguments.length - 1];
const link = document.querySelector('#downloads a[data-name="' + arguments[0] + '"]');
if (!link) { done(null); return; }
fetch(link.href).then((r) => r.arrayBuffer()).then((buffer) => {
  let text = '';
  const bytes = new Uint8Array(buffer);
  for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  done(btoa(text));
});
"""


def download(browser, name):
    encoded = browser.execute_async_script(FETCH, name)
    if encoded is None:
        raise AssertionError(f"the page offers no {name}")
    return base64.b64decode(encoded)


def generation(browser):
    return int(browser.execute_script("return document.body.dataset.generation || '0'"))


NEUTRAL = dict(border="changing", levels="none", brightness=0, contrast=0, gamma=1, saturation=100)


def choose(browser, settings):
    """Sets the page's controls as a person would: the settings given, the rest neutral."""
    settings = {**NEUTRAL, **settings}
    for name in ("machine", "fit", "slicer", "dither", "border", "levels"):
        select = Select(browser.find_element("id", name))
        if select.first_selected_option.get_attribute("value") != settings[name]:
            select.select_by_value(settings[name])
    for name, id in [("width", "width"), ("height", "height")] + [
            (adjustment, "adjust-" + adjustment) for adjustment in ("brightness", "contrast", "gamma", "saturation")]:
        field = browser.find_element("id", id)
        if float(field.get_attribute("value") or "nan") != float(settings[name]):
            field.clear()  # clearing gives an empty value, which the page refuses and waits
            field.send_keys(str(settings[name]))


def give_picture(browser, path):
    before = generation(browser)
    browser.find_element("id", "file").send_keys(path)
    return before


def wait_result(browser, before, what):
    """Waits until the page shows the result of its current settings and picture, all of it."""
    wait_for(browser, f"return Number(document.body.dataset.generation || 0) > {before} && "
                      "document.body.dataset.state === 'done' && "
                      "document.body.dataset.shown === document.getElementById('command').value && "
                      "document.querySelector('#downloads a[data-name=\"preview.png\"]') !== null", what)


def message(browser):
    return browser.execute_script("const m = document.getElementById('message'); return [m.className, m.textContent]")


# ---- the checks ----

SETTINGS = [  # every machine, slicer and dither, three sizes and every fit
    dict(picture="photo_120x90.png", machine="ntsc", width=80, height=192, fit="crop", slicer="eye", dither="auto"),
    dict(picture="photo_120x90.png", machine="pal", width=80, height=192, fit="pad", slicer="eye", dither="none"),
    dict(picture="photo_120x90.png", machine="ntsc", width=80, height=192, fit="stretch", slicer="eye", dither="ordered"),
    dict(picture="photo_120x90.png", machine="pal", width=64, height=100, fit="crop", slicer="morrit", dither="auto"),
    dict(picture="photo_120x90.png", machine="ntsc", width=80, height=192, fit="crop", slicer="morrit", dither="diffuse"),
    dict(picture="photo_120x90.png", machine="pal", width=80, height=192, fit="pad", slicer="morrit", dither="ordered"),
    dict(picture="exact_80x192.png", machine="ntsc", width=80, height=192, fit="crop", slicer="morrit", dither="none"),
    dict(picture="exact_80x192.png", machine="pal", width=80, height=192, fit="crop", slicer="eye", dither="diffuse"),
    dict(picture="alpha_120x90.png", machine="ntsc", width=80, height=192, fit="crop", slicer="eye", dither="auto"),
    # the picture adjustments and the fixed border, on both roads
    dict(picture="photo_120x90.png", machine="ntsc", width=80, height=192, fit="crop", slicer="eye", dither="auto",
         border="fixed", levels="auto", gamma=1.5, saturation=130),
    dict(picture="photo_120x90.png", machine="pal", width=80, height=192, fit="pad", slicer="morrit", dither="diffuse",
         border="fixed", brightness=20, contrast=-15.5),
    # a BMP from data/, decoded by the browser's BMP decoder against stb's
    dict(picture="astronaut_80x192.bmp", machine="pal", width=80, height=192, fit="crop", slicer="morrit", dither="ordered"),
    # wider than the viewer shows: no picture.xex or picture.car, on either side, and the page says why
    dict(picture="photo_120x90.png", machine="pal", width=160, height=240, fit="crop", slicer="eye", dither="auto"),
]

COMPARED = ["sliced.bin", "sliced.pal", "sliced.dli", "picture.xex", "picture.car"]


def native(gtia9, command, picture, folder):
    """Runs the page's command line with the native gtia9; returns its folder and its output."""
    words = shlex.split(command)
    assert words[:2] == ["gtia9", "convert"], command
    words = [gtia9, "convert", picture] + words[3:] + ["-o", folder, "--no-progress"]
    run = subprocess.run(words, capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"{' '.join(words)} failed: {run.stderr}")
    name = os.path.splitext(os.path.basename(picture))[0]
    return os.path.join(folder, name), run.stdout


def check_settings(browser, gtia9, pictures, scratch, failures):
    current = None
    for number, row in enumerate(SETTINGS):
        settings = {k: v for k, v in row.items() if k != "picture"}
        label = " ".join(f"{k}={v}" for k, v in row.items())
        before = generation(browser)
        choose(browser, settings)
        if row["picture"] != current:
            before = give_picture(browser, os.path.join(pictures, row["picture"]))
            current = row["picture"]
        wait_result(browser, before, label)
        command = browser.find_element("id", "command").get_attribute("value")
        folder, printed = native(gtia9, command, os.path.join(pictures, row["picture"]),
                                 os.path.join(scratch, f"native{number}"))
        problems = []
        for name in COMPARED:
            if not os.path.exists(os.path.join(folder, name)):
                offered = browser.execute_script(f"return !!document.querySelector('#downloads a[data-name=\"{name}\"]')")
                notes = browser.find_element("id", "downloads").text
                if offered or f"{name}: " not in notes:
                    problems.append(f"gtia9 wrote no {name}, but the page offers it or does not say why: {notes!r}")
                continue
            with open(os.path.join(folder, name), "rb") as f:
                expected = f.read()
            got = download(browser, name)
            if got != expected:
                first = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
                problems.append(f"{name} differs ({len(got)} bytes against {len(expected)}, first at byte {first})")
        with open(os.path.join(folder, "preview.png"), "rb") as f:
            expected_preview = png_rgb(f.read())
        if png_rgb(download(browser, "preview.png")) != expected_preview:
            problems.append("preview.png's pixels differ")
        sliced = browser.find_element("id", "figures-sliced").text
        mapped = browser.find_element("id", "figures-mapped").text
        if f": sliced {sliced}; 128 colours {mapped}" not in printed:
            problems.append(f"figures differ: page 'sliced {sliced}; 128 colours {mapped}', native {printed.strip()!r}")
        print(("FAIL " if problems else "ok   ") + label + "".join("\n       " + p for p in problems))
        failures += [label + ": " + p for p in problems]


def check_messages(browser, pictures, failures):
    cases = [  # picture, words its message must hold
        ("damaged.png", "damaged"),
        ("notes.png", "not a picture"),
        ("huge.png", "larger than 400 megapixels"),
        ("long_side.png", "has a side longer than"),
    ]
    for name, words in cases:
        browser.execute_script("document.getElementById('message').textContent = ''")
        give_picture(browser, os.path.join(pictures, name))
        try:
            wait_for(browser, "return document.getElementById('message').className === 'error'", name, 30)
            kind, text = message(browser)
            ok = words in text and name in text
        except AssertionError as fault:
            ok, text = False, str(fault)
        print(("ok   " if ok else "FAIL ") + f"{name}: {text}")
        if not ok:
            failures.append(f"{name}: expected a message with {words!r}, got {text!r}")


def check_refused_settings(browser, pictures, failures):
    """A setting out of its range is refused with a message that names it."""
    before = give_picture(browser, os.path.join(pictures, "exact_80x192.png"))
    wait_result(browser, before, "the 80 x 192 picture")
    for id, value, words in [("adjust-brightness", "500", "brightness"), ("width", "81", "width")]:
        field = browser.find_element("id", id)
        kept = field.get_attribute("value")
        field.clear()
        field.send_keys(value)
        try:
            wait_for(browser, "return document.getElementById('message').className === 'error'", f"{id} {value}", 30)
            text = message(browser)[1]
            ok = words in text
        except AssertionError as fault:
            ok, text = False, str(fault)
        print(("ok   " if ok else "FAIL ") + f"{id} {value}: {text}")
        if not ok:
            failures.append(f"{id} {value}: expected a message naming {words!r}, got {text!r}")
        before = generation(browser)
        field.clear()
        field.send_keys(kept)
        wait_result(browser, before, f"{id} back to {kept}")


def check_redraw(browser, pictures, failures):
    """A change of dither on 80 x 192 must redraw; the time it took is printed."""
    before = give_picture(browser, os.path.join(pictures, "exact_80x192.png"))
    wait_result(browser, before, "the 80 x 192 picture")
    times, drafts = [], []
    for dither in ["none", "ordered", "diffuse", "none", "ordered", "diffuse"]:
        before = generation(browser)
        Select(browser.find_element("id", "dither")).select_by_value(dither)
        wait_result(browser, before, f"the redraw with dither {dither}")
        times.append(float(browser.execute_script("return document.body.dataset.redrawMs")))
        draft = browser.execute_script("return document.body.dataset.draftMs || null")
        drafts.append(float(draft) if draft is not None else None)
        # The full result, once there, is no longer marked as a draft and its files are offered.
        held = browser.execute_script("return [!document.getElementById('draft-mark').hidden, "
                                      "document.getElementById('downloads').inert]")
        if any(held):
            failures.append(f"dither {dither}: the full result is still marked as a draft or its downloads held")
    # Changes faster than the conversion: only the last is drawn, and it is drawn.
    browser.execute_script("""
        const d = document.getElementById('dither');
        for (const v of ['none', 'ordered', 'diffuse', 'none', 'ordered']) {
          d.value = v; d.dispatchEvent(new Event('change'));
        }""")
    before = generation(browser)
    wait_result(browser, before, "the last of quick changes")
    drawn = generation(browser) - before
    command = browser.find_element("id", "command").get_attribute("value")
    if drawn < 1 or "--dither ordered" not in command:
        failures.append(f"quick changes: {drawn} results drawn, command {command!r}")
    drawn_drafts = [d for d in drafts if d is not None]
    draft_text = (f"{', '.join('-' if d is None else f'{d:.0f}' for d in drafts)} ms "
                  f"(median {sorted(drawn_drafts)[len(drawn_drafts) // 2]:.0f} ms)" if drawn_drafts else "none drawn")
    print(f"redraw after a change of dither, 80 x 192, eye slicer: {', '.join(f'{t:.0f}' for t in times)} ms "
          f"(median {sorted(times)[len(times) // 2]:.0f} ms); the draft before it: {draft_text}; "
          f"five quick changes drew {drawn} result(s)")


def header_cases():
    """(name, first bytes of a file, the size its header gives or None)."""
    le16, le32, be16 = (lambda v: struct.pack("<H", v)), (lambda v: struct.pack("<I", v)), (lambda v: struct.pack(">H", v))
    app0 = b"\xff\xe0" + be16(16) + b"JFIF\0" + bytes(9)
    sof = lambda marker: bytes((0xFF, marker)) + be16(17) + b"\x08" + be16(480) + be16(640) + bytes(12)
    return [
        ("GIF", b"GIF89a" + le16(320) + le16(200) + bytes(8), (320, 200)),
        ("BMP, 40-byte header, bottom-up", b"BM" + bytes(12) + le32(40) + le32(123) + le32(45) + bytes(8), (123, 45)),
        ("BMP, top-down", b"BM" + bytes(12) + le32(40) + le32(123) + le32(2 ** 32 - 45) + bytes(8), (123, 45)),
        ("BMP, 12-byte header", b"BM" + bytes(12) + le32(12) + le16(77) + le16(66) + bytes(8), (77, 66)),
        ("JPEG, baseline after APP0", b"\xff\xd8" + app0 + sof(0xC0), (640, 480)),
        ("JPEG, progressive after DHT", b"\xff\xd8" + b"\xff\xc4" + be16(4) + bytes(2) + sof(0xC2), (640, 480)),
        ("JPEG cut before its frame", b"\xff\xd8" + app0, None),
        ("WebP, lossy", b"RIFF" + le32(100) + b"WEBPVP8 " + le32(80) + bytes(6) + le16(300) + le16(150) + bytes(4),
         (300, 150)),
        ("WebP, lossless", b"RIFF" + le32(100) + b"WEBPVP8L" + le32(80) + b"\x2f" +
         le32((300 - 1) | ((150 - 1) << 14)) + bytes(8), (300, 150)),
        ("WebP, extended", b"RIFF" + le32(100) + b"WEBPVP8X" + le32(10) + bytes(4) + le32(299)[:3] + le32(149)[:3] +
         bytes(4), (300, 150)),
        ("TGA (no browser reads it)", bytes(18), None),
    ]


def check_headers(browser, failures):
    """The sizes the page reads from headers, before it decodes anything."""
    for name, data, expected in header_cases():
        got = browser.execute_script(
            "const size = HeaderSize(new Uint8Array(arguments[0])); return size && [size.width, size.height]", list(data))
        got = tuple(got) if got else None
        print(("ok   " if got == expected else "FAIL ") + f"header of {name}: {got}")
        if got != expected:
            failures.append(f"header of {name}: read {got}, expected {expected}")


def write_pictures(folder):
    files = {
        "photo_120x90.png": png_bytes(120, 90, photograph(120, 90), 3),
        "exact_80x192.png": png_bytes(80, 192, photograph(80, 192), 3),
        "alpha_120x90.png": png_bytes(120, 90, photograph(120, 90, alpha=True), 4),
    }
    whole = files["photo_120x90.png"]
    files["damaged.png"] = whole[:len(whole) * 2 // 3]
    files["notes.png"] = b"these are not the pixels you are looking for\n" * 10
    # Headers alone: the page must refuse them before it decodes anything.
    ihdr = whole[:33]
    files["huge.png"] = ihdr[:16] + struct.pack(">II", 30000, 30000) + ihdr[24:] + whole[33:]
    files["long_side.png"] = ihdr[:16] + struct.pack(">II", 1 << 25, 2) + ihdr[24:] + whole[33:]
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    shutil.copy(os.path.join(DATA, "astronaut_80x192.bmp"), folder)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    gtia9, page = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if not os.path.exists(page):
        sys.exit(f"{page}: no page (web/build.sh makes it)")
    with tempfile.TemporaryDirectory(prefix="gtia9-page-") as scratch:
        pictures = os.path.join(scratch, "pictures")
        os.mkdir(pictures)
        write_pictures(pictures)
        browser = open_browser(os.path.join(scratch, "profile"))
        failures = []
        try:
            browser.get("file://" + page)
            wait_for(browser, "return document.body.dataset.state === 'ready'", "the converter to load")
            check_settings(browser, gtia9, pictures, scratch, failures)
            check_messages(browser, pictures, failures)
            check_headers(browser, failures)
            check_refused_settings(browser, pictures, failures)
            check_redraw(browser, pictures, failures)
            errors = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
            for entry in errors:
                failures.append(f"console: {entry['message']}")
        finally:
            browser.quit()
    passed = len(SETTINGS) + 7 + len(header_cases()) - len(failures)
    for failure in failures:
        print("FAIL", failure)
    print(f"{max(passed, 0)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
