#!/usr/bin/python3
"""An independent LevelDB reader and writer (plyvel) for the store's tests.

  dump PATH              prints "<hex key> <hex value>" per record, in key order
  write PATH INPUT       writes the "<hex key> <hex value>" lines of INPUT into a
                         new store with Snappy blocks, then compacts so that the
                         records sit in tables rather than in the journal
  hold PATH MARKER       opens the store, creates MARKER, and keeps the store
                         open until standard input closes
  try-open PATH          prints "opened" or the error that opening gave
"""
import sys

import plyvel


def open_store(path, create=False):
    return plyvel.DB(path, create_if_missing=create, compression="snappy",
                     block_size=4096, block_restart_interval=16,
                     write_buffer_size=4 << 20)


def main(argv):
    command, path = argv[1], argv[2]
    if command == "dump":
        db = open_store(path)
        for key, value in db.iterator():
            print(key.hex(), value.hex())
        db.close()
    elif command == "write":
        db = open_store(path, create=True)
        with open(argv[3]) as records, db.write_batch(sync=True) as batch:
            for line in records:
                key, value = line.split()
                batch.put(bytes.fromhex(key), bytes.fromhex(value))
        db.compact_range()
        db.close()
    elif command == "hold":
        db = open_store(path)
        open(argv[3], "w").close()
        sys.stdin.read()
        db.close()
    elif command == "try-open":
        try:
            open_store(path).close()
            print("opened")
        except plyvel.Error as error:
            print(error)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
