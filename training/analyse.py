"""Analyses game collections on a Dask cluster: `corvane analyse` split into
shards (consecutive slices of the games, shards.analyse_shards), run on the
scheduler's workers or on a local cluster, and merged in shard order into
one output, the same games a single run writes.

    python3 -m training.analyse out.pdn in.pdn [more] [--depth D | --time S]
        [--threads T] [--hash MB] [--shards N] [--scheduler ADDRESS | --local]
        [--workers W] [--corvane PATH]

`corvane analyse ... --scheduler ADDRESS` (or `--cluster W`) runs this
driver (by its path, with the repository root on PYTHONPATH). Every worker
needs the corvane executable at the same path.
"""

from __future__ import annotations

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
from typing import Optional, Sequence

from training import files, shards

HERE = os.path.dirname(os.path.abspath(__file__))


# The most corvane analyse reads of one input file.
MAX_INPUT_BYTES = 1 << 30


def output_problem(path: str) -> str:
    """Why the output cannot be written, as the tool says it ("" when it
    can): its folder is missing or not ours, or it is a folder."""
    folder = os.path.dirname(os.path.abspath(path))
    if os.path.isdir(path):
        return " : it is a folder"
    if not os.path.isdir(folder):
        return " (No such file or directory)"
    if not os.access(folder, os.W_OK | os.X_OK):
        return " (Permission denied)"
    return ""


def input_problem(path: str) -> str:
    """Why an input cannot be read, as the tool says it ("" when it can). A
    FIFO or a device is never opened: opening a FIFO waits for a writer."""
    try:
        info = os.stat(path)
    except OSError as error:
        return " (%s)" % error.strerror
    if stat.S_ISDIR(info.st_mode):
        return " : it is a folder"
    if not stat.S_ISREG(info.st_mode):
        return " : it is not a regular file (a FIFO, a device or a socket)"
    if info.st_size > MAX_INPUT_BYTES:
        return " : it is larger than %d bytes" % MAX_INPUT_BYTES
    return ""


def check_games(corvane: str, output: str, inputs: Sequence[str]) -> Optional[str]:
    """Runs the tool's own checks of the inputs before any shard starts (the
    games read, not all skipped), through a run whose part holds no game.
    Returns the tool's message in the user's names, or None when the
    inputs have games to analyse."""
    folder = tempfile.mkdtemp(prefix="corvane-analyse-check-")
    try:
        probe = os.path.join(folder, "check.pdn")
        command = [corvane, "analyse", probe] + [os.path.abspath(p) for p in inputs] + \
            ["--depth", "1", "--hash", "1", "--part", "0", "1000000000"]
        try:
            done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        except OSError as error:
            return "Can't run %s (%s)" % (corvane, error.strerror)
        if done.returncode == 0:
            return None
        text = done.stdout.replace(probe, output)
        for path in inputs:
            text = text.replace(os.path.abspath(path), path)
        return text.rstrip("\n")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Annotate PDN games with corvane analyse, in shards on Dask.")
    parser.add_argument("output")
    parser.add_argument("inputs", nargs="+")
    limit = parser.add_mutually_exclusive_group()
    limit.add_argument("--depth", type=int)
    limit.add_argument("--time", type=float)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--hash", type=int)
    parser.add_argument("--shards", type=int, help="slices of the games (default: four per worker, or 8)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running Dask scheduler")
    where.add_argument("--local", action="store_true", help="run the shards one after another, without Dask")
    parser.add_argument("--workers", type=int, help="processes of the local cluster (default: the cores)")
    parser.add_argument("--corvane", default=os.path.join(os.path.dirname(HERE), "build", "corvane"))
    a = parser.parse_args(argv)

    # Everything that would stop the run is checked before any shard runs:
    # the output's folder, the inputs, and their games.
    if os.path.abspath(a.output) in {os.path.abspath(p) for p in a.inputs}:
        print("Can't write %s : it is one of the input files" % a.output)
        return 1
    problem = output_problem(a.output)
    if problem:
        print("Can't write %s%s" % (a.output, problem))
        return 1
    inputs = []
    for path in a.inputs:
        problem = input_problem(path)
        if not problem:
            try:
                with open(path, "rb") as f:
                    inputs.append(f.read())
            except OSError as error:
                problem = " (%s)" % error.strerror
        if problem:
            print("Can't read %s%s" % (path, problem))
            return 1
    message = check_games(os.path.abspath(a.corvane), a.output, a.inputs)
    if message is not None:
        print(message)
        return 1
    words = []
    if a.depth is not None:
        words += ["--depth", str(a.depth)]
    if a.time is not None:
        words += ["--time", str(a.time)]
    words += ["--threads", str(a.threads)]
    if a.hash is not None:
        words += ["--hash", str(a.hash)]
    count = a.shards or 4 * (a.workers or os.cpu_count() or 2)
    todo = shards.analyse_shards(os.path.abspath(a.corvane), inputs, count, words)
    done = [0]

    def finished(index, result):
        done[0] += 1
        print("shard %d of %d done (%d finished)" % (index + 1, count, done[0]), flush=True)

    try:
        results = shards.run_shards(todo, scheduler=a.scheduler, local=a.local, workers=a.workers,
                                    on_result=finished)
    except shards.ShardError as error:
        print(error)
        return 1
    try:
        files.write_text(a.output, shards.merge_pdn(results))
    except OSError as error:
        print("Can't write %s (%s)" % (a.output, error.strerror))
        return 1
    print("done : %d shards merged into %s" % (count, a.output))
    return 0


if __name__ == "__main__":
    sys.exit(main())
