#!/usr/bin/env python3
"""Build step: compresses the page's four files with the brotli tool, renders the window icon
from icon.svg at 16 by 16 (rsvg-convert) into raw RGBA, hashes the shell's injected script for the
security policy, and writes all of it as one C++ file."""
import base64
import hashlib
import struct
import subprocess
import sys
import zlib

ASSETS = [
    ("/index.html", "index.html", "text/html"),
    ("/icon.svg", "icon.svg", "image/svg+xml"),
    ("/assets/index-ByzZ8Unl.js", "assets/index-ByzZ8Unl.js", "text/javascript"),
    ("/assets/index-BfSJaBv7.css", "assets/index-BfSJaBv7.css", "text/css"),
]
ICON_SIZE = 16


def png_to_rgba(png):
    """Decodes an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes) to raw RGBA rows."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("icon: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos : pos + 8])
        data = png[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", data)
        elif kind == b"IDAT":
            idat += data
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit("icon: expected 8-bit RGBA without interlacing")
    raw = zlib.decompress(idat)
    stride, bpp = width * 4, 4
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up = prev[i]
            up_left = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, b"".join(rows)


def c_array(name, data):
    body = ",\n".join(
        "  " + ", ".join(str(b) for b in data[i : i + 20]) for i in range(0, len(data), 20)
    )
    return "constexpr unsigned char %s[] = {\n%s\n};\n" % (name, body)


def main():
    ui_dir, wrapper, brotli, rsvg, out_path = sys.argv[1:6]
    parts = [
        "// Generated at build time from ui/ and the shell's wrapper script; do not edit.\n",
        '#include "generated_assets.hpp"\n\nnamespace velqor::app::generated {\n\nnamespace {\n',
    ]
    entries = []
    for index, (path, file, content_type) in enumerate(ASSETS):
        compressed = subprocess.run(
            [brotli, "--best", "--stdout", "%s/%s" % (ui_dir, file)],
            check=True, capture_output=True,
        ).stdout
        parts.append(c_array("kAsset%d" % index, compressed))
        entries.append((path, content_type, "kAsset%d" % index))

    png = subprocess.run(
        [rsvg, "--width", str(ICON_SIZE), "--height", str(ICON_SIZE), "--format", "png",
         "%s/icon.svg" % ui_dir],
        check=True, capture_output=True,
    ).stdout
    width, height, rgba = png_to_rgba(png)
    if (width, height, len(rgba)) != (ICON_SIZE, ICON_SIZE, ICON_SIZE * ICON_SIZE * 4):
        sys.exit("icon: unexpected size")
    parts.append(c_array("kIcon", rgba))
    parts.append("}  // namespace\n\n")

    script = open(wrapper, "rb").read()
    digest = base64.b64encode(hashlib.sha256(script).digest()).decode()
    parts.append("const std::array<Asset, %d> ASSETS = {{\n" % len(entries))
    for path, content_type, name in entries:
        parts.append('  {"%s", "%s", {%s, sizeof %s}},\n' % (path, content_type, name, name))
    parts.append("}};\n\n")
    parts.append("const std::span<const unsigned char> ICON_RGBA{kIcon, sizeof kIcon};\n")
    parts.append("const int ICON_WIDTH = %d;\nconst int ICON_HEIGHT = %d;\n" % (width, height))
    parts.append("const std::string_view WRAPPER_SCRIPT_HASH = \"'sha256-%s'\";\n\n" % digest)
    parts.append("}  // namespace velqor::app::generated\n")
    with open(out_path, "w") as out:
        out.write("".join(parts))


if __name__ == "__main__":
    main()
