// Python snippets the tests run with Debian's interpreter to check archives
// with the standard library's zipfile module.
#pragma once

namespace rumo::ziparchive::testing {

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

}  // namespace rumo::ziparchive::testing
