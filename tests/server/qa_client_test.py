"""The test client's own decisions, without a window: a missing public test
ROM skips or fails by CYC_REQUIRE_TESTROMS read as the programs read switch
words.

Run: qa_client_test.py [-v]
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from qa_client import need_file  # noqa: E402


class NeedFile(unittest.TestCase):
    def setUp(self):
        self.kept = os.environ.get("CYC_REQUIRE_TESTROMS")
        self.roms = tempfile.mkdtemp()
        self.missing = os.path.join(self.roms, "gone.nes")

    def tearDown(self):
        if self.kept is None:
            os.environ.pop("CYC_REQUIRE_TESTROMS", None)
        else:
            os.environ["CYC_REQUIRE_TESTROMS"] = self.kept
        os.rmdir(self.roms)

    def outcome(self, value):
        if value is None:
            os.environ.pop("CYC_REQUIRE_TESTROMS", None)
        else:
            os.environ["CYC_REQUIRE_TESTROMS"] = value
        try:
            need_file(self.missing, self.roms)
        except unittest.SkipTest:
            return "skip"
        except AssertionError as e:
            return str(e)
        return "found"

    def test_switch_words(self):
        cases = [(None, "skip"), ("", "skip"), ("0", "skip"), ("false", "skip"), ("OFF", "skip"), ("No", "skip"),
                 ("1", "public test ROM not found: %s (CYC_REQUIRE_TESTROMS is set)" % self.missing),
                 ("TRUE", "public test ROM not found: %s (CYC_REQUIRE_TESTROMS is set)" % self.missing),
                 ("yes", "public test ROM not found: %s (CYC_REQUIRE_TESTROMS is set)" % self.missing),
                 ("00", "skip"),
                 ("maybe", "public test ROM not found: %s (CYC_REQUIRE_TESTROMS is set)" % self.missing)]
        for value, expected in cases:
            with self.subTest(value=value):
                self.assertEqual(self.outcome(value), expected)

    def test_a_missing_build_product_always_fails(self):
        os.environ["CYC_REQUIRE_TESTROMS"] = "0"
        with self.assertRaisesRegex(AssertionError, "not built"):
            need_file("/nonexistent/cyc_interp", self.roms)


if __name__ == "__main__":
    unittest.main()
