"""Small file helpers shared by the runner and the collector."""
import datetime
import functools
import os
import re
import tempfile


def write_atomically(path, text, durable=True):
    """Replaces `path` by `text` whole: a temporary file in the same folder, renamed.
    `durable` also flushes it to disk first, so that it survives a power cut; a run's own
    small files skip that, since a run lost that way merely runs again."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".tmp-", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as stream:
            stream.write(text)
            if durable:
                stream.flush()
                os.fsync(stream.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


_DIGITS = re.compile(r"(\d+)")


@functools.lru_cache(maxsize=None)
def natural_key(text):
    """Orders r100-2 before r100-10: digit runs compare as numbers."""
    return tuple((0, int(part), "") if part.isdigit() else (1, 0, part) for part in _DIGITS.split(text) if part != "")
