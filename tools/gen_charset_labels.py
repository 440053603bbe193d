#!/usr/bin/env python3
"""Writes harvest/charset_labels.inc: every charset label glibc's iconv knows, with how the
Windows build decodes a page that declares it (harvest/charset_decoder_win32.cpp), where no
iconv is to be had.

- Single-byte charsets become tables of our own: the UTF-16 unit glibc gives for each byte, or
  U+FFFD where glibc rejects it. Each table is stored as the runs of bytes where it differs from
  an earlier table (or from ASCII), which keeps 200-odd tables small.
- Multi-byte charsets go to the Windows code page of the same encoding (MULTI_BYTE below); where
  Windows has only the base of a glibc extension (Big5-HKSCS, JIS X 0213), the base, so the
  characters both share decode alike. ISO-2022 in all its forms goes to a decoder of our own
  (harvest/iso2022_decoder.h).
- UTF-8, UTF-16 and UTF-32 in either byte order (UCS-2, UCS-4, ...) go to our own decoders, in
  the byte order glibc reads them without a byte-order mark.
- The few multi-byte charsets Windows has no code page for are listed at the end of the file and
  left out: a page declaring one is judged by its bytes, as one with an unknown label is.

Labels are lower case; glibc compares them without regard to case. Names with a '/' are left out:
a declared charset ends at the first '/'.

Run from the repository root:  python3 tools/gen_charset_labels.py > harvest/charset_labels.inc
"""
import ctypes
import ctypes.util
import errno
import glob
import subprocess
import textwrap
import sys

GCONV = "/usr/lib/x86_64-linux-gnu/gconv"

# glibc's multi-byte modules and the Windows code page that decodes the same bytes, or the kind of
# decoder of our own that does.
MULTI_BYTE = {
    "BIG5": 950, "BIG5HKSCS": 950, "CP932": 932, "IBM932": 932, "IBM943": 932, "SJIS": 932,
    "Shift_JISX0213": 932, "EUC-JP": 20932, "EUC-JP-MS": 20932, "EUC-JISX0213": 20932,
    "EUC-CN": 936, "GBK": 936, "GB18030": 54936, "EUC-KR": 949, "UHC": 949, "JOHAB": 1361,
    "ISO-2022-JP": "Iso2022", "ISO-2022-JP-2": "Iso2022", "ISO-2022-JP-3": "Iso2022",
    "ISO-2022-KR": "Iso2022", "ISO-2022-CN": "Iso2022", "ISO-2022-CN-EXT": "Iso2022",
    "ISO_6937": 20269, "ISO_6937-2": 20269,
    "T.61-8BIT": 20261, "UTF-7": 65000, "IBM930": 50930, "IBM933": 50933, "IBM935": 50935,
    "IBM937": 50937, "IBM939": 50939,
}

# Probes that tell the Unicode forms apart, and what each form makes of them.
FORMS = {
    "Utf8": [(b"\xc3\xa9", "\u00e9"), (b"A", "A")],
    "Utf16Le": [(b"A\x00", "A"), (b"\x00A", "\u4100")],
    "Utf16Be": [(b"\x00A", "A"), (b"A\x00", "\u4100")],
    "Utf32Le": [(b"A\x00\x00\x00", "A")],
    "Utf32Be": [(b"\x00\x00\x00A", "A")],
}


class Iconv:
    def __init__(self):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc.iconv_open.restype = ctypes.c_void_p
        self.libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.libc.iconv.restype = ctypes.c_size_t
        pointers = [ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
        self.libc.iconv.argtypes = [ctypes.c_void_p] + pointers + pointers
        self.libc.iconv_close.argtypes = [ctypes.c_void_p]

    def convert(self, name, data):
        """(the text glibc makes of data as a whole, or None; the error it stopped at, or 0)."""
        cd = self.libc.iconv_open(b"UTF-16LE", name.encode())
        if cd in (None, ctypes.c_void_p(-1).value):
            return None, -1
        source = ctypes.create_string_buffer(data, len(data))
        target = ctypes.create_string_buffer(4 * len(data) + 16)
        in_ptr = ctypes.c_char_p(ctypes.addressof(source))
        in_left = ctypes.c_size_t(len(data))
        out_ptr = ctypes.c_char_p(ctypes.addressof(target))
        out_left = ctypes.c_size_t(len(target))
        result = self.libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                                 ctypes.byref(out_ptr), ctypes.byref(out_left))
        error = ctypes.get_errno() if result == ctypes.c_size_t(-1).value else 0
        if error == 0:
            self.libc.iconv(cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
        self.libc.iconv_close(cd)
        if error != 0:
            return None, error
        text = target.raw[: len(target) - out_left.value].decode("utf-16-le", "surrogatepass")
        return text, 0

    def decode(self, name, data):
        """The text glibc makes of data as a whole, or None when it rejects any of it."""
        return self.convert(name, data)[0]

    def byte_table(self, name):
        """The unit of each byte on its own, when name is a stateless single-byte charset."""
        table = []
        for byte in range(256):
            text, error = self.convert(name, bytes([byte]))
            if error == errno.EINVAL or text == "" or (text is not None and len(text) > 1):
                return None  # the first byte of a longer character, a shift, or a sequence
            table.append(0xFFFD if text is None else ord(text))
        # Bytes that may shift what follows in other charsets decode the same either way here.
        valid = [byte for byte in range(256) if table[byte] != 0xFFFD]
        for byte in (0x0E, 0x0F, 0x1B, 0x8E, 0x8F):
            if table[byte] == 0xFFFD:
                continue
            probe = [byte] + valid[-2:]
            if self.decode(name, bytes(probe)) != "".join(chr(table[b]) for b in probe):
                return None
        return table


def names_and_modules():
    """Every name iconv lists, and for each the module it names (itself when it is none)."""
    alias = {}
    for path in [GCONV + "/gconv-modules"] + sorted(glob.glob(GCONV + "/gconv-modules.d/*.conf")):
        for line in open(path):
            fields = line.split()
            if len(fields) >= 3 and fields[0] == "alias":
                alias[fields[1].rstrip("/").upper()] = fields[2].rstrip("/")
    listed = subprocess.run(["iconv", "-l"], capture_output=True, text=True, check=True).stdout
    names = sorted({n.strip().rstrip("/") for n in listed.replace(",", "\n").split("\n")
                    if n.strip()})
    return [(name, alias.get(name.upper(), name)) for name in names if "/" not in name]


def form_of(iconv, name):
    for form, probes in FORMS.items():
        if all(iconv.decode(name, data) == text for data, text in probes):
            return form
    return None


def main():
    iconv = Iconv()
    entries = []  # (label, kind, number)
    tables = []  # distinct byte tables, in the order first met
    left_out = []  # (label, module)
    for name, module in names_and_modules():
        label = name.lower()
        if iconv.decode(name, b"") is None:
            sys.exit("iconv lists %s but cannot open it" % name)
        upper = {m.upper(): page for m, page in MULTI_BYTE.items()}
        if module.upper() in upper:
            target = upper[module.upper()]
            entries.append((label, "CodePage", target) if isinstance(target, int)
                           else (label, target, 0))
            continue
        form = form_of(iconv, name)
        if form is not None:
            entries.append((label, form, 0))
            continue
        table = iconv.byte_table(name)
        if table is None:
            left_out.append((label, module))
            continue
        if table not in tables:
            tables.append(table)
        entries.append((label, "Table", tables.index(table)))
    write(entries, tables, sorted(left_out))


def runs_from(table, base):
    """The runs of bytes where table differs from base: (first byte, its units)."""
    runs, byte = [], 0
    while byte < 256:
        if table[byte] == base[byte]:
            byte += 1
            continue
        start = byte
        while byte < 256 and table[byte] != base[byte]:
            byte += 1
        runs.append((start, table[start:byte]))
    return runs


def write(entries, tables, left_out):
    ascii_table = list(range(128)) + [0xFFFD] * 128
    print("// Generated by tools/gen_charset_labels.py from glibc's iconv; do not edit by hand.")
    print("// Single-byte tables: each is its base (an earlier table, or kAsciiBase) with the runs")
    print("// kTableRuns[firstRun, firstRun + runCount) put over it.")
    units, runs, heads = [], [], []
    for index, table in enumerate(tables):
        bases = [(-1, ascii_table)] + list(enumerate(tables[:index]))
        base_index, base = min(bases, key=lambda b: sum(len(r[1]) + 2 for r in runs_from(table, b[1])))
        table_runs = runs_from(table, base)
        heads.append((base_index, len(runs), len(table_runs)))
        for first, run_units in table_runs:
            runs.append((first, len(run_units), len(units)))
            units.extend(run_units)
    print("constexpr std::int16_t kAsciiBase = -1;")
    print("constexpr ByteTableHead kByteTables[] = {")
    for base_index, first_run, run_count in heads:
        base = "kAsciiBase" if base_index < 0 else str(base_index)
        print("    {%s, %d, %d}," % (base, first_run, run_count))
    print("};")
    print("constexpr ByteTableRun kTableRuns[] = {")
    line = "   "
    for first, count, first_unit in runs:
        item = " {0x%02X, %d, %d}," % (first, count, first_unit)
        if len(line) + len(item) > 100:
            print(line)
            line = "   "
        line += item
    print(line)
    print("};")
    print("constexpr char16_t kTableUnits[] = {")
    for at in range(0, len(units), 12):
        print("    " + " ".join("0x%04X," % u for u in units[at:at + 12]))
    print("};")
    print("// Every label, sorted, with its decoder: a Windows code page, a table above, or one of")
    print("// our own decoders.")
    print("constexpr CharsetEntry kCharsets[] = {")
    for label, kind, number in sorted(entries):
        print('    {"%s", CharsetKind::%s, %d},' % (label, kind, number))
    print("};")
    modules = ", ".join(sorted({module for _, module in left_out}))
    text = "The labels left out: multi-byte charsets Windows has no code page for (%s)." % modules
    for line in textwrap.wrap(text, 96):
        print("// " + line)
    print("constexpr std::string_view kLeftOut[] = {")
    for label, _ in left_out:
        print('    "%s",' % label)
    print("};")


main()
