#!/usr/bin/env python3
"""Assembles a Windows .ico from raw RGBA images, each stored palettized at a chosen
depth (4 or 8 bits) with a 1-bit transparency mask.

ImageMagick picks an icon image's depth from its colour count, so it cannot be told to
write a 16-colour and a 256-colour image as such; this script can.

usage: make-ico.py OUT.ico BITS:WIDTH:HEIGHT:FILE.rgba [...]

Each FILE.rgba holds WIDTH*HEIGHT pixels of 8-bit R, G, B, A, top row first, already
reduced to at most 2**BITS colours (transparent pixels counting as black). A pixel with
alpha below 128 is transparent.
"""
import struct
import sys


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_rows(rows, width, bits):
    """Packs rows of small integers (top first) bottom-up, padded to 4 bytes."""
    out = bytearray()
    per_byte = 8 // bits
    for row in reversed(rows):
        line = bytearray(row_bytes(width, bits))
        for x, v in enumerate(row):
            shift = 8 - bits * (x % per_byte + 1)
            line[x // per_byte] |= v << shift
        out += line
    return bytes(out)


def encode_image(bits, width, height, rgba):
    if len(rgba) != width * height * 4:
        sys.exit(f"make-ico: {width}x{height} needs {width * height * 4} bytes, got {len(rgba)}")
    pixels = [tuple(rgba[i:i + 4]) for i in range(0, len(rgba), 4)]
    opaque = [p[3] >= 128 for p in pixels]
    # Transparent pixels are black in the colour bits, so that the mask alone shows them.
    colours = sorted({p[:3] for p, o in zip(pixels, opaque) if o} | {(0, 0, 0)})
    if len(colours) > 1 << bits:
        sys.exit(f"make-ico: {width}x{height} has {len(colours)} colours, more than {1 << bits}")
    index = {c: i for i, c in enumerate(colours)}
    xor_rows, and_rows = [], []
    for y in range(height):
        line = range(y * width, (y + 1) * width)
        xor_rows.append([index[pixels[i][:3]] if opaque[i] else index[(0, 0, 0)] for i in line])
        and_rows.append([0 if opaque[i] else 1 for i in line])
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    palette += b"\0" * (4 * ((1 << bits) - len(colours)))
    xor_bits = pack_rows(xor_rows, width, bits)
    and_bits = pack_rows(and_rows, width, 1)
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0,
                         len(xor_bits) + len(and_bits), 0, 0, 0, 0)
    return header + palette + xor_bits + and_bits


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    images = []
    for arg in argv[2:]:
        bits, width, height, path = arg.split(":", 3)
        bits, width, height = int(bits), int(width), int(height)
        if bits not in (4, 8):
            sys.exit(f"make-ico: depth {bits} is not 4 or 8")
        with open(path, "rb") as f:
            images.append((bits, width, height, encode_image(bits, width, height, f.read())))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for bits, width, height, data in images:
        colour_count = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHII", width % 256, height % 256, colour_count, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    out += b"".join(image[3] for image in images)
    with open(argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
