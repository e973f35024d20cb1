#!/usr/bin/python3
"""An independent reader for SQLCipher 4 database files.

Decrypts a file written with SQLCipher 4's default settings, given only the
passphrase, into a plain SQLite file, then runs a query on it with Python's
own sqlite3 module and prints the rows as JSON.

Defaults used (SQLCipher 4): the first 16 bytes of the file are the salt;
the key is PBKDF2-HMAC-SHA512(passphrase, salt, 256000 iterations, 32
bytes); the HMAC key is PBKDF2-HMAC-SHA512(key, salt XOR 0x3a, 2, 32);
pages are 4096 bytes with an 80-byte reserve at the end (16-byte IV, then a
64-byte HMAC-SHA512 over ciphertext, IV and the little-endian page number);
the rest of each page (after the salt on page 1) is AES-256-CBC.

Usage:
  sqlcipher4_reader.py decrypt FILE PASSPHRASE QUERY   rows as JSON, or exit 2
  sqlcipher4_reader.py plain FILE QUERY                the file as plain SQLite
"""
import base64
import hashlib
import hmac
import json
import os
import sqlite3
import sys
import tempfile

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PAGE_SIZE = 4096
SALT_SIZE = 16
IV_SIZE = 16
HMAC_SIZE = 64
RESERVE = IV_SIZE + HMAC_SIZE
KDF_ITERATIONS = 256000
SQLITE_HEADER = b"SQLite format 3\x00"


class BadFile(Exception):
    pass


def derive_keys(passphrase, salt):
    key = hashlib.pbkdf2_hmac("sha512", passphrase, salt, KDF_ITERATIONS, 32)
    hmac_salt = bytes(b ^ 0x3A for b in salt)
    hmac_key = hashlib.pbkdf2_hmac("sha512", key, hmac_salt, 2, 32)
    return key, hmac_key


def decrypt_page(page, pgno, key, hmac_key):
    offset = SALT_SIZE if pgno == 1 else 0
    data_end = PAGE_SIZE - RESERVE
    iv = page[data_end:data_end + IV_SIZE]
    stored_mac = page[data_end + IV_SIZE:]
    mac = hmac.new(hmac_key, page[offset:data_end + IV_SIZE] + pgno.to_bytes(4, "little"), hashlib.sha512)
    if not hmac.compare_digest(mac.digest(), stored_mac):
        raise BadFile("HMAC check failed on page %d" % pgno)
    decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
    plain = decryptor.update(page[offset:data_end]) + decryptor.finalize()
    head = SQLITE_HEADER if pgno == 1 else b""
    return head + plain + bytes(RESERVE)


def check_first_page(page):
    if page[:16] != SQLITE_HEADER:
        raise BadFile("page 1 is not an SQLite header")
    page_size = int.from_bytes(page[16:18], "big")
    if page_size != PAGE_SIZE:
        raise BadFile("page size %d in the header" % page_size)
    if page[20] != RESERVE:
        raise BadFile("reserve %d in the header" % page[20])
    # The b-tree page of the schema table starts at byte 100.
    if page[100] not in (0x0D, 0x05):
        raise BadFile("page 1 holds no table b-tree page")


def decrypt_file(path, passphrase):
    data = open(path, "rb").read()
    if len(data) == 0 or len(data) % PAGE_SIZE:
        raise BadFile("size %d is not a multiple of the page size" % len(data))
    key, hmac_key = derive_keys(passphrase, data[:SALT_SIZE])
    pages = []
    for index in range(len(data) // PAGE_SIZE):
        page = data[index * PAGE_SIZE:(index + 1) * PAGE_SIZE]
        pages.append(decrypt_page(page, index + 1, key, hmac_key))
    check_first_page(pages[0])
    return b"".join(pages)


def cell(value):
    if isinstance(value, bytes):
        return {"blob": base64.b64encode(value).decode()}
    return value


def query(path, sql):
    conn = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    try:
        return [[cell(v) for v in row] for row in conn.execute(sql)]
    finally:
        conn.close()


def main(argv):
    if len(argv) == 5 and argv[1] == "decrypt":
        try:
            plain = decrypt_file(argv[2], argv[3].encode())
        except BadFile as e:
            print("bad file: %s" % e, file=sys.stderr)
            return 2
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "plain.db")
            with open(out, "wb") as f:
                f.write(plain)
            print(json.dumps(query(out, argv[4])))
        return 0
    if len(argv) == 4 and argv[1] == "plain":
        try:
            print(json.dumps(query(argv[2], argv[3])))
        except sqlite3.DatabaseError as e:
            print("sqlite3: %s" % e, file=sys.stderr)
            return 3
        return 0
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
