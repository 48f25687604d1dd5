"""Small file helpers shared by the runner and the collector."""
import datetime
import functools
import os
import re
import tempfile


def new_file_mode(executable=False):
    """The mode open(..., 0666) (0777 for a script) gives a new file under the current umask."""
    mask = os.umask(0)
    os.umask(mask)
    return (0o777 if executable else 0o666) & ~mask


class WriteError(OSError):
    """A file of the output folder that could not be written (a full disk, a file-size
    limit); whatever it replaced or extended is as it was."""

    def __init__(self, path, error):
        super().__init__(error.errno, error.strerror, path)


def write_atomically(path, text, durable=True):
    """Replaces `path` by `text` (or bytes) whole: a temporary file in the same folder, renamed.
    `durable` also flushes it to disk first, so that it survives a power cut; a run's own
    small files skip that, since a run lost that way merely runs again. The file keeps the
    mode a plain write would leave: the old file's, or the umask's for a new one (mkstemp
    alone makes it private, which a shared project folder cannot read)."""
    folder = os.path.dirname(os.path.abspath(path))
    try:
        mode = os.stat(path).st_mode & 0o7777
    except OSError:
        mode = new_file_mode()
    handle, temporary = tempfile.mkstemp(prefix=".tmp-", dir=folder)
    try:
        binary = isinstance(text, bytes)
        with os.fdopen(handle, "wb" if binary else "w", encoding=None if binary else "utf-8",
                       newline=None if binary else "") as stream:
            os.fchmod(stream.fileno(), mode)
            stream.write(text)
            if durable:
                stream.flush()
                os.fsync(stream.fileno())
        os.replace(temporary, path)
    except BaseException as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(error, OSError) and not isinstance(error, WriteError):
            raise WriteError(path, error) from None
        raise


def append_whole(path, text):
    """Appends `text` (or bytes) to `path` whole or not at all: a write cut short (a full
    disk) is taken back, so that a log of one line per entry never ends in half a line."""
    data = text if isinstance(text, bytes) else text.encode("utf-8")
    try:
        handle = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC, 0o666)
    except OSError as error:
        raise WriteError(path, error) from None
    try:
        size = os.fstat(handle).st_size
        done = 0
        try:
            while done < len(data):
                done += os.write(handle, data[done:])
        except OSError as error:
            try:
                os.ftruncate(handle, size)
            except OSError:
                pass
            raise WriteError(path, error) from None
    finally:
        os.close(handle)


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


_NUMBER = re.compile(r"(\d+(?:\.\d+)?)")


@functools.lru_cache(maxsize=None)
def natural_key(text):
    """Orders r100-2 before r100-10 and r100-0.05 before r100-0.2: numbers (digits, with
    a decimal part) compare by their values, equal values (0.5, 0.50) by their text."""
    return tuple((0, float(part) if "." in part else int(part), part) if part[0].isdigit() else (1, 0, part)
                 for part in _NUMBER.split(text) if part != "")
