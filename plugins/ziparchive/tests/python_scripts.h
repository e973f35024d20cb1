// Python snippets the tests run with Debian's interpreter to check archives
// with the standard library's zipfile module.
#pragma once

namespace rumo::ziparchive::test_kit {

// argv: ARCHIVE PASSWORD OUTDIR. Extracts every entry with the password.
// zipfile refuses an empty password outright, so the password is passed as
// a bytes value that counts as given even when it is empty; decryption,
// the check byte and the CRC-32 are zipfile's own.
inline constexpr const char* kPythonExtract = R"(
import sys, zipfile
class Password(bytes):
    def __bool__(self):
        return True
archive, password, out = sys.argv[1], sys.argv[2], sys.argv[3]
with zipfile.ZipFile(archive) as z:
    z.extractall(out, pwd=Password(password.encode()))
)";

// argv: ARCHIVE. Prints one line per entry: name (raw bytes), flag bits, compression
// method, then the entry count.
inline constexpr const char* kPythonList = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    out = sys.stdout.buffer
    for i in infos:
        # Names without the UTF-8 flag were decoded as code page 437.
        name = i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
        out.write(name + b" %d %d\n" % (i.flag_bits, i.compress_type))
    out.write(b"%d\n" % len(infos))
)";

// argv: ARCHIVE NAME=CONTENT... Writes an unencrypted archive whose entries
// have exactly the given names (a name ending in "/" is a directory entry).
inline constexpr const char* kPythonWrite = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for arg in sys.argv[2:]:
        name, _, content = arg.partition("=")
        info = zipfile.ZipInfo(name)
        info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
        z.writestr(info, content)
)";

// argv: ARCHIVE ENTRIES COUNT. Writes an archive of ENTRIES stored entries
// named f00000, f00001, ... (empty, except the last, which holds "last"),
// with COUNT in the end record's 16-bit count fields and no ZIP64 records,
// as writers that know no ZIP64 do once the count wraps.
inline constexpr const char* kPythonWrappedCount = R"(
import struct, sys, zlib
path, entries, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
local, central = bytearray(), bytearray()
for i in range(entries):
    name = b"f%05d" % i
    data = b"last" if i == entries - 1 else b""
    crc = zlib.crc32(data)
    offset = len(local)
    local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0, crc, len(data), len(data), len(name), 0)
    local += name + data
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0, crc, len(data), len(data),
                           len(name), 0, 0, 0, 0, 0, offset) + name
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(local), 0)
with open(path, "wb") as f:
    f.write(local + central + end)
)";

// argv: ARCHIVE PASSWORD... For each password, prints "rejected" when
// zipfile refuses it for the first encrypted entry from the encryption
// header's check byte alone (opening an entry reads only that header),
// "accepted" otherwise.
inline constexpr const char* kPythonCheckPasswords = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    info = next(i for i in z.infolist() if i.flag_bits & 1)
    for password in sys.argv[2:]:
        try:
            z.open(info, pwd=password.encode()).close()
            print("accepted")
        except RuntimeError as e:
            assert "Bad password" in str(e), e
            print("rejected")
)";

}  // namespace rumo::ziparchive::test_kit
