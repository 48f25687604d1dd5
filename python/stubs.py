"""Writes the type stubs of the package mlst, mlst/__init__.pyi, from the package as it
imports: every public class and function with its annotated signature. The solvers'
keywords come from their option tables at import time, so the stubs follow the table
without being typed again. Run by the build with the built package's parent folder:

    stubs.py FOLDER        writes FOLDER/mlst/__init__.pyi
"""

import inspect
import os
import sys

HEADER = '''\
# The type stubs of the package mlst, written by python/stubs.py from the built package.
from __future__ import annotations

import os
import re
from typing import Any, Callable, Hashable, Iterable, List, Optional, Tuple

'''


def default_text(value):
    if value is None or isinstance(value, (bool, int, float, str)):
        return repr(value)
    return "..."


def annotation_text(annotation):
    if annotation is inspect.Parameter.empty:
        return None
    return annotation if isinstance(annotation, str) else inspect.formatannotation(annotation)


def signature_text(function, indent=""):
    signature = inspect.signature(function)
    parts = []
    keyword_only_started = False
    positional_only = False
    parameters = list(signature.parameters.values())
    for parameter in parameters:
        if parameter.kind is parameter.POSITIONAL_ONLY:
            positional_only = True
        elif positional_only:
            parts.append("/")
            positional_only = False
        if parameter.kind is parameter.KEYWORD_ONLY and not keyword_only_started:
            parts.append("*")
            keyword_only_started = True
        if parameter.kind is parameter.VAR_POSITIONAL:
            keyword_only_started = True
        text = {parameter.VAR_POSITIONAL: "*", parameter.VAR_KEYWORD: "**"}.get(parameter.kind, "") + parameter.name
        annotation = annotation_text(parameter.annotation)
        if annotation is not None:
            text += ": " + annotation
        if parameter.default is not parameter.empty:
            text += (" = " if annotation is not None else "=") + default_text(parameter.default)
        parts.append(text)
    if positional_only:
        parts.append("/")
    returned = annotation_text(signature.return_annotation)
    tail = ")" + (" -> " + returned if returned is not None else "")
    one_line = "(" + ", ".join(parts) + tail
    if len(one_line) <= 100:
        return one_line
    return "(\n" + "".join(f"{indent}    {part},\n" for part in parts) + indent + tail


def function_lines(name, function, indent=""):
    return [f"{indent}def {name}{signature_text(function, indent)}: ..."]


def class_lines(package, name, cls):
    public = {id(getattr(package, other)) for other in package.__all__ if other != "__version__"}
    bases = [base.__name__ for base in cls.__bases__
             if id(base) in public or (base.__module__ == "builtins" and base is not object)]
    lines = [f"class {name}" + (f"({', '.join(bases)})" if bases else "") + ":"]
    body = []
    for attribute, annotation in cls.__dict__.get("__annotations__", {}).items():
        body.append(f"    {attribute}: {annotation_text(annotation)}")
    for member, value in cls.__dict__.items():
        if member.startswith("_") and member != "__init__":
            continue
        if isinstance(value, property):
            returned = annotation_text(inspect.signature(value.fget).return_annotation)
            body += ["    @property", f"    def {member}(self) -> {returned}: ..."]
        elif isinstance(value, staticmethod):
            body += ["    @staticmethod"] + function_lines(member, value.__func__, "    ")
        elif isinstance(value, classmethod):
            body += ["    @classmethod"] + function_lines(member, value.__func__, "    ")
        elif inspect.isfunction(value):
            body += function_lines(member, value, "    ")
    return lines + (body or ["    ..."])


def stubs(package):
    lines = [HEADER.rstrip("\n"), "", "__version__: str"]
    for name in package.__all__:
        if name == "__version__":
            continue
        value = getattr(package, name)
        lines.append("")
        if inspect.isclass(value):
            lines += class_lines(package, name, value)
        elif callable(value):
            lines += function_lines(name, value)
        else:
            raise SystemExit(f"stubs.py: mlst.{name} is neither a class nor a function")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: stubs.py FOLDER")
    folder = sys.argv[1]
    sys.path.insert(0, folder)
    import mlst

    text = stubs(mlst)
    path = os.path.join(folder, "mlst", "__init__.pyi")
    # Written whole: a build interrupted here leaves no half of it for the next one.
    with open(path + ".tmp", "w") as handle:
        handle.write(text)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
