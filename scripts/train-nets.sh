#!/usr/bin/env bash
# Trains the nets: bootstrap nets from the master games, then generations of
# selfplay, training and a match against the best nets so far. Resumable:
# run it again with the same --work folder and it goes on from the last
# finished stage. Options go to training.pipeline (see --help there);
# --install makes the best nets the program's built-in nets.
#
#   bash scripts/train-nets.sh [--work DIR] [--generations G] [--scheduler ADDRESS] [--install] ...
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --training
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target corvane
work=()
case " $* " in *" --work "*) ;; *) work=(--work training/work) ;; esac
exec /usr/bin/python3 -m training.pipeline "${work[@]}" "$@"
