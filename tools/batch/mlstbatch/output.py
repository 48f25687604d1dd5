"""What the runner prints: every message is a line on standard output, and a reader that
goes away never stops the batch."""
import errno
import os
import sys


def show(text):
    """Writes to standard output. A reader that went away (mlst-batch ... | head -1) never
    stops the batch: from then on the output goes nowhere, and the runs, the records and
    the collection carry on to the end."""
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except (BrokenPipeError, ValueError):
        # ValueError: the stream was closed by an earlier failure to flush.
        _drop_output()
    except OSError as error:
        if error.errno != errno.EPIPE:
            raise
        _drop_output()


def _drop_output():
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(null, sys.stdout.fileno())
    except (OSError, ValueError):
        sys.stdout = open(os.devnull, "w", encoding="utf-8")
    finally:
        os.close(null)


def say(line):
    show("mlst-batch: %s\n" % line)


def plural(count, noun):
    return "%d %s%s" % (count, noun, "" if count == 1 else "s")
