"""The database channel: an encrypted SQLCipher database opened with a
password, written, queried and closed."""

CHANNEL = "com.tekartik.sqflite"


def run(demo):
    path = str(demo.file("databases", "demo.db"))
    demo.say("The application opens an encrypted database (created on first use):")
    reply = demo.call(CHANNEL, "openDatabase", {"path": path, "password": "demo passphrase"})
    if reply.kind != "success":
        return
    db = reply.value["id"]
    demo.call(CHANNEL, "execute", {"id": db, "sql": "CREATE TABLE IF NOT EXISTS fruit("
                                   "id INTEGER PRIMARY KEY, name TEXT UNIQUE, ripe BOOLEAN, weight REAL)"})
    demo.say("One insert, then a batch of them:")
    demo.call(CHANNEL, "insert", {"id": db, "sql": "INSERT INTO fruit(name, ripe, weight) VALUES (?, ?, ?)",
                                  "arguments": ["apple", True, 0.2]})
    demo.call(CHANNEL, "batch", {"id": db, "operations": [
        {"method": "insert", "sql": "INSERT INTO fruit(name, ripe, weight) VALUES (?, ?, ?)",
         "arguments": ["pear", False, 0.18]},
        {"method": "insert", "sql": "INSERT INTO fruit(name, ripe, weight) VALUES (?, ?, ?)",
         "arguments": ["plum", True, 0.05]},
        {"method": "update", "sql": "UPDATE fruit SET ripe = 1 WHERE name = ?", "arguments": ["pear"]},
    ]})
    demo.call(CHANNEL, "query", {"id": db, "sql": "SELECT name, ripe, weight FROM fruit ORDER BY name"})
    demo.say("A duplicate name: an SQL error with SQLite's result code from \"insert\", an error entry inside a batch:")
    demo.call(CHANNEL, "insert", {"id": db, "sql": "INSERT INTO fruit(name) VALUES ('apple')"})
    demo.call(CHANNEL, "batch", {"id": db, "continueOnError": True, "operations": [
        {"method": "insert", "sql": "INSERT INTO fruit(name) VALUES ('apple')"}]})
    demo.say("Today's Flutter side numbers its transactions; calls without the id wait until it ends:")
    begun = demo.call(CHANNEL, "execute", {"id": db, "sql": "BEGIN IMMEDIATE", "inTransaction": True,
                                           "transactionId": None})
    if begun.kind == "success" and begun.value:
        tx = begun.value["transactionId"]
        demo.call(CHANNEL, "insert", {"id": db, "sql": "INSERT OR REPLACE INTO fruit(name, ripe, weight) "
                                      "VALUES (?, ?, ?)", "arguments": ["fig", True, 0.05], "transactionId": tx})
        demo.call(CHANNEL, "execute", {"id": db, "sql": "COMMIT", "inTransaction": False, "transactionId": tx})
    demo.say("A cursor hands the rows over two at a time:")
    page = demo.call(CHANNEL, "query", {"id": db, "sql": "SELECT name FROM fruit ORDER BY name",
                                        "cursorPageSize": 2})
    while page.kind == "success" and "cursorId" in page.value:
        page = demo.call(CHANNEL, "queryCursorNext", {"id": db, "cursorId": page.value["cursorId"]})
    demo.call(CHANNEL, "closeDatabase", {"id": db})
    demo.say("The file on disk starts with a random salt, not the SQLite header:")
    with open(path, "rb") as f:
        demo.show("first 16 bytes", f.read(16).hex())
    demo.say("Opening it with a wrong password fails and uses up no id:")
    demo.call(CHANNEL, "openDatabase", {"path": path, "password": "not it"})
