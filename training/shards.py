"""Selfplay, match and analysis shards, run directly or on a Dask cluster.

A shard is one independent run of `corvane selfplay` (a seed and a game
count), of `corvane match --part I N` (a slice of the openings) or of
`corvane analyse --part I N` (a slice of a game collection). It
carries the nets it plays with as bytes, runs in a fresh temporary folder
(so it sees no nets, text nets or parameter files but its own) and returns
its games as PDN text with the tool's output. Shards are merged in shard
order, so the merged games do not depend on where or when a shard ran.

On a cluster every worker machine needs the same corvane executable at the
path given (build the project there, or copy the binary), and the
repository root on PYTHONPATH, so that it imports this package.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, Tuple

from training import files

Shard = Dict[str, Any]
ShardResult = Dict[str, str]

SUMMARY = re.compile(r"^A: \+(\d+) =(\d+) -(\d+)", re.M)


class ShardError(Exception):
    pass


def run_shard(shard: Shard) -> ShardResult:
    """Runs one shard; shard is a dict:
        kind       "selfplay", "match" or "analyse"
        corvane    path of the executable
        nets       bytes of the nets file selfplay plays with (selfplay),
                   or a pair of such bytes, A then B (match); none for
                   analyse, which uses the program's own nets
        openings   (match, optional) bytes of an openings file, played in
                   place of the 3-ply openings
        inputs     the game files' bytes, in order (analyse)
        args       further command-line words
    Returns {"pdn": str, "output": str}."""
    folder = tempfile.mkdtemp(prefix="corvane-shard-")
    try:
        if shard["kind"] == "selfplay":
            files.write_bytes(os.path.join(folder, "Nets24.cvn"), shard["nets"])
            command = [shard["corvane"], "selfplay", "games.pdn"] + list(shard["args"])
        elif shard["kind"] == "match":
            # Relative names: they are the players' names in the games, which
            # must not depend on the temporary folder.
            names = []
            for tag, image in zip("AB", shard["nets"]):
                files.write_bytes(os.path.join(folder, tag + ".cvn"), image)
                names.append(tag + ".cvn")
            command = [shard["corvane"], "match", names[0], names[1], "--out", "games.pdn"] + list(shard["args"])
            if shard.get("openings") is not None:
                files.write_bytes(os.path.join(folder, "openings.fen"), shard["openings"])
                command += ["--openings", "openings.fen"]
        elif shard["kind"] == "analyse":
            names = []
            for i, image in enumerate(shard["inputs"]):
                names.append("in%d.pdn" % i)
                files.write_bytes(os.path.join(folder, names[-1]), image)
            command = [shard["corvane"], "analyse", "games.pdn"] + names + list(shard["args"])
        else:
            raise ShardError("unknown shard kind " + repr(shard["kind"]))
        done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            raise ShardError("%s failed (exit %d):\n%s" % (" ".join(command), done.returncode, done.stdout[-2000:]))
        # Analysed games keep their "\r\n" line ends, as a direct run writes them.
        newline = "" if shard["kind"] == "analyse" else None
        with open(os.path.join(folder, "games.pdn"), newline=newline) as games:
            return {"pdn": games.read(), "output": done.stdout}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_shards(shards_to_run: Sequence[Shard], scheduler: Optional[str] = None, local: bool = False,
               workers: Optional[int] = None,
               on_result: Optional[Callable[[int, ShardResult], object]] = None) -> List[ShardResult]:
    """Runs the shards and returns their results in shard order.

    local: run them one after another in this process (no Dask).
    scheduler: address of a running Dask scheduler ("tcp://host:8786");
    without one a local cluster of `workers` processes (default: the
    machine's cores) is started for the call.
    on_result(index, result) is called as each shard finishes (in the order
    they finish), so a caller can keep finished shards across a stop."""
    results = [None] * len(shards_to_run)

    def finished(index, result):
        results[index] = result
        if on_result:
            on_result(index, result)

    if local:
        for index, shard in enumerate(shards_to_run):
            finished(index, run_shard(shard))
        return results
    from dask.distributed import Client, LocalCluster, as_completed

    def gather(client):
        futures = client.map(run_shard, shards_to_run, pure=False)
        index_of = {future.key: index for index, future in enumerate(futures)}
        for future in as_completed(futures):
            finished(index_of[future.key], future.result())
        return results

    if scheduler:
        try:
            client = Client(scheduler)
        except (OSError, ValueError) as error:  # refused, timed out, no such host, or not an address
            raise ShardError("can't reach the Dask scheduler at %s (%s)" % (scheduler, error)) from None
        with client:
            return gather(client)
    n = workers or os.cpu_count() or 1
    with LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        return gather(client)


def selfplay_shards(corvane: str, nets_bytes: bytes, seed: int, shards: int, games_per_shard: int, depth: int,
                    extra: Iterable[str] = ()) -> List[Shard]:
    return [{"kind": "selfplay", "corvane": corvane, "nets": nets_bytes,
             "args": ["--games", str(games_per_shard), "--depth", str(depth), "--seed", str(seed + i)] + list(extra)}
            for i in range(shards)]


def match_shards(corvane: str, nets_a: bytes, nets_b: bytes, shards: int, limit_args: Iterable[str],
                 extra: Iterable[str] = (), openings: Optional[bytes] = None) -> List[Shard]:
    """openings: bytes of an openings file (FEN lines or PDN), or None for
    the match tool's 216 three-ply openings."""
    return [{"kind": "match", "corvane": corvane, "nets": (nets_a, nets_b), "openings": openings,
             "args": list(limit_args) + ["--part", str(i), str(shards), "--concurrency", "1"] + list(extra)}
            for i in range(shards)]


def analyse_shards(corvane: str, inputs: Iterable[bytes], shards: int, limit_args: Iterable[str],
                   extra: Iterable[str] = ()) -> List[Shard]:
    """Shards of `corvane analyse` over the game files' bytes: shard i takes
    the i-th of `shards` consecutive slices of all their games, so the
    merged output (merge_pdn) is the games of a single run, in order."""
    return [{"kind": "analyse", "corvane": corvane, "inputs": list(inputs),
             "args": list(limit_args) + ["--part", str(i), str(shards)] + list(extra)}
            for i in range(shards)]


def match_score(results: Iterable[ShardResult]) -> Tuple[int, int, int]:
    """Sums A's wins, draws and losses over match shard results."""
    wins = draws = losses = 0
    for result in results:
        found = SUMMARY.findall(result["output"])
        if not found:
            raise ShardError("a match shard printed no result line")
        w, d, l = (int(x) for x in found[-1])
        wins, draws, losses = wins + w, draws + d, losses + l
    return wins, draws, losses


def merge_pdn(results: Iterable[ShardResult]) -> str:
    return "".join(result["pdn"] for result in results)
