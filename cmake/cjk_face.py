#!/usr/bin/python3
"""Builds the program's own CJK face: the glyphs of every Chinese text in its sources, cut from
Noto Sans CJK SC with fontTools' subsetter and renamed.

  cjk_face.py --noto-regular TTC --noto-bold TTC --index N --family NAME --out-dir DIR
              --chars FILE SOURCE...

Collects every character outside ASCII that appears in a string literal of the SOURCEs (comments
are skipped; escapes and raw strings are read as the compiler reads them), writes them to FILE
(one line, sorted, for a reader to check), and writes DIR/<NAME without spaces>-Regular.otf and
-Bold.otf: face N of each collection cut to those characters, its names changed to NAME.

ASCII is left out on purpose: Inter and JetBrains Mono come first in every label's family list and
cover it, so the cut face is only ever asked for what they lack.

Run by CMake at build time with the sources as dependencies, so a new text cannot be forgotten.
"""
import argparse
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SIMPLE_ESCAPES = {
    "n": 0x0A, "t": 0x09, "r": 0x0D, "0": 0x00, "a": 0x07, "b": 0x08, "f": 0x0C, "v": 0x0B,
    "\\": 0x5C, "'": 0x27, '"': 0x22, "?": 0x3F,
}


def decode_literal(body):
    """The text of a (non-raw) literal's body: its escapes turned into UTF-8 bytes, decoded."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        e = body[i + 1] if i + 1 < len(body) else ""
        if e == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF if m else 0)
            i += 2 + (len(m.group(0)) if m else 0)
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(body[i + 2:i + 2 + n], 16)).encode("utf-8")
            i += 2 + n
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out.append(SIMPLE_ESCAPES.get(e, ord(e) if e else 0))
            i += 2
    return out.decode("utf-8", errors="ignore")


LITERAL = re.compile(
    r"""
      //[^\n]*                                      # line comment
    | /\*.*?\*/                                     # block comment
    | (?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\((?P<raw>.*?)\)(?P=delim)"   # raw string
    | (?:u8|u|U|L)?"(?P<str>(?:[^"\\\n]|\\.)*)"     # string
    | \b[0-9](?:[0-9A-Za-z_.]|'(?=[0-9A-Za-z]))*   # number, with its digit separators (8'388'608)
    | (?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*'              # character (skipped: never shown alone)
    """,
    re.VERBOSE | re.DOTALL,
)


def literal_texts(source):
    for m in LITERAL.finditer(source):
        if m.group("raw") is not None:
            yield m.group("raw")
        elif m.group("str") is not None:
            yield decode_literal(m.group("str"))


def collect(paths):
    chars = set()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for text in literal_texts(f.read()):
                chars.update(ch for ch in text if ord(ch) > 0x7E)
    return "".join(sorted(chars))


def rename(font, family):
    """Gives the face its own names in every record that names it, so that it can never be taken
    for (or take the place of) the full family installed on a system."""
    style = font["name"].getDebugName(2) or "Regular"
    names = {
        1: family,
        2: style,
        3: f"{family.replace(' ', '')}-{style}",
        4: family if style == "Regular" else f"{family} {style}",
        6: f"{family.replace(' ', '')}-{style}",
        16: family,
        17: style,
    }
    table = font["name"]
    for record in list(table.names):
        if record.nameID in names:
            table.setName(names[record.nameID], record.nameID, record.platformID,
                          record.platEncID, record.langID)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [names[6]]
        top = cff.topDictIndex[0]
        for key, value in (("FullName", names[4]), ("FamilyName", family)):
            if hasattr(top, key):
                setattr(top, key, value)
        if hasattr(top, "FontName"):
            top.FontName = names[6]


def cut(collection, index, chars, family, out):
    options = subset.Options()
    options.font_number = index
    options.name_IDs = ["*"]          # keep the copyright and licence records
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_bounds = True
    options.hinting = False           # the program lays text out unhinted
    font = subset.load_font(collection, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=chars)
    subsetter.subset(font)
    rename(font, family)
    tmp = out + ".tmp"
    subset.save_font(font, tmp, options)
    os.replace(tmp, out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--noto-regular", required=True)
    parser.add_argument("--noto-bold", required=True)
    parser.add_argument("--index", type=int, required=True)
    parser.add_argument("--family", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--chars", required=True)
    parser.add_argument("sources", nargs="+")
    args = parser.parse_args()

    chars = collect(args.sources)
    if not chars:
        sys.exit("cjk_face.py: no text outside ASCII in the sources given")
    os.makedirs(args.out_dir, exist_ok=True)
    with open(args.chars, "w", encoding="utf-8") as f:
        f.write(chars + "\n")
    stem = args.family.replace(" ", "")
    for collection, style in ((args.noto_regular, "Regular"), (args.noto_bold, "Bold")):
        cut(collection, args.index, chars, args.family, os.path.join(args.out_dir, f"{stem}-{style}.otf"))


if __name__ == "__main__":
    main()
