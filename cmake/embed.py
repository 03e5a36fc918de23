#!/usr/bin/env python3
"""Build step: writes files into C++ sources as byte arrays. The one generator for everything the
program carries inside itself.

  embed.py text OUTPUT NAMESPACE FUNCTION [--line-ends] FILE...
      `std::string_view NAMESPACE::FUNCTION()` returns the files' bytes, one after another, exactly
      as on disk; with --line-ends each file that does not end in a newline gets one (PEM bundles).
  embed.py assets OUTPUT UI_DIR WRAPPER_JS BROTLI ICON_RGBA ICON_SIZE FILE...
      the page's files (FILE: paths under UI_DIR, served at "/" + FILE; the build takes them from
      index.html) compressed with the brotli tool, the window icon (raw RGBA, ICON_SIZE pixels
      square) and the hash of the shell's injected script, as src/app/generated_assets.hpp
      declares them.
"""
import base64
import hashlib
import os
import subprocess
import sys

# The content type the shell serves a page file with, by its file name's extension.
CONTENT_TYPES = {
    ".html": "text/html",
    ".svg": "image/svg+xml",
    ".js": "text/javascript",
    ".css": "text/css",
}


def c_array(name, data):
    """An unsigned char array; a trailing 0 keeps an empty file a valid array."""
    rows = [", ".join(str(b) for b in data[i : i + 20]) for i in range(0, len(data), 20)]
    body = "".join("  %s,\n" % row for row in rows)
    return "constexpr unsigned char %s[] = {\n%s  0};\n" % (name, body)


def write(path, sources, text):
    """Writes atomically, so that an interrupted build never leaves half a file behind."""
    header = "// Generated at build time from %s; do not edit.\n" % ", ".join(sources)
    with open(path + ".tmp", "w") as out:
        out.write(header + text)
    os.replace(path + ".tmp", path)


def embed_text(output, namespace, function, files):
    line_ends = "--line-ends" in files
    files = [f for f in files if f != "--line-ends"]
    data = b""
    for name in files:
        with open(name, "rb") as f:
            part = f.read()
        if line_ends and not part.endswith(b"\n"):
            part += b"\n"
        data += part
    if not files:
        sys.exit("embed.py text: no file given")
    sources = [os.path.basename(files[0])] if len(files) == 1 else [
        "%d files in %s" % (len(files), os.path.dirname(files[0]))]
    write(output, sources,
          "#include <string_view>\n\nnamespace %s {\n\nnamespace {\n%s}  // namespace\n\n"
          "std::string_view %s() { return {reinterpret_cast<const char*>(kText), %d}; }\n\n"
          "}  // namespace %s\n" % (namespace, c_array("kText", data), function, len(data),
                                    namespace))


def embed_assets(output, ui_dir, wrapper, brotli, icon_rgba, icon_size, files):
    size = int(icon_size)
    types = []
    for file in files:
        content_type = CONTENT_TYPES.get(os.path.splitext(file)[1])
        if content_type is None:
            sys.exit("embed.py assets: no content type for %s" % file)
        types.append(content_type)
    parts = ['#include "generated_assets.hpp"\n\n#include <array>\n\n'
             "namespace velqor::app::generated {\n\nnamespace {\n"]
    for index, file in enumerate(files):
        compressed = subprocess.run([brotli, "--best", "--stdout", os.path.join(ui_dir, file)],
                                    check=True, capture_output=True).stdout
        parts.append(c_array("kAsset%d" % index, compressed))
    with open(icon_rgba, "rb") as f:
        rgba = f.read()
    if len(rgba) != size * size * 4:
        sys.exit("icon: %d bytes of RGBA, expected %d" % (len(rgba), size * size * 4))
    parts.append(c_array("kIcon", rgba))
    parts.append("const std::array<Asset, %d> kAssets = {{\n" % len(files))
    for index, (file, content_type) in enumerate(zip(files, types)):
        # The arrays' trailing 0 is not part of the file.
        parts.append('  {"/%s", "%s", {kAsset%d, sizeof kAsset%d - 1}},\n'
                     % (file, content_type, index, index))
    parts.append("}};\n\n}  // namespace\n\n")

    with open(wrapper, "rb") as f:
        digest = base64.b64encode(hashlib.sha256(f.read()).digest()).decode()
    parts.append("const std::span<const Asset> ASSETS{kAssets};\n")
    parts.append("const std::span<const unsigned char> ICON_RGBA{kIcon, sizeof kIcon - 1};\n")
    parts.append("const int ICON_WIDTH = %d;\nconst int ICON_HEIGHT = %d;\n" % (size, size))
    parts.append("const std::string_view WRAPPER_SCRIPT_HASH = \"'sha256-%s'\";\n\n" % digest)
    parts.append("}  // namespace velqor::app::generated\n")
    write(output, ["ui/", os.path.basename(wrapper)], "".join(parts))


def main():
    if len(sys.argv) >= 6 and sys.argv[1] == "text":
        embed_text(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif len(sys.argv) >= 9 and sys.argv[1] == "assets":
        embed_assets(*sys.argv[2:8], sys.argv[8:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
