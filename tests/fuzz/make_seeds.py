#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/).

Run from anywhere: python3 tests/fuzz/make_seeds.py. The seeds are committed; the
fuzzers grow their own corpora from them in a scratch folder.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def text(value, size=32):
    value = value[:size]
    return value + b"\0" * (size - len(value))


def record(serial=b"SN-0001", firmware=b"1.0.0", mac=b"\x02\x5a\xc3\x90\x00\x01",
           ip=(192, 168, 0, 10), mask=(255, 255, 255, 0), gateway=(192, 168, 0, 1),
           dhcp_disabled=1, user=b"", password=b"", protected=0, code=1):
    def addr(a):
        return bytes(reversed(a))
    body = (text(serial) + text(firmware) + mac + b"\0\0" + addr(ip) + addr(mask) + addr(gateway)
            + b"\0" * 8 + bytes([dhcp_disabled]) + b"\0" * 3 + text(user) + text(password)
            + bytes([protected, code]) + b"\0\0")
    assert len(body) == 164
    return b"\xff" * 6 + b"\x02\x00\x00\x00\x00\x09" + b"\x44\x44" + body


def fnv1a(data):
    h = 2166136261
    for b in data:
        h ^= b
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def image(payload, magic=5270, hash_value=None, reserved=0):
    if hash_value is None:
        hash_value = fnv1a(payload)
    return struct.pack("<III", magic, hash_value, reserved) + payload


# Frames.
write("fuzz_record", "reply", record())
write("fuzz_record", "protected", record(user=b"admin", password=b"s3nha", protected=1))
write("fuzz_record", "no-zero-in-texts", record(serial=b"S" * 32, firmware=b"F" * 32))
write("fuzz_record", "html", record(serial=b"<b>bold</b>", firmware=b"<img src=x onerror=1>&amp;"))
write("fuzz_record", "csv-breakers", record(serial=b'a;b"c\nd\re', firmware=b"\"\"\""))
write("fuzz_record", "bad-utf8", record(serial=b"\xff\xfe\xc3(\xe2\x82", firmware=b"\xed\xa0\x80"))
write("fuzz_record", "zero-ip", record(ip=(0, 0, 0, 0), mask=(0, 0, 0, 0), gateway=(0, 0, 0, 0)))
write("fuzz_record", "short-177", record()[:177])
write("fuzz_record", "long-179", record() + b"\0")
write("fuzz_record", "runt-60", record()[:60])
write("fuzz_record", "empty", b"")
# Exported texts that a spreadsheet could take for a formula, also after apostrophes.
write("fuzz_record", "minus-serial", record(serial=b"-0001"))
write("fuzz_record", "apostrophe-formula-serial", record(serial=b"'=1+2", firmware=b"''-x"))

# Firmware images.
write("fuzz_firmware", "header-only", image(b""))
write("fuzz_firmware", "one-piece", image(bytes(range(256)) * 4))
write("fuzz_firmware", "two-pieces", image(bytes(1025)))
write("fuzz_firmware", "reserved-set", image(b"payload", reserved=0xDEADBEEF))
write("fuzz_firmware", "wrong-magic", image(b"payload", magic=0x1495))
write("fuzz_firmware", "wrong-hash", image(b"payload", hash_value=0x811C9DC5))
write("fuzz_firmware", "eleven-bytes", image(b"")[:11])
write("fuzz_firmware", "empty", b"")

# MAC recording entries.
for name, entry in [("plain", "12345"), ("lower", "abcde"), ("upper", "FFFFF"),
                    ("zeros", "00000"), ("prefixed", "0x1FF"), ("negative", "-1FFF"),
                    ("four", "1234"), ("dot", "4827."), ("plus", "+FFFF"), ("blank", " 1234"),
                    ("six", "123456"), ("accented", "1234é"), ("empty", ""),
                    ("tab", "\t1234"), ("newline", "1234\n"), ("letter-g", "12G45"),
                    ("fullwidth", "１２３４５"), ("arabic-indic", "١٢٣٤٥"), ("mixed-case", "aBcD9")]:
    write("fuzz_macentry", name, entry)

# Typed addresses.
for name, entry in [("plain", "192.168.0.10"), ("leading-zeros", "010.001.000.001"),
                    ("max", "255.255.255.255"), ("over", "256.1.1.1"), ("partial", "192.168."),
                    ("five", "1.2.3.4.5"), ("blank", "1.2.3. 4"), ("sign", "+1.2.3.4"),
                    ("arabic-digit", "\u0663.1.1.1"), ("four-digits", "1.2.3.0004"),
                    ("newline", "1.2.3.4\n"), ("empty", "")]:
    write("fuzz_ipv4", name, entry)

# Spreadsheets, whole: the command-line suites' fixtures as saved by spreadsheets, the
# export with its formula guards, sheets of one's own with leading apostrophes, and faults.
FIXTURES = os.path.join(HERE, "..", "fixtures")
for name in sorted(os.listdir(FIXTURES)):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        write("fuzz_sheet", name, f.read())
write("fuzz_sheet", "export-guards", "IP;Número de série;MAC ADDRESS\n'-1;'-0001;'@02\n10.0.0.2;''=x;02:00\n")
write("fuzz_sheet", "own-apostrophes",
      "serial;password;login_user;login_password\nUPS-A;'-s3nha;'=x;''+y\n")
write("fuzz_sheet", "quoted-breaks", 'serial,ip\n"a\r\nb",1.2.3.4\n"c""d",\n')
write("fuzz_sheet", "windows-1252", b"serial;dhcp\nUPS-A;n\xe3o\n")
write("fuzz_sheet", "bom-crlf", b"\xef\xbb\xbfmac;dhcp\r\n02:5A:C3:E0:00:01;sim\r\n")
write("fuzz_sheet", "unknown-columns", "serial;vlan;\nA;1;\n")
write("fuzz_sheet", "quote-open", 'serial;ip\n"A;1\n')
write("fuzz_sheet", "row-longer", "serial;ip\nA;1;x\n")
write("fuzz_sheet", "empty", b"")

# A user's or password's bytes (a password file, standard input, a sheet's cells): text,
# a NUL inside, control characters and escapes, bytes that are not UTF-8, line ends.
write("fuzz_credentials", "plain", b"s3nha\n")
write("fuzz_credentials", "crlf-and-more", b"n0va\r\nsecond line\n")
write("fuzz_credentials", "nul-inside", b"ab\0cdefgh\n")
write("fuzz_credentials", "escapes", b"\x1b]0;x\x07\x1b[2J\n")
write("fuzz_credentials", "c1-csi", b"a\xc2\x9b2J")
write("fuzz_credentials", "latin-1", b"senh\xe1\n")
write("fuzz_credentials", "utf-8", "séñha🔒\n")
write("fuzz_credentials", "overlong-and-surrogate", b"\xc0\xaf\xed\xa0\x80")
write("fuzz_credentials", "cut-short", b"ab\xe2\x82")
write("fuzz_credentials", "bom", b"\xef\xbb\xbfab\n")
write("fuzz_credentials", "quotes-and-separators", b'a"b;c,d\n')
write("fuzz_credentials", "empty", b"")

# The machine's pacing state (capture/pacing.cpp): magic, the command times, then each
# interface's name and discovery times; times in steady-clock nanoseconds, the reader's
# clock at 1000 s. Times of now, older than a second, ahead of it, at the clock's ends.
NOW = 1000 * 10**9


def pacing_state(commands, interfaces):
    out = struct.pack("<I", 0x50564449) + struct.pack("<I", len(commands))
    out += b"".join(struct.pack("<q", t) for t in commands)
    out += struct.pack("<I", len(interfaces))
    for name, times in interfaces:
        out += bytes([len(name)]) + name + struct.pack("<I", len(times))
        out += b"".join(struct.pack("<q", t) for t in times)
    return out


write("fuzz_pacingstate", "empty-state", pacing_state([], []))
write("fuzz_pacingstate", "now", pacing_state([NOW] * 3, [(b"eth0", [NOW] * 4)]))
write("fuzz_pacingstate", "older", pacing_state([NOW - 2 * 10**9], [(b"eth0", [NOW - 10**9 - 1])]))
write("fuzz_pacingstate", "ahead", pacing_state([NOW + 3600 * 10**9] * 2,
                                                [(b"enp3s0", [NOW + 1] * 4)]))
write("fuzz_pacingstate", "clock-ends", pacing_state([-2**63, 2**63 - 1],
                                                     [(b"wlan0", [2**63 - 1, -2**63])]))
write("fuzz_pacingstate", "two-interfaces",
      pacing_state([], [(b"eth0", [NOW - 500 * 10**6]), (b"veth1234567890a", [NOW])]))
write("fuzz_pacingstate", "zeros", b"\0" * 64)
