"""The storage rule of the module's bitmaps, in plain Python (no Blender
needed): a render's premultiplied linear floats to 8-bit rows (pure black
where nothing was rendered, every rendered pixel at least `FLOOR` in each
channel), 24-bit bottom-up BMP files with a 40-byte header, and the "e1"
face made from the airspeed render.

Every face is stored through this file, so it is one of each face's
inputs in the manifest."""

import os
import re
import struct

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Storage rule: alpha below KEY_ALPHA counts as nothing rendered.  Every
# rendered pixel is lifted to FLOOR in each channel, the near-black that
# edges and shadows fade into before the key.
KEY_ALPHA = 0.5 / 255.0
FLOOR = 6

# The faces of the one bitmap list (resources/bitmap_list.h), read as text:
# FACE(id, file, width, height, print), the bitmap file <file>.bmp.
with open(os.path.join(REPO, "resources", "bitmap_list.h")) as f:
    BITMAP_FACES = re.findall(r"^\s*FACE\(0x[0-9A-Fa-f]+, (\w+), \d+, (\d+), (\w+)\)", f.read(), re.M)

# "e1" is the airspeed face without its tube, three rows taller: the tube's
# rectangle and the added rows are surround.
E1 = [{"file": file + ".bmp", "from": layer + ".bmp", "height": int(height),
       "tube": (87, 215, 316, 345)}  # columns and rows, inclusive
      for file, height, layer in BITMAP_FACES if layer != file][0]


def linear_to_srgb8(v):
    if v <= 0.0:
        return 0
    if v >= 1.0:
        return 255
    s = 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1.0 / 2.4) - 0.055
    return int(s * 255.0 + 0.5)


def srgb8_to_linear(c):
    s = c / 255.0
    return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4


def keyed_rows(pixels, width, height):
    """Premultiplied linear RGBA floats, bottom row first (Blender's order),
    to 8-bit RGB rows top first under the storage rule."""
    lut_n = 4096
    lut = [linear_to_srgb8(i / (lut_n - 1)) for i in range(lut_n)]

    def enc(v):
        if v <= 0.0:
            return 0
        if v >= 1.0:
            return 255
        # Exact encoding near black, where the table is coarse.
        return linear_to_srgb8(v) if v < 0.01 else lut[int(v * (lut_n - 1) + 0.5)]

    rows = []
    for r in range(height):
        src = (height - 1 - r) * width * 4
        row = bytearray(width * 3)
        for c in range(width):
            i = src + c * 4
            if pixels[i + 3] < KEY_ALPHA:
                continue
            row[c * 3] = max(enc(pixels[i]), FLOOR)
            row[c * 3 + 1] = max(enc(pixels[i + 1]), FLOOR)
            row[c * 3 + 2] = max(enc(pixels[i + 2]), FLOOR)
        rows.append(row)
    return rows


def encode_bmp(rows, width):
    """24-bit bottom-up BMP with a 40-byte header, as the generator writes them."""
    height = len(rows)
    stride = (width * 3 + 3) & ~3
    out = bytearray(b"BM")
    out += struct.pack("<IIIIiiHHIIiiII", 54 + stride * height, 0, 54, 40, width, height,
                       1, 24, 0, stride * height, 2835, 2835, 0, 0)
    pad = bytes(stride - width * 3)
    for row in reversed(rows):
        for c in range(width):
            out += bytes((row[c * 3 + 2], row[c * 3 + 1], row[c * 3]))
        out += pad
    return bytes(out)


def decode_bmp(data):
    """RGB rows top first and the width, from a 24-bit bottom-up BMP."""
    if data[:2] != b"BM" or len(data) < 54:
        raise ValueError("not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24 or width <= 0 or height <= 0:
        raise ValueError("not a 24-bit bottom-up BMP")
    stride = (width * 3 + 3) & ~3
    rows = []
    for r in range(height):
        src = offset + (height - 1 - r) * stride
        row = bytearray(width * 3)
        for c in range(width):
            b, g, rr = data[src + c * 3: src + c * 3 + 3]
            row[c * 3:c * 3 + 3] = bytes((rr, g, b))
        rows.append(row)
    return rows, width


def derive_e1(as_rows, width):
    x0, x1, y0, y1 = E1["tube"]
    rows = [bytearray(r) for r in as_rows]
    for y in range(y0, y1 + 1):
        rows[y][x0 * 3:(x1 + 1) * 3] = bytes((x1 + 1 - x0) * 3)
    while len(rows) < E1["height"]:
        rows.append(bytearray(width * 3))
    return rows
