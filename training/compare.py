#!/usr/bin/env python3
"""How closely the engine's integer nets follow the trained float model.

    compare.py --nets FOLDER --games GAMES.pdn [--corvane PATH] [--max N]

FOLDER is a trainer output (NN/ text nets and model.pt). The engine runs
`netcheck` there, which writes for every position of the games the net it
uses, that net's integer output t and the position's inputs; the float
model (with the engine's grids, as in the last training epochs) scores the
same positions. Prints and returns the mean and largest absolute
difference in score units (t / 3, the engine's evaluation scale).
"""

from __future__ import annotations

from typing import Any, Dict, Optional, Sequence

import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import torch

from training import model as M
from training import textnets, train

# The model and head that compute the Black-to-move net of each phase.
PHASE_MODEL = (("noking", 0), ("noking", 1), ("mid", 0), ("end", 0))


def load_models(folder: str) -> Dict[str, torch.nn.Module]:
    state = torch.load(os.path.join(folder, "model.pt"))
    halves = [state[k]["table.bias"].shape[0] for k in ("noking", "mid", "end")]
    hiddens = [state[k]["heads.0.l1.bias"].shape[0] for k in ("noking", "mid", "end")]
    _, _, grid = textnets.read_config(os.path.join(folder, "NN", "CheckersPerspective.txt"))
    models = train.build_models(halves, hiddens, grid)
    for key, m in models.items():
        m.load_state_dict(state[key])
        m.eval()
    return models


def float_outputs(models: Dict[str, torch.nn.Module], lines: Sequence[str], qat: bool = True) -> np.ndarray:
    """The float model's t (in the engine's units, real output * 256) for
    netcheck lines "side net t inputs flipped-inputs"."""
    out = np.empty(len(lines))
    with torch.no_grad():
        for n, (net, own, flipped) in enumerate(lines):
            if net == 0:
                features = [i for i, c in enumerate(own) if c == "1"]
                t = models["CheckersLateEnd"](torch.tensor([features]), qat=qat)
            else:
                # A White-to-move net is the negated Black-to-move net of the
                # colour-flipped position.
                black = net % 2 == 1
                inputs = own if black else flipped
                features = [i for i, c in enumerate(inputs[:120]) if c == "1"]
                key, head = PHASE_MODEL[(net - 1) // 2]
                t = models[key](torch.tensor([features]), torch.tensor([head]), qat=qat)
                if not black:
                    t = -t
            out[n] = float(t[0]) * M.SCALE
    return out


def compare(corvane: str, folder: str, games: Sequence[str], limit: int) -> Dict[str, Any]:
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "netcheck.txt")
        done = subprocess.run([corvane, "netcheck", report] + list(games) + ["--max", str(limit)], cwd=folder,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            raise RuntimeError("netcheck failed:\n" + done.stdout)
        lines, engine = [], []
        with open(report) as f:
            for line in f:
                side, net, t, own, flipped = line.split()
                lines.append((int(net), own, flipped))
                engine.append(int(t))
    models = load_models(folder)
    engine = np.array(engine, dtype=np.float64)
    result = {"positions": len(lines), "netcheck": done.stdout.strip().splitlines()}
    # On the engine's grids (the model as trained in its last epochs), and
    # as a plain float model with only the clamps.
    for name, qat in (("quantised", True), ("float", False)):
        diff = np.abs(float_outputs(models, lines, qat) - engine) / 3.0
        result[name + "_mean_abs_score_diff"] = float(diff.mean()) if len(diff) else 0.0
        result[name + "_max_abs_score_diff"] = float(diff.max()) if len(diff) else 0.0
    return result


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nets", required=True)
    parser.add_argument("--games", nargs="+", required=True)
    parser.add_argument("--corvane", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))), "build", "corvane"))
    parser.add_argument("--max", type=int, default=10000)
    args = parser.parse_args(argv)
    result = compare(os.path.abspath(args.corvane), args.nets, [os.path.abspath(g) for g in args.games], args.max)
    print(json.dumps(result, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
