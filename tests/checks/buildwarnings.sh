#!/usr/bin/env bash
# The warning scan of ./run (scripts/build-warnings) on build outputs: one
# row per case, the exit status expected | the output's lines (\n between).
set -uo pipefail
scan=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=(
    "0|[1/3] Building CXX object src/CMakeFiles/lsp.dir/Unity/unity_2_cxx.cxx.o\n[2/3] Building CXX object tests/CMakeFiles/tst_warnings.dir/tst_warnings.cpp.o\n[3/3] Linking CXX executable bin/tst_warnings"
    "1|[1/2] Building CXX object a.cpp.o\n/src/a.cpp:12:5: warning: unused variable 'x' [-Wunused-variable]\n[2/2] Linking CXX executable bin/a"
    "1|In file included from /usr/include/c++/12/memory:77,\n/usr/include/c++/12/bits/shared_ptr_base.h:1532:20: warning: 'p' may be used uninitialized [-Wmaybe-uninitialized]"
    "1|/src/b.cpp:3:1: warning: 'this' pointer is null [-Wnonnull]"
    "1|cc1plus: warning: command-line option '-Wfoo' is valid for C but not for C++"
    "1|/usr/bin/ld: warning: libfoo.so, needed by bar, not found"
    "0|"
)
failed=0
for row in "${rows[@]}"; do
    expected=${row%%|*}
    printf '%b\n' "${row#*|}" >"$work/output.txt"
    status=0
    "$scan" "$work/output.txt" 2>"$work/err.txt" || status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "exit $status, expected $expected, for:"; cat "$work/output.txt"; failed=1
    elif [ "$expected" -eq 1 ] && ! grep -q ': warning: ' "$work/err.txt"; then
        echo "the warning is not shown for:"; cat "$work/output.txt"; failed=1
    fi
done
exit "$failed"
