#!/usr/bin/env python3
"""Makes seed folders for the fuzz targets from a folder of PDF files.

Each target gets a folder under OUT: whole files for the document and writer targets, content
streams, CMaps and font programs taken out of the files, and image data per filter (with the six
parameter bytes the decoder targets read first). Only small inputs are kept, and at most
--per-target of each, so seeding stays fast.
"""
import argparse
import hashlib
import os
import re
import zlib

STREAM = re.compile(rb"<<((?:[^<>]|<<(?:[^<>]|<<[^<>]*>>)*>>|<[^<>]*>)*)>>\s*stream\r?\n", re.S)
FILTERS = {
    b"FlateDecode": "flate", b"LZWDecode": "lzw", b"CCITTFaxDecode": "ccittfax", b"JBIG2Decode": "jbig2",
    b"DCTDecode": "dct", b"JPXDecode": "jpx", b"RunLengthDecode": "runlength",
}


def number(d, key, default):
    m = re.search(rb"/" + key + rb"\s+(-?\d+)", d)
    return int(m.group(1)) if m else default


def params_prefix(d):
    """The six bytes fuzz_decode.cpp turns into decode parameters, from the stream dictionary."""
    predictors = [1, 2, 10, 11, 12, 13, 14, 15]
    predictor = number(d, b"Predictor", 1)
    bits = {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}.get(number(d, b"BitsPerComponent", 8), 3)
    colors = max(1, min(4, number(d, b"Colors", 1))) - 1
    b0 = (predictors.index(predictor) if predictor in predictors else 0) | colors << 3 | bits << 5
    columns = max(1, min(2048, number(d, b"Columns", number(d, b"Width", 1)))) - 1
    k = number(d, b"K", 0)
    flags = (1 if number(d, b"EarlyChange", 1) else 0) | (8 if b"/EndOfBlock false" not in d else 0)
    flags |= 16 if b"/BlackIs1 true" in d else 0
    return bytes([b0, columns >> 8, columns & 0xFF, flags, k & 0xFF, 0])


def streams(data):
    for m in STREAM.finditer(data):
        d = m.group(1)
        start = m.end()
        length = number(d, b"Length", -1)
        if length < 0 or b" R" in (re.search(rb"/Length\s+\d+\s+\d+\s+R", d) or [b""])[0]:
            end = data.find(b"endstream", start)
            if end < 0:
                continue
            raw = data[start:end].rstrip(b"\r\n")
        else:
            raw = data[start:start + length]
        yield d, raw


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("corpus")
    ap.add_argument("out")
    ap.add_argument("--per-target", type=int, default=200)
    ap.add_argument("--max-size", type=int, default=256 * 1024)
    args = ap.parse_args()
    seeds = {}

    def add(target, blob):
        if not blob or len(blob) > args.max_size:
            return
        bucket = seeds.setdefault(target, {})
        if len(bucket) < args.per_target:
            bucket[hashlib.sha1(blob).hexdigest()] = blob

    files = []
    for root, _, names in os.walk(args.corpus):
        files += [os.path.join(root, n) for n in names if n.lower().endswith(".pdf")]
    for path in sorted(files):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) <= args.max_size:
            add("fuzz_document", data)
            add("fuzz_writer", data)
        for d, raw in streams(data):
            names = re.findall(rb"/(" + b"|".join(FILTERS) + rb")", d)
            if len(names) == 1:
                add("fuzz_decode_" + FILTERS[names[0]], params_prefix(d) + raw)
            plain = raw if not names else None
            if names == [b"FlateDecode"]:
                try:
                    plain = zlib.decompressobj().decompress(raw, args.max_size)
                except zlib.error:
                    plain = None
            if plain is None:
                continue
            if b"begincmap" in plain:
                add("fuzz_cmap", plain)
            elif re.search(rb"/Length[123]\b|/Subtype\s*/(Type1C|CIDFontType0C|OpenType)", d):
                add("fuzz_font", plain)
            elif re.search(rb"\b(BT|re|Do|cm)\b", plain[:4096]) and b"/Subtype" not in d:
                add("fuzz_content", plain)
    for target, bucket in sorted(seeds.items()):
        folder = os.path.join(args.out, target)
        os.makedirs(folder, exist_ok=True)
        for name, blob in bucket.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(blob)
        print(f"{target}: {len(bucket)} seeds")


if __name__ == "__main__":
    main()
