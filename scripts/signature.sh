#!/usr/bin/env bash
# The bench signature: runs the one-thread bench of the given build folder
# (build by default) and compares its node total with the last "Bench: N"
# line in the commit messages. A change that alters the search's node
# counts states the new total that way, so a difference here is either a
# fault or a commit message that forgot to say so.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

if ! expected=$(git log --format=%B --grep='^Bench: [0-9]' -1 2>/dev/null | sed -n 's/^Bench: \([0-9][0-9]*\).*/\1/p' | tail -1) ||
   [ -z "$expected" ]; then
    echo "Bench signature: no \"Bench:\" line in the history here, not checked."
    exit 0
fi

# A Windows build (scripts/cross-windows.sh) runs its corvane.exe under wine,
# whose console text ends its lines in CR LF.
program=("$build/corvane")
if [ ! -e "$build/corvane" ] && [ -e "$build/corvane.exe" ]; then
    program=(wine "$build/corvane.exe")
fi
measured=$("${program[@]}" bench | tr -d '\r' | sed -n 's/^Nodes searched : \([0-9][0-9]*\)$/\1/p')
if [ -z "$measured" ]; then
    echo "Bench signature: the bench printed no node total." >&2
    exit 1
fi
if [ "$measured" != "$expected" ]; then
    echo "Bench signature: $measured nodes, but the last commit message with a bench says $expected." >&2
    exit 1
fi
echo "Bench signature: $measured nodes, as the history says."
