#!/usr/bin/env python3
"""Averages the float models of trainings that started from one model, and
writes the average as text nets.

    average.py --out FOLDER [--int8-grid 16|64] MODEL.pt MODEL.pt [...]

Fine-tunes of one model, each on its own data or seed, stay close to each
other in weight space: their mean is itself a good model, and its noise (the
last steps of each run, the draw of each data set) partly cancels. FOLDER
receives NN/ (text nets, as train.py writes them) and model.pt (the mean,
for --init of the next training). Models of other layer sizes than the
first one's are refused: exit code 1 with a message, nothing written.
"""

from __future__ import annotations

from typing import Any, Dict, Optional, Sequence, Tuple

import argparse
import os
import pickle
import sys

import torch

from training import model as M
from training import train


class AverageError(Exception):
    """Models that can't be averaged; the message says why."""


def sizes(state: Dict[str, Any]) -> Tuple[Tuple[int, ...], Tuple[int, ...]]:
    """The (halves, hiddens) of a saved model set."""
    groups = ("noking", "mid", "end")
    if any(key not in state for key in ("CheckersLateEnd",) + groups):
        raise AverageError("not a model set train.py writes (it lacks a net)")
    return (tuple(state[g]["table.rows.weight"].shape[1] for g in groups),
            tuple(state[g]["heads.0.l1.weight"].shape[0] for g in groups))


def average_states(states: Sequence[Dict[str, Any]], names: Sequence[str]) -> Dict[str, Any]:
    """The mean of model sets of one shape, tensor by tensor. Values that
    are not weights (index buffers) must agree and are copied."""
    first = states[0]
    mean = {}
    for key, net in first.items():
        mean[key] = {}
        for name, value in net.items():
            values = []
            for state, source in zip(states, names):
                other = state.get(key, {}).get(name)
                if other is None or other.shape != value.shape:
                    raise AverageError("%s: %s %s has other layer sizes than %s's" % (source, key, name, names[0]))
                values.append(other)
            if value.is_floating_point():
                total = sum(v.double() for v in values)
                mean[key][name] = (total / len(values)).to(value.dtype)
            else:
                for v, source in zip(values, names):
                    if not torch.equal(v, value):
                        raise AverageError("%s: %s %s differs from %s's" % (source, key, name, names[0]))
                mean[key][name] = value.clone()
    return mean


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Average trained models and write the mean as text nets.")
    parser.add_argument("--out", required=True, help="folder for NN/ text nets and model.pt")
    parser.add_argument("--int8-grid", type=int, choices=M.INT8_GRIDS, default=16)
    parser.add_argument("models", nargs="+", help="model.pt files written by train.py")
    args = parser.parse_args(argv)
    states = []
    for path in args.models:
        try:
            states.append(torch.load(path))
        except OSError as error:
            print(f"average.py: can't read {path} ({error.strerror})")
            return 1
        except (RuntimeError, EOFError, pickle.UnpicklingError):
            print(f"average.py: {path} is not a model file train.py writes")
            return 1
    try:
        for state, path in zip(states, args.models):
            if not isinstance(state, dict):
                raise AverageError("%s is not a model file train.py writes" % path)
            sizes(state)
        mean = average_states(states, args.models)
        halves, hiddens = sizes(mean)
    except AverageError as error:
        print(f"average.py: {error}")
        return 1
    models = train.build_models(halves, hiddens, args.int8_grid)
    for key, m in models.items():
        m.load_state_dict(mean[key])
    try:
        os.makedirs(args.out, exist_ok=True)
        train.write_models(args.out, models)
    except (OSError, RuntimeError) as error:  # torch's writer reports a failed write as RuntimeError
        print(f"average.py: can't write {args.out} ({getattr(error, 'strerror', None) or error})")
        return 1
    print("averaged %d models into %s/NN" % (len(states), args.out), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
