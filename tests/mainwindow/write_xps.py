#!/usr/bin/python3
"""Writes a one-page XPS package with a red square: write_xps.py OUTPUT.xps"""
import sys
import zipfile

NS = "http://schemas.microsoft.com/xps/2005/06"
PARTS = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="utf-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>'
        '<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>'
        '<Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/></Types>',
    "_rels/.rels":
        '<?xml version="1.0" encoding="utf-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" '
        'Target="/FixedDocumentSequence.fdseq" Id="R0"/></Relationships>',
    "FixedDocumentSequence.fdseq":
        '<FixedDocumentSequence xmlns="%s"><DocumentReference Source="/Documents/1/FixedDocument.fdoc"/>'
        '</FixedDocumentSequence>' % NS,
    "Documents/1/FixedDocument.fdoc":
        '<FixedDocument xmlns="%s"><PageContent Source="/Documents/1/Pages/1.fpage"/></FixedDocument>' % NS,
    "Documents/1/Pages/1.fpage":
        '<FixedPage xmlns="%s" Width="816" Height="1056" xml:lang="en">'
        '<Path Data="M 96,96 L 384,96 L 384,384 L 96,384 Z" Fill="#FFFF0000"/></FixedPage>' % NS,
}

with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, text in PARTS.items():
        z.writestr(name, text)
