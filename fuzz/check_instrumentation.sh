#!/usr/bin/env bash
# The fuzz preset must instrument every library a fuzz target links for
# coverage (or the fuzzers see only their own file) and link libFuzzer's
# main into the fuzz targets alone: configures the preset in a scratch
# folder and reads its compile commands. Exit 77 (skipped): no clang here.
set -euo pipefail
source_dir=$1
work=$2

command -v clang++ >/dev/null || { echo "no clang++ on this machine"; exit 77; }
rm -rf "$work"
(cd "$source_dir" && cmake --preset fuzz -B "$work" >"$work.log" 2>&1) ||
    { cat "$work.log"; exit 1; }
commands=$(grep '"command"' "$work/compile_commands.json")
rm -rf "$work" "$work.log"

total=$(grep -c . <<<"$commands")
hooked=$(grep -c -- '-fsanitize=fuzzer-no-link' <<<"$commands" || true)
echo "$hooked of $total compile commands carry the coverage hooks"
[ "$total" -gt 0 ] && [ "$hooked" -eq "$total" ] || exit 1

with_main=$(grep -E -- '-fsanitize=fuzzer( |")' <<<"$commands" || true)
if grep -v -- '/fuzz/' <<<"$with_main" | grep -q .; then
    echo "libFuzzer's main is compiled into code outside fuzz/:"
    grep -v -- '/fuzz/' <<<"$with_main" | head -3
    exit 1
fi
for target in "$source_dir"/fuzz/*.cpp; do
    [ "$(basename "$target")" = ReplayMain.cpp ] && continue
    grep -q -- "$(basename "$target")" <<<"$with_main" ||
        { echo "$(basename "$target") is not built as a fuzz target"; exit 1; }
done
echo "every fuzz target links libFuzzer; nothing else does"
