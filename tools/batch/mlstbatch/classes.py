"""Instance classes: the attributes of an instance (its counts, its comment lines, the
--attributes table) and the classes they name."""
import csv
import io


DEFAULT_GROUP_BY = ("n", "l", "d")
# Short names of attributes that every instance has or that the generator writes.
ATTRIBUTE_ALIASES = {"n": "V", "l": "L", "e": "E", "d": "density", "b": "per-label"}


def parse_attributes(text, source):
    """A CSV table of instance attributes: a header whose first column is `instance`, then
    one line per instance name. Values are kept as text; empty cells are left out."""
    reader = csv.reader(io.StringIO(text))
    try:
        header = [cell.strip() for cell in next(reader)]
    except StopIteration:
        raise ValueError("%s: the table is empty; its first line names the columns, instance first" % source) \
            from None
    if not header or header[0] != "instance" or len(header) < 2:
        raise ValueError("%s:1: the first line names the columns: instance, then one or more attributes" % source)
    if len(set(header)) != len(header) or "" in header:
        raise ValueError("%s:1: every column needs a name of its own" % source)
    table = {}
    for number, cells in enumerate(reader, 2):
        if not cells or not "".join(cells).strip():
            continue
        if len(cells) > len(header):
            raise ValueError("%s:%d: %d cells under %d columns" % (source, number, len(cells), len(header)))
        name = cells[0].strip()
        if not name:
            raise ValueError("%s:%d: no instance name" % (source, number))
        entry = table.setdefault(name, {})
        for key, value in zip(header[1:], cells[1:]):
            if value.strip():
                entry[key] = value.strip()
    return table


def set_attributes(rows, attributes):
    """An instance's attributes: its counts, its comment lines (`c density 0.2`), then the
    --attributes table, which wins. None of them is part of a run's identity."""
    for row in rows:
        record = row.record
        values = {}
        for key in ("V", "E", "L"):
            if record.get(key) is not None:
                values[key] = str(record[key])
        for key, value in (record.get("attributes") or {}).items():
            values[key] = str(value)
        if record.get("density") is not None:
            values["density"] = "%g" % record["density"]
        values.update(attributes.get(row.instance, {}))
        row.attributes = values


def attribute(row, name):
    """The value of an attribute by its name or short name; '' when the instance has none."""
    value = row.attributes.get(name)
    if value is None:
        value = row.attributes.get(ATTRIBUTE_ALIASES.get(name, name), "")
    return value


def class_value(text):
    """An attribute value in a class key: numbers order as numbers."""
    try:
        number = float(text)
    except ValueError:
        return text
    return int(number) if number.is_integer() and "." not in text and "e" not in text.lower() else number


def default_group_by(rows):
    """n, l, d, and b (edges per label) when planted instances are among the current ones."""
    if any(row.current and attribute(row, "b") for row in rows):
        return DEFAULT_GROUP_BY + ("b",)
    return DEFAULT_GROUP_BY
