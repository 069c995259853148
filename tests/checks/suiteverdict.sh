#!/usr/bin/env bash
# The verdicts of ./run's table (scripts/suite-verdict), one row per case:
# exit status | report lines (\n between them) | expected output.
set -uo pipefail
verdict=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
T="Totals: T:"
rows=(
    "0|$T 3 passed, 0 failed, 0 skipped, 0 expected failures, 0 unexpected passes|3 0 0 ok"
    "1|$T 2 passed, 1 failed, 0 skipped, 0 expected failures, 0 unexpected passes|2 1 0 FAILED (exit 1)"
    "0|$T 0 passed, 0 failed, 2 skipped, 0 expected failures, 0 unexpected passes\nVTEST-ALL-SKIPPED: T: scene graph: gone|0 0 2 skipped: T: scene graph: gone"
    "0|$T 1 passed, 0 failed, 2 skipped, 0 expected failures, 0 unexpected passes|1 0 2 ok"
    "77|$T 0 passed, 0 failed, 4 skipped, 0 expected failures, 0 unexpected passes|0 0 4 skipped"
    "77|$T 0 passed, 77 failed, 0 skipped, 0 expected failures, 0 unexpected passes|0 77 0 FAILED (exit 77)"
    "1|$T 0 passed, 1 failed, 3 skipped, 0 expected failures, 0 unexpected passes\nVTEST-ALL-SKIPPED: T: x|0 1 3 FAILED (exit 1)"
    "1|Usage: runner [options]|0 0 0 FAILED (exit 1)"
    "0|$T 0 passed, 0 failed, 1 skipped, 0 expected failures, 0 unexpected passes\n$T 0 passed, 0 failed, 1 skipped, 0 expected failures, 0 unexpected passes|0 0 2 skipped"
    "0|$T 0 passed, 0 failed, 1 skipped, 0 expected failures, 0 unexpected passes\n$T 1 passed, 0 failed, 0 skipped, 0 expected failures, 0 unexpected passes|1 0 1 ok"
    "134|$T 0 passed, 0 failed, 1 skipped, 0 expected failures, 0 unexpected passes|0 0 1 FAILED (exit 134)"
)
bad=0
for row in "${rows[@]}"; do
    IFS='|' read -r status lines expected <<<"$row"
    printf '%b\n' "$lines" >"$work/log"
    actual=$("$verdict" "$status" "$work/log")
    if [ "$actual" != "$expected" ]; then
        echo "exit $status, report '$lines': got '$actual', expected '$expected'"
        bad=1
    fi
done
exit $bad
