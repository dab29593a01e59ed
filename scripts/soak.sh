#!/usr/bin/env bash
# Runs the whole suite several times on a given number of cores, the way a
# small machine or a loaded CI runner has it, and prints each run's time and
# failures. A test that fails one run in five shows here, not in CI.
#
#   usage: scripts/soak.sh [--cores N] [--runs N] [--linux-only] [--no-build] [-- CTEST_ARGS...]
#
# --cores N     pin everything to the first N cores with taskset, so that
#               nproc says N and ctest runs N tests at once (default: all)
# --runs N      how many times to run the suite (default 3)
# --linux-only  only the Linux tree, not the Windows one under Wine
# --no-build    use the trees as they are built (default: `make build
#               windows-tests` first, on the same cores)
# Anything after -- goes to every ctest, e.g. `-- -R Gnome`.
#
# Each run's ctest output is kept in $SOAK_LOGS (default
# /var/tmp/tarvolin-soak/<date>), and the script exits non-zero if any run
# failed. No run is retried: a failure is a finding.
set -uo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
runs=3
trees=(build build-windows build-windows/e2e)
build=1
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --linux-only) trees=(build); shift ;;
    --no-build) build=; shift ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "soak: unknown argument '$1' (see the usage at the top of $0)" >&2; exit 2 ;;
  esac
done
[[ "$cores" =~ ^[1-9][0-9]*$ && "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "soak: --cores and --runs take a whole number" >&2; exit 2; }
available=$(nproc --all)
[ "$cores" -le "$available" ] || { echo "soak: this machine has $available cores, not $cores" >&2; exit 2; }

pin=(taskset -c "0-$((cores - 1))")
logs=${SOAK_LOGS:-/var/tmp/tarvolin-soak/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$logs"

if [ -n "$build" ]; then
  target=build
  [ ${#trees[@]} -gt 1 ] && target="build windows-tests"
  echo "soak: building ($target) on $cores cores"
  # shellcheck disable=SC2086
  "${pin[@]}" make $target JOBS="$cores" >"$logs/build.log" 2>&1 || { echo "soak: the build failed; see $logs/build.log" >&2; exit 1; }
fi

failed_runs=0
for run in $(seq "$runs"); do
  started=$SECONDS
  failures=()
  for tree in "${trees[@]}"; do
    [ -f "$tree/CTestTestfile.cmake" ] || { echo "soak: $tree is not built" >&2; exit 2; }
    log=$logs/run$run-${tree//\//-}.log
    cmake -DDIR="$tree" -P tests/CheckUniqueTestNames.cmake >/dev/null 2>"$log.names" ||
      failures+=("$tree: $(grep -A1 'used more than once' "$log.names" | tail -n 1 | sed 's/^ *//') and maybe more share a name")
    "${pin[@]}" ctest --test-dir "$tree" --output-on-failure -j "$cores" "${ctest_args[@]}" >"$log" 2>&1
    # ctest's own list of what failed, one "NNN - name (Failed)" a line.
    while IFS= read -r line; do failures+=("$tree: $line"); done < <(
      sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$log" | grep -E '^\s+[0-9]+ - ' | sed 's/^\s*//')
  done
  echo "run $run of $runs on $cores cores: $((SECONDS - started)) s, ${#failures[@]} failed"
  for failure in "${failures[@]}"; do echo "  $failure"; done
  [ ${#failures[@]} -eq 0 ] || failed_runs=$((failed_runs + 1))
done
echo "soak: $((runs - failed_runs)) of $runs runs passed on $cores cores (logs: $logs)"
[ "$failed_runs" -eq 0 ]
