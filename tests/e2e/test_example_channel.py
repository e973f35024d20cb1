"""The example channel of examples/greeting end to end: a channel of the
application's own, registered with one line, answers like the host's."""

import unittest

from rumo_driver import Host

CHANNEL = "rumo.example/greeting"


class GreetingChannel(unittest.TestCase):
    def test_greet_and_its_failures(self):
        cases = [
            ({"name": "Ada"}, ("success", "Hello, Ada!")),
            ({"name": "Zoë 😀"}, ("success", "Hello, Zoë 😀!")),
            # An Error the handler returns: its code and text.
            ({"name": ""}, ("error", "bad_name", "name is empty")),
            # Arguments of another kind: the dispatcher's error reply.
            ({}, ("error", "error")),
            ({"name": 7}, ("error", "error")),
            ("Ada", ("error", "error")),
            (None, ("error", "error")),
        ]
        with Host() as host:
            for args, expected in cases:
                with self.subTest(args=args):
                    reply = host.call(CHANNEL, "greet", args)
                    if reply.kind == "success":
                        got = (reply.kind, reply.value)
                    else:
                        got = (reply.kind, reply.code, reply.message)[:len(expected)]
                    self.assertEqual(got, expected, reply)
            # A method the channel does not know: the empty reply.
            self.assertEqual(host.call(CHANNEL, "wave", {"name": "Ada"}).kind, "empty")
            self.assertEqual(host.close()[0], 0)

    def test_calls_at_once_are_each_answered(self):
        with Host() as host:
            futures = [host.call_async(CHANNEL, "greet", {"name": "n%d" % i}) for i in range(32)]
            for i, future in enumerate(futures):
                reply = future.result(30)
                self.assertEqual((reply.kind, reply.value), ("success", "Hello, n%d!" % i))


if __name__ == "__main__":
    unittest.main()
