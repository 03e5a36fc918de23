#!/usr/bin/env python3
"""Writes each fuzz target's seed corpus, one file per seed named by its SHA-1, into OUT/<target>/.

Seeds come from the project's own fixtures (tests/data), from the third-party data beside the
checkout (../shared: the Web Platform Tests URL files and small cuts of the captured pages) and from
the short inputs below. A target this script does not know gets an empty corpus. Without ../shared
the corpora are smaller and a message says so; in CI (CI=true) that is an error.

usage: make_corpora.py --data DIR --shared DIR --out DIR TARGET...
"""
import argparse
import hashlib
import json
import os
import shutil
import struct
import sys

ID = "UC_x5XG1OV2P6uZZ5FSM9Ttw"
VIDEO = "dQw4w9WgXcQ"

YOUTUBE_INPUTS = [
    ID, "@GoogleDevelopers", "@a.b-c_d", f"https://www.youtube.com/channel/{ID}",
    "https://www.youtube.com/@handle", "https://m.youtube.com/user/name/",
    "https://youtube.com/c/Custom", f"https://www.youtube.com/watch?v={VIDEO}&list=PL1&t=1",
    f"https://youtu.be/{VIDEO}?si=x", f"https://www.youtube.com/shorts/{VIDEO}",
    f"https://www.youtube.com/live/{VIDEO}", f"https://www.youtube.com/embed/{VIDEO}",
    "https://www.youtube.com/playlist?list=PLx", f"  https://www.youtube.com/watch?v={VIDEO}//  ",
    f"https://evil.example\0@www.youtube.com/watch?v={VIDEO}",
    f"https://user:pass@www.youtube.com/watch?v={VIDEO}#frag",
    f"https://www.youtube.com/watch?v={VIDEO}&feature=share it",
    f"https://www.you\ttube.com/watch?v={VIDEO}", f"https:\\\\www.youtube.com\\watch?v={VIDEO}",
    f"HTTPS://WWW.YOUTUBE.COM:443/watch?v={VIDEO}", f"ftp://youtu.be/{VIDEO}",
    f"web+x://www.youtube.com/watch?v={VIDEO}", f"https://www.youtube.com./watch?v={VIDEO}",
    f"https://www.xn--youtube-.com/watch?v={VIDEO}", f"https://[::1]/watch?v={VIDEO}",
    "youtube.com/@handle/videos", f"//youtu.be/{VIDEO}", f"http://music.youtube.com/watch?v={VIDEO}",
    f"https://studio.youtube.com/channel/{ID}/videos", f"https://www.youtube-nocookie.com/embed/{VIDEO}",
    "https://consent.youtube.com/m?continue=https%3A%2F%2Fwww.youtube.com%2F%40h%3Fx%3D1",
    f"https://www.youtube.com/oembed?url=youtu.be/{VIDEO}",
    f"https://www.youtube.com/attribution_link?u=%2Fwatch%3Fv%3D{VIDEO}",
    "https://www.youtube.com/embed/videoseries?list=PLx1", "https://www.youtube.com/SomeName/about",
    "UU" + ID[2:], f"(<https://youtu.be/{VIDEO}>),",
    f'<iframe width="560" src="https://www.youtube.com/embed/{VIDEO}?si=x&amp;t=1"></iframe>',
]

SERVICE_ANSWERS = [
    (200, 0, json.dumps({"channel_id": ID})),
    (200, 0, ' {"channel_id":"%s","extra":[1,{"a":null}]}\n' % ID),
    (200, 0, '{"channel_id":12}'),
    (200, 0, "\ufeff{}"),
    (200, 0, "[]"),
    (200, 1, "Operation timed out after 30000 milliseconds"),
    (404, 0, '{"error":"NOT_FOUND","detail":"nothing"}'),
    (429, 0, '{"detail":"slow down"}'),
    (500, 0, "<html>oops</html>"),
    (503, 1, "Failure when receiving data from the peer"),
]

BRIDGE_MESSAGES = [
    {"cmd": "resolve_local", "args": {"url": "@name"}},
    {"cmd": "resolve", "args": {"url": f"https://youtu.be/{VIDEO}"}},
    {"cmd": "resolve_local_bulk", "args": {"urls": ["@a", ID, "x"]}},
    {"cmd": "resolve_local_bulk", "args": {"urls": ["@a", 1]}},
    {"cmd": "resolve_local", "args": {"url": None}},
    {"cmd": "resolve_local", "args": [1]},
    {"cmd": "resolve_local"},
    {"cmd": "app|version", "args": None},
    {"cmd": "window|set_title", "args": {"title": "x"}},
    {"cmd": "window|set_size", "args": {"width": 1, "height": 2**40}},
    {"cmd": "dialog|message", "args": {"message": "hi", "nested": [[{"a": [1.5, True]}]]}},
    {"cmd": "fs|read_file", "args": {"path": "/etc/passwd"}},
    {"args": {}, "cmd": 42},
]


def url_inputs(path):
    """The input and base strings of a file in the schema of urltestdata.json."""
    with open(path, encoding="utf-8") as f:
        records = json.load(f)
    for record in records:
        if isinstance(record, dict):
            for key in ("input", "base"):
                if isinstance(record.get(key), str):
                    yield record[key]


def page_cuts(pages_dir):
    """Small cuts of each captured page: its start, and 8 KB around the first canonical link and
    the first channelId key, where the extraction does its work."""
    for name in sorted(os.listdir(pages_dir)):
        if not name.endswith(".html"):
            continue
        with open(os.path.join(pages_dir, name), "rb") as f:
            page = f.read()
        yield page[:16384]
        for needle in (b'rel="canonical"', b'"channelId":"'):
            at = page.find(needle)
            if at >= 0:
                yield page[max(0, at - 4096):at + 4096]


def name_cuts(pages_dir):
    """4 KB around the keys of each captured page where the channel's name and handle are read."""
    for name in sorted(os.listdir(pages_dir)):
        if not name.endswith(".html"):
            continue
        with open(os.path.join(pages_dir, name), "rb") as f:
            page = f.read()
        for needle in (b'"channelMetadataRenderer":', b'"playerMicroformatRenderer":{',
                       b'"videoOwnerRenderer":{', b'itemprop="author"', b'og:title'):
            at = page.find(needle)
            if at >= 0:
                yield page[max(0, at - 1024):at + 3072]


def seeds_for(target, data_dir, shared_dir):
    shared_data = os.path.join(shared_dir, "data")
    shared_pages = os.path.join(shared_dir, "pages")
    if target == "url_parse_fuzz":
        yield from (s.encode() for s in url_inputs(os.path.join(data_dir, "url_extra_cases.json")))
        if os.path.isdir(shared_data):
            yield from (s.encode() for s in url_inputs(os.path.join(shared_data, "urltestdata.json")))
        yield from (s.encode() for s in YOUTUBE_INPUTS)
    elif target == "classify_fuzz":
        yield from (s.encode() for s in YOUTUBE_INPUTS)
        yield from (s.encode() for s in url_inputs(os.path.join(data_dir, "url_extra_cases.json")))
    elif target == "service_decode_fuzz":
        for status, flags, body in SERVICE_ANSWERS:
            yield struct.pack(">HB", status, flags) + body.encode()
    elif target == "bridge_args_fuzz":
        yield from (json.dumps(m, separators=(",", ":")).encode() for m in BRIDGE_MESSAGES)
    elif target == "names_fuzz":
        if os.path.isdir(shared_pages):
            yield from name_cuts(shared_pages)
        for name in sorted(os.listdir(data_dir)):
            if name.startswith("names_") and name.endswith(".html"):
                with open(os.path.join(data_dir, name), "rb") as f:
                    yield f.read()
        yield (b'{"channelMetadataRenderer":{"title":"A \\u0026 \\ud83c\\udfb5","externalId":"%s",'
               b'"vanityChannelUrl":"http://www.youtube.com/@a"}}' % ID.encode())
    elif target == "extract_fuzz":
        if os.path.isdir(shared_pages):
            yield from page_cuts(shared_pages)
        link = b'<link rel="canonical" href="https://www.youtube.com/channel/%s">' % ID.encode()
        yield link
        yield b'<script>var d={"channelId":"%s"}</script>' % ID.encode()
        # Nesting that the guard must count (a little past its bound): ruby parts outside a
        # <ruby>, self-closing HTML elements, and <style> in svg, after a start that leaves the
        # answer to the tree.
        yield b'<link rel="&amp;">' + b"<rb>" * 2500 + link
        yield b"<select></select>" + b"<div/>" * 2500 + link
        yield b"<select></select><svg><style>" + b"<div>" * 2500 + link
        # NUL after a quoted value, <noscript> read as raw text, script data escapes.
        yield link.replace(b'" href', b'"\0href')
        yield b"<body><noscript><!--</noscript>" + link + b"-->"
        yield b"<script><!--<script></script>" + link + b"</script>--></script>"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--shared", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("targets", nargs="*")
    args = parser.parse_args()
    if not os.path.isdir(args.shared):
        if os.environ.get("CI") == "true":
            sys.exit(f"make_corpora.py: {args.shared} is missing in CI")
        print(f"make_corpora.py: {args.shared} not found; seeds from tests/data and built-in "
              "inputs only", file=sys.stderr)
    for target in args.targets:
        out = os.path.join(args.out, target)
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        for seed in seeds_for(target, args.data, args.shared):
            name = hashlib.sha1(seed).hexdigest()
            with open(os.path.join(out, name), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
