"""The one way the training code writes a file that is kept.

Every writer goes through write_file: the bytes go to a temporary file
beside the target (NAME.tmp.<process>.<n>), are flushed and synced to the
disk, and the temporary is renamed over the target (only ever a regular
file), so a full disk, an
error or a kill part way leaves the old file whole; on a failure the
temporary is removed. The folder is synced after the rename, so the new
name survives a crash too."""

from __future__ import annotations

import errno
import itertools
import json
import os
import shutil
from typing import IO, Any, Callable

_numbers = itertools.count()


def write_file(path: str, fill: Callable[[IO[Any]], object], binary: bool = False) -> None:
    """Writes path through a synced temporary: fill(out) writes the content
    to out, a text file (newlines as given) or, with binary, a byte file.
    A symbolic link is written through (the file it leads to is replaced
    and the link stays); a path that is there and is not a regular file (a
    folder, a FIFO, a device) is refused with an OSError, never replaced."""
    path = os.path.realpath(path)
    if os.path.lexists(path) and not os.path.isfile(path):
        raise OSError(errno.EEXIST, "it is not a regular file", path)
    temporary = "%s.tmp.%d.%d" % (path, os.getpid(), next(_numbers))
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
    try:
        with (os.fdopen(descriptor, "wb") if binary else os.fdopen(descriptor, "w", newline="")) as out:
            fill(out)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
    _sync_folder(os.path.dirname(os.path.abspath(path)))


def write_text(path: str, text: str) -> None:
    write_file(path, lambda out: out.write(text))


def write_bytes(path: str, data: bytes) -> None:
    write_file(path, lambda out: out.write(data), binary=True)


def write_json(path: str, value: Any, **options: Any) -> None:
    """json.dump of value into path (options as json.dump takes them)."""
    write_file(path, lambda out: json.dump(value, out, **options))


def copy_file(source: str, path: str) -> None:
    """Copies source's bytes into path through the same safe write."""
    with open(source, "rb") as data:
        write_file(path, lambda out: shutil.copyfileobj(data, out), binary=True)


def _sync_folder(folder: str) -> None:
    try:
        descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return  # a folder that cannot be opened for syncing (some file systems)
    try:
        os.fsync(descriptor)
    except OSError:
        pass
    finally:
        os.close(descriptor)
