#!/bin/sh
# A stand-in for "tarvolin /s": it notes its pid and arguments, and ends at
# once, as the real saver does on the next input, or, with
# TARVOLIN_TEST_SAVER_STAYS set, stays until it is ended. A SIGTERM, which
# the real saver takes for a clean end, is noted in TARVOLIN_TEST_ENDS.
echo "$$ $*" >> "$TARVOLIN_TEST_STARTS"
if [ -n "${TARVOLIN_TEST_SAVER_STAYS:-}" ]; then
  # Bounded, so that one a crashed test leaves behind ends by itself.
  sleep 300 &
  pause=$!
  trap 'kill "$pause"; [ -z "${TARVOLIN_TEST_ENDS:-}" ] || echo "$$ TERM" >> "$TARVOLIN_TEST_ENDS"; exit 0' TERM
  wait "$pause"
fi
