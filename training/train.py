#!/usr/bin/env python3
"""Trains the nine nets from exporttraining's data and writes text nets.

    python3 -m training.train --data DIR [DIR ...] --out FOLDER [--epochs E] [--qat-epochs Q]
             [--batch N] [--lr LR] [--seed S] [--holdout F] [--config FILE]
             [--init MODEL.pt] [--int8-grid 16|64] [--threads T] [--report REPORT.json]

Each --data folder is an "NN" folder written by `corvane exporttraining`.
FOLDER receives NN/CheckersPerspective.txt, the nine NN/<net>Weights.txt
files (loaded by the engine when it runs in FOLDER, and packed by
`corvane savenets`), model.pt (the float models, for --init of the next
generation) and, with --report, the losses per epoch.

Four models are trained: the late-endgame net, and the three perspective
size groups (noking: Early and EarlyMid heads on one shared first layer;
mid; end). Exit code 1 with a message on unusable data.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import sys
import time
from typing import Any, Callable, Dict, Optional, Sequence

# Torch spreads each step over its own threads; OpenBLAS starting as many
# again inside every matrix product left twice as many threads as cores
# yielding to each other, and training ran at a quarter of its speed.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import torch  # noqa: E402
from torch import nn  # noqa: E402

from training import data as D  # noqa: E402
from training import files, textnets  # noqa: E402
from training import model as M  # noqa: E402

BUILTIN_HALVES = (256, 256, 128)
BUILTIN_HIDDENS = (16, 16, 16)


class Dataset:
    """Features, head index and labels of one model's records."""

    def __init__(self, features: torch.Tensor, heads: torch.Tensor, labels: torch.Tensor) -> None:
        self.features = torch.from_numpy(features)
        self.heads = torch.from_numpy(heads)
        self.labels = torch.from_numpy(labels)

    def __len__(self):
        return len(self.labels)

    def subset(self, index):
        index = torch.from_numpy(index)
        return Dataset(self.features[index].numpy(), self.heads[index].numpy(), self.labels[index].numpy())


def perspective_dataset(folders: Sequence[str], groups: Sequence[str]) -> Dataset:
    feats, heads, labels = [], [], []
    for k, group in enumerate(groups):
        records, y = D.read_groups(folders, group)
        black = D.black_to_move(records)
        records, y = records[black], y[black]
        if len(records):
            f = D.feature_lists(records)
            feats.append(f)
            heads.append(np.full(len(records), k, dtype=np.int64))
            labels.append(y)
    return _join(feats, heads, labels, D.PAD)


def late_end_dataset(folders: Sequence[str]) -> Dataset:
    records, y = D.read_groups(folders, "CheckersLateEnd")
    if not len(records):
        return _join([], [], [], 121)
    return _join([D.feature_lists(records, with_side=True)], [np.zeros(len(records), np.int64)], [y], 121)


def _join(feats, heads, labels, pad):
    if not feats:
        return Dataset(np.zeros((0, 1), np.int64), np.zeros(0, np.int64), np.zeros(0, np.float32))
    width = max(f.shape[1] for f in feats)
    padded = [np.pad(f, ((0, 0), (0, width - f.shape[1])), constant_values=pad) for f in feats]
    return Dataset(np.concatenate(padded), np.concatenate(heads), np.concatenate(labels).astype(np.float32))


def forward(model: nn.Module, batch_features: torch.Tensor, batch_heads: torch.Tensor, qat: bool) -> torch.Tensor:
    if isinstance(model, M.LateEndNet):
        return model(batch_features, qat)
    return model(batch_features, batch_heads, qat)


def evaluate_loss(model: nn.Module, dataset: Dataset, qat: bool, batch: int = 16384) -> float:
    if len(dataset) == 0:
        return float("nan")
    loss_fn = nn.BCEWithLogitsLoss(reduction="sum")
    total = 0.0
    with torch.no_grad():
        for start in range(0, len(dataset), batch):
            end = start + batch
            t = forward(model, dataset.features[start:end], dataset.heads[start:end], qat)
            total += loss_fn(t, dataset.labels[start:end]).item()
    return total / len(dataset)


def train_model(name: str, model: nn.Module, dataset: Dataset, args: argparse.Namespace,
                log: Callable[[str], None]) -> Dict[str, Any]:
    """Trains one model; returns its per-epoch record."""
    train_idx, held_idx = D.split_holdout(len(dataset), args.holdout, args.seed)
    train, held = dataset.subset(train_idx), dataset.subset(held_idx)
    record = {"net": name, "records": len(dataset), "train_records": len(train), "held_out": len(held),
              "epochs": []}
    if len(train) == 0:
        log(f"{name}: no training records, left at its initial weights")
        return record
    optimiser = torch.optim.Adam(model.parameters(), lr=args.lr)
    steps_per_epoch = math.ceil(len(train) / args.batch)
    total_steps = steps_per_epoch * args.epochs
    schedule = torch.optim.lr_scheduler.LambdaLR(
        optimiser, lambda step: 0.5 * (1 + math.cos(math.pi * min(step, total_steps) / total_steps)) * 0.95 + 0.05)
    loss_fn = nn.BCEWithLogitsLoss()
    rng = np.random.default_rng(args.seed + 1)
    for epoch in range(args.epochs):
        qat = epoch >= args.epochs - args.qat_epochs
        order = torch.from_numpy(rng.permutation(len(train)))
        began = time.perf_counter()
        total = 0.0
        model.train()
        for step in range(steps_per_epoch):
            index = order[step * args.batch:(step + 1) * args.batch]
            t = forward(model, train.features[index], train.heads[index], qat)
            loss = loss_fn(t, train.labels[index])
            optimiser.zero_grad(set_to_none=True)
            loss.backward()
            optimiser.step()
            schedule.step()
            model.clamp_()
            total += loss.item() * len(index)
        seconds = time.perf_counter() - began
        model.eval()
        entry = {"epoch": epoch + 1, "qat": qat, "train_loss": total / len(train),
                 "val_loss": evaluate_loss(model, held, qat), "seconds": seconds,
                 "records_per_second": len(train) / max(seconds, 1e-9)}
        record["epochs"].append(entry)
        log("%s epoch %d%s: train %.5f  val %.5f  %.0f records/s" % (
            name, epoch + 1, " (quantised)" if qat else "", entry["train_loss"], entry["val_loss"],
            entry["records_per_second"]))
    # What the engine will compute: the held-out loss on the engine's grids.
    record["grid_val_loss"] = evaluate_loss(model, held, True)
    log("%s on the engine's grids: val %.5f" % (name, record["grid_val_loss"]))
    return record


def build_models(halves: Sequence[int], hiddens: Sequence[int], int8_grid: int = 16) -> Dict[str, nn.Module]:
    return {
        "CheckersLateEnd": M.LateEndNet(),
        "noking": M.PerspectiveGroup(halves[0], hiddens[0], heads=2, int8_grid=int8_grid),
        "mid": M.PerspectiveGroup(halves[1], hiddens[1], heads=1, int8_grid=int8_grid),
        "end": M.PerspectiveGroup(halves[2], hiddens[2], heads=1, int8_grid=int8_grid),
    }


def write_models(folder: str, models: Dict[str, nn.Module]) -> None:
    """Writes models (as build_models gives them) into folder: the text nets
    in NN/ and the float models as model.pt, through a temporary name."""
    textnets.write_text_nets(folder, models["CheckersLateEnd"], [models["noking"], models["mid"], models["end"]])
    states = {key: m.state_dict() for key, m in models.items()}
    files.write_file(os.path.join(folder, "model.pt"), lambda out: torch.save(states, out), binary=True)


def keep_freed_memory() -> None:
    """Asks glibc to keep freed blocks instead of unmapping them: every
    training step allocates the same large tensors, and mapping them afresh
    each time (page faults, zeroing) cost more than the arithmetic."""
    try:
        import ctypes
        libc = ctypes.CDLL("libc.so.6")
        libc.mallopt(-3, 32 * 1024 * 1024)  # M_MMAP_THRESHOLD: the largest glibc allows
        libc.mallopt(-1, 1 << 30)           # M_TRIM_THRESHOLD
        libc.mallopt(-2, 256 * 1024 * 1024)  # M_TOP_PAD
    except (OSError, AttributeError):
        pass


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Train the nine nets from exporttraining data.")
    parser.add_argument("--data", nargs="+", required=True, help="NN folders written by exporttraining")
    parser.add_argument("--out", required=True, help="folder for NN/ text nets and model.pt")
    parser.add_argument("--epochs", type=int, default=12)
    parser.add_argument("--qat-epochs", type=int, default=0,
                        help="last epochs on the engine's grids (the nets are rounded to them when written)")
    parser.add_argument("--batch", type=int, default=8192)
    parser.add_argument("--lr", type=float, default=2e-3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--holdout", type=float, default=0.05)
    parser.add_argument("--config", help="text-net configuration giving the layer sizes and the 8-bit grid")
    parser.add_argument("--init", help="model.pt of an earlier run to start from")
    parser.add_argument("--int8-grid", type=int, choices=M.INT8_GRIDS,
                        help="the 8-bit layer's weights per unit: 16, or 64 for the fine grid (default: the "
                             "configuration's int8_grid, else 16)")
    parser.add_argument("--threads", type=int, default=0, help="torch threads (0: all cores)")
    parser.add_argument("--report", help="write the losses per epoch as JSON here")
    args = parser.parse_args(argv)
    if args.epochs < 1 or args.batch < 1 or not 0 <= args.holdout < 1 or args.qat_epochs < 0:
        parser.error("--epochs and --batch must be at least 1, --qat-epochs at least 0, --holdout in 0..1")
    args.qat_epochs = min(args.qat_epochs, args.epochs)

    def log(text):
        print(text, flush=True)

    for folder in args.data:
        if not os.path.isdir(folder):
            log(f"train.py: {folder} is not a folder")
            return 1
    keep_freed_memory()
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads or os.cpu_count() or 1)
    # The configuration gives the sizes and the grid; --int8-grid, when
    # given, overrides its grid.
    halves, hiddens, grid = BUILTIN_HALVES, BUILTIN_HIDDENS, 16
    if args.config:
        try:
            halves, hiddens, grid = textnets.read_config(args.config)
        except OSError as error:
            log(f"train.py: can't read {args.config} ({error.strerror})")
            return 1
    if args.int8_grid is None:
        args.int8_grid = grid

    try:
        datasets = {
            "CheckersLateEnd": late_end_dataset(args.data),
            "noking": perspective_dataset(args.data, ("CheckersEarly", "CheckersEarlyMid")),
            "mid": perspective_dataset(args.data, ("CheckersMid",)),
            "end": perspective_dataset(args.data, ("CheckersEnd",)),
        }
    except D.DataError as error:
        log(f"train.py: {error}")
        return 1
    if all(len(d) == 0 for d in datasets.values()):
        log("train.py: no training records in " + " ".join(args.data))
        return 1

    models = build_models(halves, hiddens, args.int8_grid)
    if args.init:
        try:
            state = torch.load(args.init)
        except OSError as error:
            log(f"train.py: can't read {args.init} ({error.strerror})")
            return 1
        for key, m in models.items():
            table = state[key].get("table.rows.weight")
            widen = table is not None and table.shape[1] != m.half
            try:
                if widen:
                    m.load_narrower(state[key])
                else:
                    m.load_state_dict(state[key])
            except ValueError as error:
                log("train.py: can't start %s from %s: %s" % (key, args.init, error))
                return 1
            except RuntimeError:
                log("train.py: can't start %s from %s: its layer sizes are not the configuration's" % (
                    key, args.init))
                return 1
            if widen:
                log("%s: widened from %d to %d outputs per half" % (key, table.shape[1], m.half))
    report = {"seed": args.seed, "epochs": args.epochs, "qat_epochs": args.qat_epochs, "batch": args.batch,
              "lr": args.lr, "halves": list(halves), "hiddens": list(hiddens), "int8_grid": args.int8_grid,
              "data": args.data, "nets": []}
    began = time.perf_counter()
    for key, m in models.items():
        report["nets"].append(train_model(key, m, datasets[key], args, log))
    report["seconds"] = time.perf_counter() - began

    os.makedirs(args.out, exist_ok=True)
    write_models(args.out, models)
    if args.report:
        files.write_json(args.report, report, indent=1)
    log("wrote text nets to %s/NN in %.0f s" % (args.out, report["seconds"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
