"""Writing trained nets as the engine's text nets: the configuration file
"NN/CheckersPerspective.txt" and one "NN/<name>Weights.txt" per net.

A weights file lists every layer's weights input-major (for input 0 all
outputs, then input 1, ...) followed by its biases; lines holding "Layer"
are headings the engine skips. Values are written as exact multiples of
1/256 so that the engine's trunc(v * 256) gives back the 16-bit value.

The files are laid out so that savenets can pack them into a nets file:
both nets of a phase get the group's table expanded into two equal
diagonal blocks (zeros elsewhere), EarlyMid uses Early's table, and each
White-to-move net is the Black-to-move net with layer 1's input halves
exchanged and the output layer negated.
"""

from __future__ import annotations

import os
import shutil
from typing import Any, List, Sequence, Tuple

import numpy as np

from training import files

PHASES = ("Early", "EarlyMid", "Mid", "End")
PHASE_GROUP = (0, 0, 1, 2)
GROUP_KEYS = ("noking", "mid", "end")


def net_names() -> List[str]:
    names = ["CheckersLateEnd"]
    for phase in PHASES:
        names += ["CheckersP" + phase + "B", "CheckersP" + phase + "W"]
    return names


def _write_values(out, values):
    flat = np.asarray(values, dtype=np.int64).ravel()
    for start in range(0, len(flat), 16):
        out.write(" ".join("%.8f" % (v / 256.0) for v in flat[start:start + 16]))
        out.write("\n")


def write_weights_file(path: str, layers: Sequence[Tuple[np.ndarray, np.ndarray]]) -> None:
    """layers: list of (weights [inputs, outputs] input-major, biases [outputs])
    in 16-bit units."""
    def fill(out):
        for k, (w, b) in enumerate(layers):
            out.write("Layer %d weights %d x %d\n" % (k, w.shape[0], w.shape[1]))
            _write_values(out, w)
            out.write("Layer %d biases\n" % k)
            _write_values(out, b)

    files.write_file(path, fill)


def expand_table(table: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """A group's table [121, A] as a perspective first layer: weights
    [240, 2A] (two equal diagonal blocks) and biases [2A]."""
    half = table.shape[1]
    weights = np.zeros((240, 2 * half), dtype=np.int64)
    weights[:120, :half] = table[:120]
    weights[120:, half:] = table[:120]
    return weights, np.concatenate([table[120], table[120]])


def white_to_move_layers(black_layers: List[Tuple[np.ndarray, np.ndarray]], half: int) -> List[Tuple[np.ndarray, np.ndarray]]:
    """Layers 1-3 of the White-to-move net from the Black-to-move net's:
    layer 1 with its two input halves exchanged, layer 2 unchanged, the
    output layer negated."""
    (w1, b1), (w2, b2), (w3, b3) = black_layers
    w1_white = np.roll(w1, half, axis=0)  # input-major: row i <- row (i + A) mod 2A
    return [(w1_white, b1.copy()), (w2.copy(), b2.copy()), (-w3, -b3)]


def write_text_nets(folder: str, late_end: Any, groups: Sequence[Any], int8: bool = True) -> None:
    """Writes the configuration and the nine weights files into folder/NN.

    late_end: the LateEndNet; groups: the three PerspectiveGroup models
    (noking with heads Early and EarlyMid, mid, end)."""
    # The ten files are written into NN.tmp and put in NN's place only when
    # all are written, so a failure (a full disk) leaves an earlier NN whole
    # and no part-written one.
    final_dir = os.path.join(folder, "NN")
    nn_dir = final_dir + ".tmp"
    shutil.rmtree(nn_dir, ignore_errors=True)
    os.makedirs(nn_dir)
    try:
        _write_nets_into(nn_dir, late_end, groups, int8)
    except BaseException:
        shutil.rmtree(nn_dir, ignore_errors=True)
        raise
    old_dir = final_dir + ".old"
    shutil.rmtree(old_dir, ignore_errors=True)
    if os.path.exists(final_dir):
        os.replace(final_dir, old_dir)
    os.replace(nn_dir, final_dir)
    shutil.rmtree(old_dir, ignore_errors=True)


def _write_nets_into(nn_dir, late_end, groups, int8):
    halves = [g.half for g in groups]
    hiddens = [g.heads[0].l1.out_features for g in groups]

    rows, bias = late_end.integer_first_layer()
    write_weights_file(os.path.join(nn_dir, "CheckersLateEndWeights.txt"),
                       [(rows, bias)] + late_end.head.integer_layers())

    heads = [(0, 0), (0, 1), (1, 0), (2, 0)]  # (group, head) of each phase
    for phase, (g, h) in zip(PHASES, heads):
        group = groups[g]
        first = expand_table(group.table.integer_table())
        black = group.heads[h].integer_layers()
        write_weights_file(os.path.join(nn_dir, "CheckersP" + phase + "BWeights.txt"), [first] + black)
        write_weights_file(os.path.join(nn_dir, "CheckersP" + phase + "WWeights.txt"),
                           [first] + white_to_move_layers(black, group.half))

    config = "".join("%s %d\n" % (key, a) for key, a in zip(GROUP_KEYS, halves))
    config += "".join("hidden_%s %d\n" % (key, b) for key, b in zip(GROUP_KEYS, hiddens))
    config += "int8 %d\n" % (1 if int8 else 0)
    grids = {h.int8_grid for g in groups for h in g.heads}
    assert len(grids) == 1, "one 8-bit grid for all nets"
    if grids == {64}:
        config += "int8_grid 64\n"
    files.write_text(os.path.join(nn_dir, "CheckersPerspective.txt"), config)


def read_config(path: str) -> Tuple[List[int], List[int], int]:
    """(A[3], B[3], the 8-bit grid) from a text-net configuration, with the
    engine's rules: pairs of a word and an integer in file order until one
    fails to read; defaults 224, 224, 192, 32 and 16 (int8_grid 64 is the
    fine grid, any other value the coarse one)."""
    halves = [224, 224, 192]
    hiddens = [32, 32, 32]
    grid = 16
    with open(path) as f:
        words = f.read().split()
    for i in range(0, len(words) - 1, 2):
        key, value = words[i], words[i + 1]
        try:
            number = int(value)
        except ValueError:
            break
        if key in GROUP_KEYS:
            halves[GROUP_KEYS.index(key)] = number
        elif key == "hidden":
            hiddens = [number] * 3
        elif key.startswith("hidden_") and key[7:] in GROUP_KEYS:
            hiddens[GROUP_KEYS.index(key[7:])] = number
        elif key == "int8_grid":
            grid = 64 if number == 64 else 16
    return halves, hiddens, grid
