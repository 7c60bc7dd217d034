#!/usr/bin/env bash
# The real tvrl.exe under Wine, with a virtual display (Wine shows windows only on one): --version,
# a start without the loader DLL and one without the WebView2 runtime (Wine has none), each with
# its message and a non-zero exit, the download page opened only when the user agrees, and a
# second start that finds the first instance's window and hands over to it.
# Usage: windows_program_test.sh PROGRAM VERSION SCRATCH (WINE, WINEPREFIX in the environment)
set -euo pipefail
program=$1 version=$2 scratch=$3
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$scratch" && mkdir -p "$scratch/no-loader"
cp "$program" "$scratch/no-loader/"
wine_path() { echo "Z:${1//\//\\}"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the program with the dialogs answered from a file holding $2; sets out, err, status.
run() {
  local exe=$1 answer=$2
  printf '%s\n' "$answer" > "$scratch/answers"
  : > "$scratch/opened"
  status=0
  TVRL_DIALOG_ANSWERS=$(wine_path "$scratch/answers") TVRL_OPENER_LOG=$(wine_path "$scratch/opened") \
    timeout 120 "$WINE" "$exe" > "$scratch/out" 2> "$scratch/err" || status=$?
  out=$(tr -d '\r' < "$scratch/out") err=$(tr -d '\r' < "$scratch/err")
}

"$WINE" "$program" --version > "$scratch/version" 2>&1 || fail "--version exited $?"
[ "$(tr -d '\r' < "$scratch/version")" = "TVRL $version" ] || fail "--version printed: $(cat "$scratch/version")"
"$WINE" "$program" --help > "$scratch/help" 2>&1 || fail "--help exited $?"
grep -q -- "--version" "$scratch/help" || fail "--help printed: $(cat "$scratch/help")"

run "$scratch/no-loader/tvrl.exe" false
[ "$status" -ne 0 ] || fail "without the loader DLL the program exited 0"
grep -q "WebView2Loader.dll" <<<"$err" || fail "without the loader DLL: $err"

run "$program" false
[ "$status" -ne 0 ] || fail "without the runtime the program exited 0"
grep -q "WebView2 Runtime" <<<"$err" || fail "without the runtime: $err"
[ ! -s "$scratch/opened" ] || fail "the download page opened though the user declined"

run "$program" true
[ "$status" -ne 0 ] || fail "without the runtime the program exited 0"
grep -q 'go.microsoft.com/fwlink/p/?LinkId=2124703' "$scratch/opened" ||
  fail "the download page was not opened: $(cat "$scratch/opened")"

# The first instance waits in its question box, its window open; the second hands over at once,
# before any question of its own (its answer file would make it fail otherwise).
"$WINE" "$program" > /dev/null 2>&1 &
first=$!
for _ in $(seq 600); do xdotool search --name '^TVRL$' > /dev/null 2>&1 && break; sleep 0.1; done
xdotool search --name '^TVRL$' > /dev/null 2>&1 || fail "the first instance showed no window"
run "$program" false
kill "$first" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "a second start exited $status: $err"
[ -z "$err" ] || fail "a second start did not hand over: $err"
echo "tvrl.exe: --version, --help, missing loader, missing runtime and a second start as expected"
