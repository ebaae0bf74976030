"""scripts/build-data's writing of the Census surnames, which come in capitals with their
apostrophes, hyphens and spaces taken out: each case as the rule writes it and why."""

import importlib.machinery
import importlib.util
import os
import struct
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
loader = importlib.machinery.SourceFileLoader("build_data", os.path.join(ROOT, "scripts", "build-data"))
module_spec = importlib.util.spec_from_loader("build_data", loader)
build_data = importlib.util.module_from_spec(module_spec)
loader.exec_module(build_data)

def table_strings(path, section):
    """A string list of the data set's table (layout in dataset/blob.h)."""
    data = open(path, "rb").read()
    for i in range(struct.unpack_from("<I", data, 12)[0]):
        name, offset, _ = struct.unpack_from("<8sII", data, 16 + 16 * i)
        if name.rstrip(b"\0").decode() == section:
            n = struct.unpack_from("<I", data, offset)[0]
            offsets = struct.unpack_from(f"<{n + 1}I", data, offset + 4)
            base = offset + 4 + 4 * (n + 1)
            return [data[base + offsets[k]:base + offsets[k + 1]].decode() for k in range(n)]
    raise AssertionError(f"no section {section}")


# The counts of the Census 2000 list for the names below (and the Mc twins the Mac rule reads).
COUNTS = {
    "SMITH": 2376206, "MCDONALD": 176094, "MACDONALD": 45782, "MCARTHUR": 12152, "MACARTHUR": 3874,
    "MCKENZIE": 55084, "MACKENZIE": 13174, "MACK": 67154, "MACIAS": 46739, "MACHADO": 18429, "MACY": 5217,
    "MACKEY": 29718, "MCKEY": 1614, "MACOMBER": 3666, "MCOMBER": 656, "MACHAN": 334, "MCHAN": 662,
    "MACLAY": 499, "MCLAY": 658, "MACRAE": 2284, "MCRAE": 17203, "MCCOY": 106481, "MCOY": 127,
    "OBRIEN": 115385, "ONEAL": 46161, "OCONNOR": 74756, "OSHAUGHNESSY": 3045, "OLIVER": 111641,
    "OWENS": 176334, "ODELL": 30951, "OTT": 25492, "O": 100, "ORTIZ": 214683, "DELACRUZ": 66000,
}

CASES = [
    ("SMITH", "Smith", "a capital first, the rest small"),
    ("ORTIZ", "Ortiz", "an O-name that is no O' name"),
    ("MCDONALD", "McDonald", "Mc and a capital"),
    ("MCCOY", "McCoy", "Mc and a capital"),
    ("MCOY", "Mcoy", "Mc before two letters is no prefix"),
    ("MACDONALD", "MacDonald", "its Mc twin is commoner"),
    ("MACARTHUR", "MacArthur", "its Mc twin is commoner"),
    ("MACKENZIE", "MacKenzie", "its Mc twin is commoner"),
    ("MACRAE", "MacRae", "its Mc twin is commoner, a three-letter stem"),
    ("MACK", "Mack", "no Mc twin"),
    ("MACIAS", "Macias", "no Mc twin"),
    ("MACHADO", "Machado", "no Mc twin"),
    ("MACY", "Macy", "no Mc twin"),
    ("MACKEY", "Mackey", "its Mc twin is rarer: a name of its own"),
    ("MACOMBER", "Macomber", "its Mc twin is rarer: a name of its own"),
    ("MACHAN", "Machan", "an exception: the Mc twin is commoner, but the name is its own"),
    ("MACLAY", "Maclay", "an exception: the Mc twin is commoner, but the name is its own"),
    ("OBRIEN", "O'Brien", "an Irish O' name"),
    ("ONEAL", "O'Neal", "an Irish O' name"),
    ("OCONNOR", "O'Connor", "an Irish O' name"),
    ("OSHAUGHNESSY", "O'Shaughnessy", "an Irish O' name"),
    ("OLIVER", "Oliver", "O and a name (Liver) but no O' name"),
    ("OWENS", "Owens", "no O' name"),
    ("ODELL", "Odell", "written one word in the US more often than O'Dell"),
    ("OTT", "Ott", "no O' name"),
    ("O", "O", "a single letter"),
    ("DELACRUZ", "Delacruz", "run together in the list: its spaces cannot be told back"),
]


class SurnameCase(unittest.TestCase):
    def test_the_table_of_cases(self):
        for upper, written, why in CASES:
            with self.subTest(upper=upper, why=why):
                self.assertEqual(build_data.surname_case(upper, COUNTS), written)

    def test_a_capital_after_a_hyphen_an_apostrophe_or_a_space(self):
        for text, written in [("SMITH-JONES", "Smith-Jones"), ("D'ANGELO", "D'Angelo"), ("DE LA CRUZ", "De La Cruz"),
                              ("o'neal", "O'Neal"), ("x", "X"), ("", "")]:
            with self.subTest(text=text):
                self.assertEqual(build_data.capitalise(text), written)

    def test_the_built_table_holds_every_name_the_lists_name(self):
        # Each O' stem and each Mac exception is a name of the Census list, written as the rule
        # says, in the table built into the program: a stem misspelt would match nothing.
        surnames = set(table_strings(os.path.join(ROOT, "data", "us", "us.bin"), "surnames"))
        for stem in build_data.O_STEMS:
            self.assertIn("O'" + stem.capitalize(), surnames)
        for name in build_data.MAC_ONE_WORD:
            self.assertIn(name.capitalize(), surnames)
        for name in ("McDonald", "MacDonald", "MacArthur", "Mack", "Macias", "Smith"):
            self.assertIn(name, surnames)
        self.assertFalse({"Obrien", "Mcdonald", "Macdonald", "OBRIEN"} & surnames)
        self.assertFalse([name for name in surnames if name.isupper() and len(name) > 1])

if __name__ == "__main__":
    unittest.main()
