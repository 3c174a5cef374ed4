"""Reading the training data that `corvane exporttraining` writes.

Each training group has two files in an "NN" folder:

    <Group>Data.dat    records of 121 bytes, one per input of the late-endgame
                       net: table-1 features 0..119 (the pieces) and input 120
                       (1 when Black is to move), each 0 or 1
    <Group>Labels.dat  one little-endian float32 per record: the target,
                       1 meaning a Black win

Every position is written twice, as itself and as its colour-flipped twin
(board turned half a turn, colours and side to move exchanged, label 1 - t).

Table-1 feature numbers (bit index s of the square, 0..31):
    White man s - 4 (0..27)   White king 28 + s   Black man 60 + s   Black king 88 + s
"""

from __future__ import annotations

from typing import Sequence, Tuple

import os

import numpy as np

RECORD_BYTES = 121
TABLE_FEATURES = 120
SIDE_INPUT = 120          # the late-endgame net's "Black to move" input
MAX_PIECES = 24
PAD = TABLE_FEATURES      # index of the all-zero row used to pad feature lists

GROUPS = ("CheckersEarly", "CheckersMid", "CheckersEnd", "CheckersLateEnd", "CheckersEarlyMid")


class DataError(Exception):
    """Training data that cannot be used; the message says why."""


def _flip_table():
    # Table-2 feature (minus 120) of the piece behind each table-1 feature:
    # the same piece with its colour exchanged on bit index 31 - s.
    flip = np.empty(TABLE_FEATURES + 1, dtype=np.int64)
    for f in range(TABLE_FEATURES):
        is_man = f < 28 or 60 <= f < 88
        flip[f] = 87 - f if is_man else 147 - f
    flip[PAD] = PAD
    return flip


FLIP = _flip_table()


def read_group(folder: str, group: str) -> Tuple[np.ndarray, np.ndarray]:
    """Returns (records uint8 [N, 121], labels float32 [N]) of one group.

    Missing files give empty arrays; files whose sizes disagree, labels that
    are NaN or outside 0..1, and record bytes other than 0 and 1 raise
    DataError.
    """
    data_path = os.path.join(folder, group + "Data.dat")
    label_path = os.path.join(folder, group + "Labels.dat")
    if not os.path.isfile(data_path) and not os.path.isfile(label_path):
        return np.zeros((0, RECORD_BYTES), np.uint8), np.zeros(0, np.float32)
    for path in (data_path, label_path):
        if not os.path.isfile(path):
            raise DataError(f"{path} is missing (its partner file exists)")
    data_size = os.path.getsize(data_path)
    label_size = os.path.getsize(label_path)
    if data_size % RECORD_BYTES != 0:
        raise DataError(f"{data_path}: {data_size} bytes is not a whole number of {RECORD_BYTES}-byte records")
    if label_size % 4 != 0:
        raise DataError(f"{label_path}: {label_size} bytes is not a whole number of float32 labels")
    count = data_size // RECORD_BYTES
    if label_size // 4 != count:
        raise DataError(f"{data_path} holds {count} records but {label_path} holds {label_size // 4} labels")
    records = np.fromfile(data_path, dtype=np.uint8).reshape(count, RECORD_BYTES)
    labels = np.fromfile(label_path, dtype="<f4").astype(np.float32)
    if count and records.max() > 1:
        raise DataError(f"{data_path}: record bytes must be 0 or 1")
    bad = ~((labels >= 0.0) & (labels <= 1.0))  # NaN fails both comparisons
    if bad.any():
        first = int(np.argmax(bad))
        raise DataError(f"{label_path}: label {first} is {labels[first]!r}, outside 0..1")
    return records, labels


def read_groups(folders: Sequence[str], group: str) -> Tuple[np.ndarray, np.ndarray]:
    """Concatenates one group's records and labels over several NN folders."""
    parts = [read_group(folder, group) for folder in folders]
    records = np.concatenate([p[0] for p in parts]) if parts else np.zeros((0, RECORD_BYTES), np.uint8)
    labels = np.concatenate([p[1] for p in parts]) if parts else np.zeros(0, np.float32)
    return records, labels


def feature_lists(records: np.ndarray, with_side: bool = False) -> np.ndarray:
    """Active feature indices of each record, padded with PAD: int64 [N, K].

    With with_side the side-to-move input (120) is included when set, as the
    late-endgame net sees it; K is then 25 and the padding index 121.
    """
    width = RECORD_BYTES if with_side else TABLE_FEATURES
    pad = width
    active = records[:, :width].astype(bool)
    counts = active.sum(axis=1)
    k = max(int(counts.max()) if len(counts) else 0, 1)
    if k > MAX_PIECES + (1 if with_side else 0):
        raise DataError(f"a record has {k} active inputs, more than a position can have")
    out = np.full((len(records), k), pad, dtype=np.int64)
    rows, cols = np.nonzero(active)
    # np.nonzero walks row by row, so each row's columns come in order.
    starts = np.concatenate([[0], np.cumsum(counts)[:-1]])
    slot = np.arange(len(rows)) - np.repeat(starts, counts)
    out[rows, slot] = cols
    return out


def black_to_move(records: np.ndarray) -> np.ndarray:
    """Mask of the records with Black to move. The perspective nets are
    trained on these: a White-to-move position's net is derived from the
    Black-to-move net of its colour-flipped twin, which the data also holds."""
    return records[:, SIDE_INPUT] == 1


def split_holdout(count: int, fraction: float, seed: int) -> Tuple[np.ndarray, np.ndarray]:
    """A fixed random split: (train indices, held-out indices)."""
    rng = np.random.default_rng(seed)
    order = rng.permutation(count)
    held = int(round(count * fraction))
    return np.sort(order[held:]), np.sort(order[:held])
