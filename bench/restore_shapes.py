"""The trees the restore is timed on, besides the bench's 10 values per
key: the shapes real ProgIDs have (keys of one value), wide, deep and flat.

Each shape is a list of keys below the ProgID, parents first, each with its
values; restore_reg(...) writes it as a .reg file, restore_image(...) as the
limit probe's image (bench/tree_limit.cpp).
"""
import regfiles
from regfiles import REG_SZ


class Shape:
    def __init__(self, name, what, keys):
        self.name, self.what, self.keys = name, what, keys
        self.values = sum(len(values) for _, values in keys)
        self.subkeys = len(keys) - 1


def _one_value(serial):
    return [("", REG_SZ, "Bench key %d" % serial)]


def _group_paths(groups):
    """The bench tree's key paths below the ProgID, parents first."""
    shape = regfiles.TreeShape("tree", groups * regfiles.VALUES_PER_GROUP)
    return [path for path, _ in shape.keys()][1:]


def tree(groups):
    """The bench's tree: groups of a key and 99 below it, 10 values each."""
    keys = [("", [])]
    for serial, path in enumerate(_group_paths(groups)):
        keys.append((path, regfiles._tree_values(serial)))
    return Shape("tree of %d values" % (groups * regfiles.VALUES_PER_GROUP), "10 values per key", keys)


def thin(groups, name=None):
    """The same groups of keys, one value each, and one on the ProgID."""
    keys = [("", _one_value(0))]
    for serial, path in enumerate(_group_paths(groups)):
        keys.append((path, _one_value(serial + 1)))
    shape = Shape(name or "thin, %d values" % (len(keys)), "one value per key, groups of 100 keys", keys)
    return shape


def wide(count):
    """`count` subkeys of the ProgID's key, one value each."""
    keys = [("", [])] + [("Sub%06d" % serial, _one_value(serial)) for serial in range(count)]
    return Shape("wide, %d subkeys" % count, "subkeys of one key, one value each", keys)


def deep(levels):
    """A chain of `levels` keys below the ProgID, one value each."""
    keys, path = [("", _one_value(0))], ""
    for level in range(levels):
        path = "L%03d" % level if not path else path + "\\L%03d" % level
        keys.append((path, _one_value(level + 1)))
    return Shape("deep, %d levels" % levels, "a chain of keys, one value each", keys)


def flat(count):
    """One key of `count` values."""
    values = [("V%06d" % serial, REG_SZ, "Bench value %d" % serial) for serial in range(count)]
    return Shape("flat, %d values" % count, "one key", [("", values)])


def shapes(quick):
    if quick:
        return [tree(1), thin(10), wide(2500), deep(64), flat(10000)]
    return [
        tree(1),
        tree(10),
        tree(100),
        thin(10),
        thin(50, "ProgID of 5,000 subkeys"),
        thin(100),
        wide(25000),
        deep(512),
        flat(100001),
    ]


def restore_reg(root, progid, shape):
    top = "%s\\Software\\Classes\\%s" % (regfiles.LONG_ROOTS[root], progid)
    lines = []
    for path, values in shape.keys:
        lines.append("[%s]" % (top + ("\\" + path if path else "")))
        lines += [regfiles._value_line(*value) for value in values]
        lines.append("")
    return regfiles._file_bytes(lines)


def restore_image(root, progid, shape):
    top = "Software\\Classes\\" + progid
    parts = []
    for path, values in shape.keys:
        parts.append(regfiles._image_key(root, top + ("\\" + path if path else "")))
        parts += [
            regfiles._image_value(name, value_type, regfiles._raw(value_type, data))
            for name, value_type, data in values
        ]
    return b"".join(parts)
