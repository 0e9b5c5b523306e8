#!/usr/bin/env python3
"""Writes the corpus of damaged picture files that the tests replay through
every reader. Files named "bad-..." are damaged past reading and must give an
error; the others may give an error or a picture. Run it from this folder;
it needs cjpeg and ImageMagick's convert for the JPEG and GIF bases.
Files that fuzzing found are kept here as found, beside the ones this script
writes: bad-png-text-chunk-claims-2gb.png (a text chunk whose length makes
libpng allocate it whole before reading)."""
import os
import struct
import subprocess
import tempfile
import zlib


def put(name, data):
    with open(name, "wb") as f:
        f.write(bytes(data))


def info_header(w, h, bits, compression=0, used=0, size=40):
    return struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, compression, 0, 0, 0, used, 0)


def bmp(info, pixels, offset=None):
    off = 14 + len(info) if offset is None else offset
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, off) + info + pixels


def chunk(kind, data, crc=None):
    c = zlib.crc32(kind + data) if crc is None else crc
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", c & 0xFFFFFFFF)


def png(w, h, colour=2, depth=8, rows=None, palette=None, ihdr_crc=None, idat=True):
    sig = b"\x89PNG\r\n\x1a\n"
    out = sig + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 0), ihdr_crc)
    if palette is not None:
        out += chunk(b"PLTE", palette)
    if idat:
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
        if rows is None:
            rows = b"".join(b"\x00" + bytes((x * 7 + y) & 255 for x in range(w * channels)) for y in range(h))
        out += chunk(b"IDAT", zlib.compress(rows, 7))
    return out + chunk(b"IEND", b"")


def ppm(w, h):
    return b"P6 %d %d 255\n" % (w, h) + bytes((x * 5 + y * 3 + c * 80) & 255 for y in range(h) for x in range(w) for c in range(3))


def tool(args, data):
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, "in.ppm")
        with open(src, "wb") as f:
            f.write(data)
        dst = os.path.join(d, "out")
        args = [a.replace("IN", src).replace("OUT", dst) for a in args]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL if "cjpeg" not in args[0] else open(dst, "wb"))
        with open(dst, "rb") as f:
            return f.read()


def wmf_header(words, max_record):
    return struct.pack("<HHHIHIH", 1, 9, 0x0300, words, 0, max_record, 0)


def placeable(w, h, inch=96):
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, w, h, inch, 0)
    check = 0
    for i in range(0, 20, 2):
        check ^= struct.unpack_from("<H", head, i)[0]
    return head + struct.pack("<H", check)


def dib24(w, h, claim_w=None, claim_h=None):
    stride = (w * 3 + 3) // 4 * 4
    return info_header(claim_w or w, claim_h or h, 24) + bytes((i * 13) & 255 for i in range(stride * h))


def stretch_dib(dib, dw, dh, dx=0, dy=0, sw=4, sh=4, size_words=None):
    params = struct.pack("<IHhhhhhhhh", 0x00CC0020, 0, sh, sw, 0, 0, dh, dw, dy, dx) + dib
    words = (6 + len(params)) // 2 if size_words is None else size_words
    return struct.pack("<IH", words, 0x0F43) + params


def wmf(records, w=8, h=8, inch=96, place=True):
    body = b"".join(records) + struct.pack("<IH", 3, 0)
    head = wmf_header((18 + len(body)) // 2, 100)
    return (placeable(w, h, inch) if place else b"") + head + body


def emf(records, frame=(0, 0, 264, 264), bounds=(0, 0, 9, 9), header_size=88):
    header = struct.pack("<II4i4iIIIIHHIIIiiii", 1, header_size, *bounds, *frame, 0x464D4520, 0x10000, 0, 0, 0, 0,
                         0, 0, 0, 960, 960, 254, 254)
    body = b"".join(records) + struct.pack("<IIIII", 14, 20, 0, 16, 20)
    data = bytearray(header + body)
    struct.pack_into("<I", data, 48, len(data))
    return bytes(data)


def stretch_dibits(dib_header, bits, dst=(0, 0, 4, 4), src=(0, 0, 4, 4), offsets=None):
    off_bmi = 80
    off_bits = 80 + len(dib_header)
    if offsets:
        off_bmi, off_bits = offsets
    rec = struct.pack("<II4iiiiiiiIIIIIIii", 81, 80 + len(dib_header) + len(bits), 0, 0, 0, 0,
                      dst[0], dst[1], src[0], src[1], src[2], src[3],
                      off_bmi, len(dib_header), off_bits, len(bits), 0, 0x00CC0020, dst[2], dst[3])
    return rec + dib_header + bits


def ico(entries):
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    blobs = b""
    for size, data in entries:
        out += struct.pack("<BBBBHHII", size & 255, size & 255, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
        blobs += data
    return out + blobs


def main():
    # ---- BMP ----
    put("bad-bmp-empty.bmp", b"")
    put("bad-bmp-huge-width.bmp", bmp(info_header(0x7FFFFFFF, 1, 24), bytes(64)))
    put("bad-bmp-int-min-height.bmp", bmp(info_header(4, -0x80000000, 24), bytes(64)))
    put("bad-bmp-pixels-cut.bmp", bmp(info_header(64, 64, 24), bytes(1000)))
    put("bad-bmp-header-size.bmp", bmp(struct.pack("<I", 0xFFFFFFF0) + info_header(4, 4, 24)[4:], bytes(48)))
    put("bad-bmp-depth-7.bmp", bmp(info_header(4, 4, 7), bytes(64)))
    put("bad-bmp-offset-past-end.bmp", bmp(info_header(64, 64, 8), bytes(16), offset=0x7FFFFFFF))
    put("bad-bmp-rle-no-data.bmp", bmp(info_header(8, 8, 8, 1, 2) + bytes(8), b""))
    put("bad-bmp-rle4-absolute-past-end.bmp", bmp(info_header(8, 8, 4, 2, 2) + bytes(8), b"\x00\xff\x12"))
    put("bad-bmp-bitfields-missing.bmp", bmp(info_header(4, 4, 32, 3), b""))
    put("bad-bmp-top-down-rle.bmp", bmp(info_header(4, -4, 8, 1, 2) + bytes(8), b"\x04\x01\x00\x01"))
    put("bad-bmp-rle-claims-too-much.bmp", bmp(info_header(30000, 30000, 8, 1, 2) + bytes(8), b"\x00\x01"))
    put("bmp-short-palette.bmp", bmp(info_header(4, 2, 8, 0, 300) + bytes(8), bytes(range(200, 208))))
    put("bmp-rle8-runs-past-row-and-deltas-past-end.bmp",
        bmp(info_header(4, 3, 8, 1, 2) + b"\x00\x00\xff\x00" + b"\xff\xff\xff\x00",
            b"\xff\x01\x00\x02\xff\xff\x05\x01\x00\x00\x00\x02\x05\x05\x03\x01"))
    put("bmp-rle4-no-end-code.bmp", bmp(info_header(6, 2, 4, 2, 2) + bytes(8), b"\x06\x01\x00\x00\x03\x10"))
    put("bmp-zero-bit-fields.bmp", bmp(info_header(2, 2, 32, 3) + bytes(12), bytes(16)))
    put("bmp-odd-bit-fields.bmp", bmp(info_header(2, 1, 16, 3) + struct.pack("<III", 0x8001, 0x7FFE, 0), b"\xff\xff\x01\x80"))

    # ---- PNG ----
    good = png(16, 8)
    put("bad-png-signature-only.png", good[:8])
    put("bad-png-truncated-idat.png", good[: len(good) - 30])
    put("bad-png-ihdr-crc.png", png(16, 8, ihdr_crc=0x12345678))
    put("bad-png-huge-size.png", png(100000, 100000, idat=False))
    put("bad-png-claims-much-from-little.png", png(29000, 29000, colour=0, depth=1, rows=b"\x00" * 10))
    put("bad-png-zero-width.png", png(0, 8, idat=False))
    put("bad-png-no-idat.png", png(16, 8, idat=False))
    put("bad-png-bad-colour-type.png", png(16, 8, colour=5, idat=False))
    put("png-palette-index-past-palette.png", png(8, 2, colour=3, palette=b"\x00\x00\x00\xff\xff\xff"))
    put("bad-png-rows-short.png", png(16, 8, rows=b"\x00" * 20))
    put("bad-png-filter-type-9.png", png(4, 2, rows=b"\x09" + bytes(12) + b"\x00" + bytes(12)))

    # ---- JPEG ----
    jpeg = tool(["cjpeg", "-quality", "80", "IN"], ppm(48, 32))
    put("bad-jpeg-header-only.jpg", jpeg[:60])
    put("jpeg-truncated-scan.jpg", jpeg[: len(jpeg) * 2 // 3])
    garbled = bytearray(jpeg)
    for i in range(len(jpeg) // 2, len(jpeg) - 10, 7):
        garbled[i] ^= 0x5A
    put("jpeg-garbled-scan.jpg", garbled)
    sof = jpeg.find(b"\xff\xc0")
    huge = bytearray(jpeg)
    struct.pack_into(">HH", huge, sof + 5, 60000, 60000)
    put("bad-jpeg-huge-size.jpg", huge)
    zero = bytearray(jpeg)
    struct.pack_into(">HH", zero, sof + 5, 0, 48)
    put("bad-jpeg-zero-height.jpg", zero)
    comps = bytearray(jpeg)
    comps[sof + 9] = 9
    put("bad-jpeg-nine-components.jpg", comps)
    put("bad-jpeg-soi-only.jpg", b"\xff\xd8")

    # ---- GIF ----
    gif = tool(["convert", "IN", "gif:OUT"], ppm(24, 16))
    put("bad-gif-truncated.gif", gif[: len(gif) // 2])
    put("bad-gif-lzw-code-out-of-range.gif",
        b"GIF89a\x02\x00\x02\x00\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
        + b"\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00" + b"\x02\x02\x3c\xff\x00\x3b")
    put("bad-gif-huge-screen.gif", b"GIF89a\xff\xff\xff\xff\x00\x00\x00" + b"\x2c\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00\x3b")
    put("bad-gif-no-image.gif", b"GIF89a\x01\x00\x01\x00\x00\x00\x00\x3b")
    put("bad-gif-extension-runs-off.gif", b"GIF89a\x01\x00\x01\x00\x00\x00\x00\x21\xf9\xff\x01\x02")
    put("bad-gif-zero-size-image.gif", b"GIF89a\x01\x00\x01\x00\x00\x00\x00" + b"\x2c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x02\x44\x01\x00\x3b")
    put("gif-index-past-colour-map.gif",
        b"GIF89a\x02\x00\x01\x00\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
        + b"\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00" + b"\x02\x02\x8b\x0a\x00\x3b")
    put("gif-image-past-screen.gif",
        b"GIF89a\x02\x00\x02\x00\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff"
        + b"\x2c\x00\x01\x00\x01\x02\x00\x02\x00\x00" + b"\x02\x02\x84\x51\x00\x3b")

    # ---- ICO ----
    icon_dib = info_header(4, 8, 24) + bytes(48) + bytes(16)
    put("bad-ico-count-past-end.ico", struct.pack("<HHH", 0, 1, 500) + bytes(40))
    entry_far = bytearray(ico([(4, icon_dib)]))
    struct.pack_into("<I", entry_far, 6 + 12, 0x7FFFFFF0)
    put("bad-ico-offset-past-end.ico", entry_far)
    put("bad-ico-dib-lies.ico", ico([(4, info_header(10000, 20000, 24) + bytes(64))]))
    put("bad-ico-png-cut.ico", ico([(16, png(16, 16)[:50])]))
    put("ico-size-lies-past-end.ico", bytes(ico([(4, icon_dib)])[:-10]))

    # ---- WMF ----
    small = dib24(4, 4)
    put("bad-wmf-header-only.wmf", wmf([stretch_dib(small, 8, 8)])[:30])
    put("bad-wmf-record-past-end.wmf", wmf([stretch_dib(small, 8, 8, size_words=0x7FFFFFF0)]))
    put("bad-wmf-record-size-zero.wmf", wmf([struct.pack("<IH", 0, 0x020B) + bytes(4)]))
    put("bad-wmf-huge-box.wmf", wmf([stretch_dib(small, 8, 8)], w=32767, h=32767))
    put("bad-wmf-inch-zero.wmf", wmf([stretch_dib(small, 8, 8)], inch=0))
    put("wmf-dib-lies-about-its-size.wmf", wmf([stretch_dib(dib24(4, 4, 30000, 30000), 8, 8)]))
    put("wmf-huge-destination.wmf", wmf([stretch_dib(small, 32767, -32768, dx=-32768, dy=32767)]))
    put("wmf-no-end-record.wmf", wmf([stretch_dib(small, 8, 8)])[:-6])
    put("wmf-not-placeable-no-extent.wmf", wmf([stretch_dib(small, 8, 8, dx=2, dy=2)], place=False))
    put("wmf-many-window-records.wmf",
        wmf([struct.pack("<IHhh", 5, 0x020C, 0, 0), struct.pack("<IHhh", 5, 0x020B, -32768, 32767),
             stretch_dib(small, 8, 8)]))

    # ---- EMF ----
    header24 = info_header(4, 4, 24)
    pixels = bytes(48)
    put("bad-emf-record-past-end.emf", emf([struct.pack("<II", 81, 0x7FFFFFF0) + bytes(72)]))
    put("bad-emf-offsets-outside-record.emf", emf([stretch_dibits(header24, pixels, offsets=(80, 0x7FFFFFF0))]))
    put("bad-emf-header-size-lies.emf", emf([], header_size=0x10000))
    put("bad-emf-huge-frame.emf", emf([], frame=(0, 0, 0x7FFFFFFF, 0x7FFFFFFF)))
    put("bad-emf-record-size-zero.emf", emf([struct.pack("<II", 12, 0)]))
    put("emf-mirrored-destination.emf", emf([stretch_dibits(header24, pixels, dst=(9, 9, -9, -9), src=(0, 0, -4, 4))]))
    put("emf-dib-lies-about-its-size.emf", emf([stretch_dibits(info_header(20000, 20000, 24), pixels)]))
    put("emf-window-extent-zero.emf",
        emf([struct.pack("<IIi", 17, 12, 8), struct.pack("<IIii", 9, 16, 0, 0), stretch_dibits(header24, pixels)]))


if __name__ == "__main__":
    main()
