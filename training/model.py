"""The nets as float models that compute the way the engine's integer
inference does, and their conversion to the engine's 16-bit values.

The engine stores every weight and bias as a signed 16-bit value v standing
for v/256. Its forward pass, in real units:

  first layer   accumulator = bias + the rows of the active features
                (16-bit, so it must stay well inside +-128)
  perspective nets, layer 1 on 8-bit copies:
                input a = clamp(acc, 0, 127/16) on a grid of 1/16,
                weight w on a grid of 1/16 within -8 .. 127/16, or on the
                fine grid of 1/64 within -2 .. 127/64 (the sum then
                rounded down to 1/256),
                output clamp(bias + sum w a, 0, 128)
  late-endgame net, layer 1 on 16-bit values: input max(acc, 0)
  hidden layers clamp(bias + sum w x, 0, 128), outputs on a grid of 1/256
  output layer  t = bias + sum w x, within +-128; t is the logit of the
                probability that Black wins (the engine scores t * 256 / 3)

So the float model clamps where the engine clamps, and in its last epochs
(quantisation-aware training) rounds weights and activations to the
engine's grids in the forward pass while the gradients pass straight
through.
"""

from __future__ import annotations

from typing import Tuple

import numpy as np
import torch
from torch import nn

from training.data import FLIP, PAD, TABLE_FEATURES

SCALE = 256                  # 16-bit value per real unit
INT8_STEP = 1.0 / 16         # grid of the 8-bit layer's inputs
INT8_INPUT_MAX = 127.0 / 16
INT8_GRIDS = (16, 64)        # the 8-bit layer's weights per real unit: coarse, fine
HIDDEN_MAX = 128.0           # hidden outputs are clamped to 0..32767 / 256
FIRST_LAYER_LIMIT = 4.0      # keeps a 24-piece accumulator inside 16 bits
# Other 16-bit weights. With inputs up to 128 (32767) and 32 of them, a
# layer's 32-bit sum stays in range only when |w| < 8 (2048).
WEIGHT_LIMIT = 7.5
LATE_END_FIRST_LIMIT = 2.0   # net 0's unbounded layer-1 input: 7 rows + bias <= 16
STEP = 1.0 / SCALE


def fake_quant(x: torch.Tensor, step: float, lo: float, hi: float) -> torch.Tensor:
    """x rounded to the grid and clamped in the forward pass; the gradient
    passes straight through."""
    q = torch.clamp(torch.round(x / step) * step, lo, hi)
    return x + (q - x).detach()


def fake_shift(x: torch.Tensor, lo: float, hi: float) -> torch.Tensor:
    """A layer output as the engine forms it: the 32-bit sum shifted right by
    8 (rounding toward minus infinity), then clamped."""
    q = torch.clamp(torch.floor(x / STEP) * STEP, lo, hi)
    return x + (q - x).detach()


class Head(nn.Module):
    """Layers 1-3 of a net: inputs -> hidden -> 32 -> 1."""

    def __init__(self, inputs: int, hidden: int, int8_layer1: bool, int8_grid: int = 16) -> None:
        super().__init__()
        assert int8_grid in INT8_GRIDS
        self.l1 = nn.Linear(inputs, hidden)
        self.l2 = nn.Linear(hidden, 32)
        self.l3 = nn.Linear(32, 1)
        self.int8_layer1 = int8_layer1
        self.int8_grid = int8_grid
        if int8_layer1:
            # Large enough that the 1/16 grid resolves the weights.
            nn.init.uniform_(self.l1.weight, -0.25, 0.25)

    def int8_weight_range(self):
        return -128.0 / self.int8_grid, 127.0 / self.int8_grid

    def forward(self, x, qat):
        if qat:
            if self.int8_layer1:
                lo, hi = self.int8_weight_range()
                w1 = fake_quant(self.l1.weight, 1.0 / self.int8_grid, lo, hi)
            else:
                w1 = fake_quant(self.l1.weight, STEP, -WEIGHT_LIMIT, WEIGHT_LIMIT)
            h = nn.functional.linear(x, w1, fake_quant(self.l1.bias, STEP, -WEIGHT_LIMIT, WEIGHT_LIMIT))
            # On the 1/16 grid the 8-bit layer's sum is already on the output
            # grid; on the fine grid the engine shifts it down to 1/256.
            exact = self.int8_layer1 and self.int8_grid == 16
            h = torch.clamp(h, 0.0, HIDDEN_MAX) if exact else fake_shift(h, 0.0, HIDDEN_MAX)
            h = nn.functional.linear(h, fake_quant(self.l2.weight, STEP, -WEIGHT_LIMIT, WEIGHT_LIMIT),
                                     fake_quant(self.l2.bias, STEP, -WEIGHT_LIMIT, WEIGHT_LIMIT))
            h = fake_shift(h, 0.0, HIDDEN_MAX)
            t = nn.functional.linear(h, fake_quant(self.l3.weight, STEP, -WEIGHT_LIMIT, WEIGHT_LIMIT),
                                     fake_quant(self.l3.bias, STEP, -WEIGHT_LIMIT, WEIGHT_LIMIT))
            t = fake_shift(t, -HIDDEN_MAX, HIDDEN_MAX)
        else:
            h = torch.clamp(self.l1(x), 0.0, HIDDEN_MAX)
            h = torch.clamp(self.l2(h), 0.0, HIDDEN_MAX)
            t = self.l3(h)
        return torch.clamp(t.squeeze(1), -HIDDEN_MAX, HIDDEN_MAX)

    def clamp_(self):
        with torch.no_grad():
            if self.int8_layer1:
                self.l1.weight.clamp_(*self.int8_weight_range())
            for p in (self.l1.bias, self.l2.weight, self.l2.bias, self.l3.weight, self.l3.bias):
                p.clamp_(-WEIGHT_LIMIT, WEIGHT_LIMIT)
            if not self.int8_layer1:
                self.l1.weight.clamp_(-WEIGHT_LIMIT, WEIGHT_LIMIT)

    def integer_layers(self):
        """Layers 1-3 as (weights int64 [inputs, outputs] input-major,
        biases int64 [outputs]) in 16-bit units."""
        layers = []
        for k, layer in enumerate((self.l1, self.l2, self.l3)):
            w = layer.weight.detach().double().numpy()
            if k == 0 and self.int8_layer1:
                # Multiples of 256 / grid, so the engine's 8-bit copy is
                # exact.
                wq = np.clip(np.round(w * self.int8_grid), -128, 127).astype(np.int64) * (SCALE // self.int8_grid)
            else:
                wq = to_int16(np.clip(w, -WEIGHT_LIMIT, WEIGHT_LIMIT))
            layers.append((wq.T.copy(), to_int16(layer.bias.detach().double().numpy())))
        return layers


def packed_bags(features: torch.Tensor, pad: int) -> Tuple[torch.Tensor, torch.Tensor]:
    """Padded feature lists [N, K] as the flat index list and bag offsets
    that embedding_bag takes (its fastest path: only the active rows are
    touched, forward and backward)."""
    mask = features != pad
    counts = mask.sum(dim=1)
    offsets = torch.zeros(len(features), dtype=torch.int64)
    offsets[1:] = torch.cumsum(counts, 0)[:-1]
    return features[mask], offsets


def to_int16(x: np.ndarray) -> np.ndarray:
    return np.clip(np.round(np.asarray(x, dtype=np.float64) * SCALE), -32767, 32767).astype(np.int64)


class SharedTable(nn.Module):
    """A size group's first layer: one row of A values per table-1 feature
    (row PAD is zero padding) and A biases. A perspective net applies it
    twice: to the position's features (half 1) and to its colour-flipped
    twin's (half 2)."""

    def __init__(self, half: int) -> None:
        super().__init__()
        self.rows = nn.EmbeddingBag(TABLE_FEATURES + 1, half, mode="sum", padding_idx=PAD)
        nn.init.uniform_(self.rows.weight, -0.1, 0.1)
        with torch.no_grad():
            self.rows.weight[PAD].zero_()
        self.bias = nn.Parameter(torch.full((half,), 0.1))
        self.register_buffer("flip", torch.from_numpy(FLIP))

    def forward(self, features, qat):
        rows, bias = self.rows.weight, self.bias
        if qat:
            rows = fake_quant(rows, STEP, -FIRST_LAYER_LIMIT, FIRST_LAYER_LIMIT)
            bias = fake_quant(bias, STEP, -FIRST_LAYER_LIMIT, FIRST_LAYER_LIMIT)
        # One bag per half: the position's features, then its twin's.
        flat, offsets = packed_bags(features, PAD)
        both = nn.functional.embedding_bag(torch.cat([flat, self.flip[flat]]), rows,
                                           torch.cat([offsets, offsets + len(flat)]), mode="sum") + bias
        acc = torch.cat([both[: len(features)], both[len(features):]], dim=1)
        if qat:
            # The engine's (acc + 8) >> 4: halves round up.
            q = torch.clamp(torch.floor(acc / INT8_STEP + 0.5) * INT8_STEP, 0.0, INT8_INPUT_MAX)
            return acc + (q - acc).detach()
        return torch.clamp(acc, 0.0, INT8_INPUT_MAX)

    def clamp_(self):
        with torch.no_grad():
            self.rows.weight.clamp_(-FIRST_LAYER_LIMIT, FIRST_LAYER_LIMIT)
            self.rows.weight[PAD].zero_()
            self.bias.clamp_(-FIRST_LAYER_LIMIT, FIRST_LAYER_LIMIT)

    def integer_table(self):
        """The group's table as the nets file holds it: int64 [121, A], rows
        0..119 then the biases."""
        rows = to_int16(self.rows.weight.detach().double().numpy()[:TABLE_FEATURES])
        return np.vstack([rows, to_int16(self.bias.detach().double().numpy())[None, :]])


class PerspectiveGroup(nn.Module):
    """One size group: its shared first layer and the Black-to-move heads of
    the phases it serves (Early and EarlyMid share one table)."""

    def __init__(self, half: int, hidden: int, heads: int, int8_grid: int = 16) -> None:
        super().__init__()
        self.half = half
        self.table = SharedTable(half)
        self.heads = nn.ModuleList([Head(2 * half, hidden, int8_layer1=True, int8_grid=int8_grid)
                                    for _ in range(heads)])

    def forward(self, features, head, qat):
        acc = self.table(features, qat)
        if len(self.heads) == 1:
            return self.heads[0](acc, qat)
        out = torch.empty(len(features))
        for k, h in enumerate(self.heads):
            mask = head == k
            if mask.any():
                out[mask] = h(acc[mask], qat)
        return out

    def clamp_(self):
        self.table.clamp_()
        for h in self.heads:
            h.clamp_()

    def load_narrower(self, state):
        """Loads a trained group whose first layer has fewer outputs per
        half, keeping what it computes: its columns fill the first outputs
        of each half, the new columns start as a fresh table's do, and
        layer 1 starts with zero weights on them, so training grows them
        from the trained net instead of from nothing."""
        old = state["table.rows.weight"].shape[1]
        hidden = self.heads[0].l1.out_features
        if old > self.half or state["heads.0.l1.weight"].shape[0] != hidden:
            raise ValueError("a group of %d outputs per half and %d hidden can't grow into %d and %d" % (
                old, state["heads.0.l1.weight"].shape[0], self.half, hidden))
        wide = self.state_dict()
        for key, value in state.items():
            if key == "table.rows.weight":
                wide[key][:, :old] = value
            elif key == "table.bias":
                wide[key][:old] = value
            elif key.endswith(".l1.weight"):
                w = torch.zeros_like(wide[key])
                w[:, :old] = value[:, :old]
                w[:, self.half:self.half + old] = value[:, old:]
                wide[key] = w
            else:
                wide[key] = value
        self.load_state_dict(wide)


class LateEndNet(nn.Module):
    """Net 0: 121 inputs (table 1 and Black to move) -> 192 -> 32 -> 32 -> 1,
    every layer on 16-bit values; the first layer's output enters layer 1
    as max(acc, 0)."""

    INPUTS = 121
    HIDDEN = 192

    def __init__(self) -> None:
        super().__init__()
        self.rows = nn.EmbeddingBag(self.INPUTS + 1, self.HIDDEN, mode="sum", padding_idx=self.INPUTS)
        nn.init.uniform_(self.rows.weight, -0.1, 0.1)
        with torch.no_grad():
            self.rows.weight[self.INPUTS].zero_()
        self.limit = LATE_END_FIRST_LIMIT
        self.bias = nn.Parameter(torch.full((self.HIDDEN,), 0.1))
        self.head = Head(self.HIDDEN, 32, int8_layer1=False)

    def forward(self, features, qat):
        rows, bias = self.rows.weight, self.bias
        if qat:
            rows = fake_quant(rows, STEP, -self.limit, self.limit)
            bias = fake_quant(bias, STEP, -self.limit, self.limit)
        flat, offsets = packed_bags(features, self.INPUTS)
        acc = nn.functional.embedding_bag(flat, rows, offsets, mode="sum") + bias
        return self.head(torch.relu(acc), qat)

    def clamp_(self):
        with torch.no_grad():
            self.rows.weight.clamp_(-self.limit, self.limit)
            self.rows.weight[self.INPUTS].zero_()
            self.bias.clamp_(-self.limit, self.limit)
        self.head.clamp_()

    def integer_first_layer(self):
        rows = to_int16(self.rows.weight.detach().double().numpy()[: self.INPUTS])
        return rows, to_int16(self.bias.detach().double().numpy())
