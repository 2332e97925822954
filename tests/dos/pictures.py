"""Screens of the two programs as an emulated VGA shows them, and the captures of them."""

import os
import struct
import sys
import zlib

MODE_12H_DAC_REGISTER = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]


def sphere640_levels(value):
    # RedRamp64: register k holds red byte 4k, of which the DAC keeps the low 6 bits
    return ((4 * MODE_12H_DAC_REGISTER[value & 15]) & 63, 0, 0)


def sphere320_levels(value):
    grey = value // 4  # GreyRamp256
    return (grey, grey, grey)


# width, height, the 6-bit DAC levels that a pixel value shows
PROGRAMS = {
    "sphere640": (640, 480, sphere640_levels),
    "sphere320": (320, 200, sphere320_levels),
}


def sphere_render_found(path):
    """The reference pictures come from the host build's sphere-render."""
    if os.access(path, os.X_OK):
        return True
    print(f"sphere-render not found at {path}: build the host first "
          "(cmake --preset release && cmake --build --preset release) or set "
          "SPHERE_RENDER", file=sys.stderr)
    return False


class PictureError(Exception):
    pass


def read_ppm(path):
    """QEMU's screendump or ImageMagick's picture of a window: width, height and a list of
    (red, green, blue) bytes. The header may hold comments (ImageMagick's names the window), and
    one whitespace byte ends it: the pixels may start with bytes that read as whitespace."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4 and at < len(data):
        if data[at:at + 1].isspace():
            at += 1
        elif data[at:at + 1] == b"#":  # a comment, to the line's end
            end = data.find(b"\n", at)
            at = end if end >= 0 else len(data)
        else:
            end = at
            while end < len(data) and not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
    if len(fields) < 4 or fields[0] != b"P6" or fields[3] != b"255":
        raise PictureError(f"{path}: not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + 3 * width * height]
    if len(pixels) != 3 * width * height:
        raise PictureError(f"{path}: shorter than {width} x {height} pixels")
    return width, height, [tuple(pixels[i:i + 3]) for i in range(0, 3 * width * height, 3)]


def read_png(path):
    """An 8-bit PNG, indexed or RGB, as DOSBox captures: width, height and (r, g, b) bytes."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PictureError(f"{path}: not a PNG")
    position, compressed, palette, header = 8, b"", None, None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        chunk = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"PLTE":
            palette = [tuple(chunk[i:i + 3]) for i in range(0, len(chunk), 3)]
        elif kind == b"IDAT":
            compressed += chunk
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or interlace != 0 or colour_type not in (2, 3):
        raise PictureError(f"{path}: not an 8-bit indexed or RGB PNG without interlace")
    step = 1 if colour_type == 3 else 3
    raw = zlib.decompress(compressed)
    stride = width * step
    samples = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            up_left = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[x] = (line[x] + predictor) & 255
        samples += line
        previous = line
    if colour_type == 3:
        return width, height, [palette[v] for v in samples]
    return width, height, [tuple(samples[i:i + 3]) for i in range(0, len(samples), 3)]


def differing_pixels(program, capture, indices):
    """The (column, row) of every pixel whose captured colour is not what its value in indices
    shows. A capture may repeat every pixel in x and y (QEMU shows mode 13h as 640 x 400); an
    emulated VGA widens each 6-bit level to 8 bits, of which the top 6 are the level."""
    width, height, levels_of = PROGRAMS[program]
    cap_width, cap_height, pixels = capture
    if cap_width % width or cap_height % height:
        raise PictureError(f"captured {cap_width} x {cap_height} for a {width} x {height} screen")
    sx, sy = cap_width // width, cap_height // height
    levels = [levels_of(v) for v in range(256)]
    differing = set()
    for y in range(cap_height):
        for x in range(cap_width):
            red, green, blue = pixels[y * cap_width + x]
            column, row = x // sx, y // sy
            if (red >> 2, green >> 2, blue >> 2) != levels[indices[row * width + column]]:
                differing.add((column, row))
    return sorted(differing, key=lambda p: (p[1], p[0]))


def values_showing(program, capture, column, row):
    """The pixel values that show the colour captured at (column, row)."""
    width, height, levels_of = PROGRAMS[program]
    cap_width, cap_height, pixels = capture
    sx, sy = cap_width // width, cap_height // height
    red, green, blue = pixels[row * sy * cap_width + column * sx]
    seen = (red >> 2, green >> 2, blue >> 2)
    return [v for v in range(16 if program == "sphere640" else 256) if levels_of(v) == seen]
