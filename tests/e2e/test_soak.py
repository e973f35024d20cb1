"""A short soak (30 s; RUMO_SOAK_SECONDS to change it): about 50 calls in
flight over every channel, each reply checked against its model, and the
host's threads, descriptors and memory shown to level off. The long run is
tests/soak/soak.py (see its description)."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "soak"))
import soak  # noqa: E402


class Soak(unittest.TestCase):
    def test_mixed_traffic_on_every_channel(self):
        seconds = float(os.environ.get("RUMO_SOAK_SECONDS", "30"))
        result = soak.Soak(seconds, workers=50, log=lambda text: print(text, file=sys.stderr, flush=True)).run()
        self.assertEqual(result["failures"], [], soak.summary(result))
        self.assertEqual(result["calls"], result["replies"])
        # A modest floor: CTest runs other tests beside this one, and a
        # sanitizer build is several times slower.
        self.assertGreater(result["calls"], 10 * seconds)
        # Every channel was used.
        self.assertEqual(len(result["calls_by_channel"]), 12, result["calls_by_channel"])
        self.assertTrue(result["ok"])


if __name__ == "__main__":
    unittest.main()
