#!/usr/bin/env python3
"""Writes "Inter Tabular": an Inter face whose default digits are its tabular ones.

Qt 6.4 cannot switch OpenType features on, so the faces the theme uses for tabular
figures carry the "tnum" substitutions in their character map instead, under a family
name of their own (the SIL Open Font License lets a renamed derivative do that).

usage: derive_tabular.py SOURCE.otf TARGET.otf
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "Inter"
NEW_FAMILY = "Inter Tabular"
PS_PREFIX = "Inter-"
NEW_PS_PREFIX = "InterTabular-"


def tabular_substitutions(font):
    gsub = font["GSUB"].table
    mapping = {}
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = gsub.LookupList.Lookup[index]
            for sub in lookup.SubTable:
                if lookup.LookupType == 7:  # extension: the real subtable is inside
                    sub = sub.ExtSubTable
                mapping.update(getattr(sub, "mapping", None) or {})
    return mapping


def rename(text):
    if text.startswith(PS_PREFIX):
        return NEW_PS_PREFIX + text[len(PS_PREFIX):]
    if text == FAMILY or text.startswith(FAMILY + " ") or text.startswith(FAMILY + "-") or text.startswith(FAMILY + ":"):
        return NEW_FAMILY + text[len(FAMILY):]
    return text


def main(source, target):
    font = TTFont(source)
    mapping = tabular_substitutions(font)
    digits = [font.getBestCmap().get(ord(c)) for c in "0123456789"]
    if not all(d in mapping for d in digits):
        sys.exit(f"{source}: no tabular form for every digit")

    for table in font["cmap"].tables:
        if table.isUnicode():
            for code, glyph in list(table.cmap.items()):
                if glyph in mapping:
                    table.cmap[code] = mapping[glyph]

    # Family, unique, full, PostScript and typographic family names.
    for record in font["name"].names:
        if record.nameID in (1, 3, 4, 6, 16, 21):
            record.string = rename(record.toUnicode())
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [rename(n) for n in cff.fontNames]
        top = cff.topDictIndex[0]
        for key in ("FamilyName", "FullName"):
            if hasattr(top, key):
                setattr(top, key, rename(getattr(top, key)))

    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
