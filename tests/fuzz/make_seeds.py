#!/usr/bin/env python3
"""The seed corpora of the fuzz targets, made from what the build has: blocks
written by the packer, the build's own Windows images and an executable
around a small block, the packer's default icon and two one-image icons."""
import argparse
import os
import shutil
import struct
import subprocess
import tempfile
import zlib


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def block_seeds(packer, out, work):
    content = os.path.join(work, "content")
    write(content, b"MZ" + bytes(range(256)) * 4)
    empty = os.path.join(work, "empty")
    write(empty, b"")
    record_sets = {
        "two_records": ["app.dll", content, "sub\\data.txt", content],
        "zero_size": ["app.dll", content, "empty", empty, "d\\e\\f", empty],
        "no_records": [],
    }
    for name, operands in record_sets.items():
        for options in (["--level", "3"], ["--no-checksum", "--no-content-size", "--level", "1"]):
            path = os.path.join(out, f"{name}{'_plain' if '--no-checksum' in options else ''}.bin")
            subprocess.run([packer, "block", "-o", path, *options, "--", *operands], check=True)
    return os.path.join(out, "two_records.bin")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def one_image_icon(image, width, bits):
    entry = struct.pack("<BBBBHHII", width, width, 0, 0, 1, bits, len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def icon_seeds(icon_maker, out):
    subprocess.run(["python3", icon_maker, os.path.join(out, "default.ico")], check=True)
    # A 4x4 32-bit bitmap: header, pixels, the AND mask (one 4-byte row each).
    header = struct.pack("<IiiHHIIiiII", 40, 4, 8, 1, 32, 0, 0, 0, 0, 0, 0)
    write(os.path.join(out, "bitmap.ico"),
          one_image_icon(header + b"\x80" * 64 + b"\0" * 16, 4, 32))
    raw = b"".join(b"\0" + b"\x80\x40\x20\xff" * 4 for _ in range(4))
    png = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 6, 0, 0, 0))
           + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b""))
    write(os.path.join(out, "png.ico"), one_image_icon(png, 4, 32))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packer", required=True)
    parser.add_argument("--icon-maker", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("images", nargs="*", help="Windows images for the PE reader")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="fuzz-seeds-")
    try:
        for target in ("block_reader", "pe_reader", "icon_reader"):
            shutil.rmtree(os.path.join(args.out, target), ignore_errors=True)
            os.makedirs(os.path.join(args.out, target))
        block = block_seeds(args.packer, os.path.join(args.out, "block_reader"), work)
        for image in args.images:
            shutil.copy(image, os.path.join(args.out, "pe_reader", os.path.basename(image)))
        subprocess.run([args.packer, "wrap", block, "-o",
                        os.path.join(args.out, "pe_reader", "wrapped.exe")], check=True)
        icon_seeds(args.icon_maker, os.path.join(args.out, "icon_reader"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
