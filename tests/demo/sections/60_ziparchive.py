"""Zip archives: a small directory packed with a password, then unpacked
into another directory; a wrong password is answered with an error."""

import zipfile

CHANNEL = "flutter_zip_archive"


def run(demo):
    src = demo.file("zip", "notes")
    src.mkdir(parents=True)
    (src / "b.txt").write_text("second file\n")
    (src / "a.txt").write_text("first file\n" * 200)
    (src / ".hidden").write_text("hidden files are packed too\n")
    archive = demo.file("zip", "notes.zip")

    demo.say("Packing a directory with a password (entries in byte order, hidden files included):")
    demo.call(CHANNEL, "zip", {"src": str(src), "dest": str(archive), "password": "s3cret"})
    with zipfile.ZipFile(archive) as z:
        demo.show("entries (name, size, flags)", [[i.filename, i.file_size, i.flag_bits] for i in z.infolist()])
    demo.show("archive size", archive.stat().st_size)

    demo.say("Unpacking it into a new directory (the host prints each file it writes):")
    dest = demo.file("zip", "unpacked")
    demo.call(CHANNEL, "unzip", {"zip": str(archive), "dest": str(dest), "password": "s3cret"})
    demo.show("unpacked files", sorted(p.name for p in dest.iterdir()))
    demo.show("a.txt unchanged", (dest / "a.txt").read_text() == (src / "a.txt").read_text())

    demo.say("A wrong password fails only that call (the host goes on serving):")
    demo.call(CHANNEL, "unzip", {"zip": str(archive), "dest": str(demo.file("zip", "wrong")), "password": "guess"})
    demo.say("An unzip without an archive path is refused:")
    demo.call(CHANNEL, "unzip", {"dest": str(dest)})
