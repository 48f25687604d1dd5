"""The output folder's locks: one batch at a time, and no runs twice at once."""
import errno
import fcntl
import os
import socket

from . import job
from .grid import Failed
from .output import say


class Lock:
    """One batch at a time in an output folder: an exclusive flock on OUT/.lock, held
    until the process ends."""

    def __init__(self, out, shown, wait):
        self.path = os.path.join(out, ".lock")
        self.handle = open(self.path, "a+")
        try:
            fcntl.flock(self.handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno not in (errno.EAGAIN, errno.EACCES):
                raise Failed("cannot lock the output folder '%s': %s" % (shown, error.strerror)) from None
            self.handle.seek(0)
            holder = self.handle.read().strip() or "another process"
            if not wait:
                raise Failed("another batch (%s) is writing into '%s'; wait for it to end, or give --wait"
                             % (holder, shown)) from None
            say("waiting for the batch (%s) that is writing into '%s'" % (holder, shown))
            fcntl.flock(self.handle, fcntl.LOCK_EX)
        self.handle.seek(0)
        self.handle.truncate()
        self.handle.write("pid %d on %s" % (os.getpid(), socket.gethostname()))
        self.handle.flush()


def wait_for_live_runs(out, shown, wait):
    """Refuses (or with --wait, waits) while runs of an earlier batch still hold the
    folder's live-runs lock: its runner may have been killed, or its Slurm tasks are
    still going, and running the same runs beside them would write the same files."""
    handle = os.open(os.path.join(out, job.LIVE), os.O_RDONLY | os.O_CREAT | os.O_CLOEXEC, 0o666)
    try:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno not in (errno.EAGAIN, errno.EACCES):
                return  # a file system without locks: the runs take none either
            if not wait:
                raise Failed("runs of an earlier batch are still going in '%s'; wait for them to end, or give "
                             "--wait" % shown) from None
            say("waiting for the runs of an earlier batch that are still going in '%s'" % shown)
            fcntl.flock(handle, fcntl.LOCK_EX)
    finally:
        os.close(handle)  # the runs of this batch take it shared
