#!/bin/sh
# A stand-in for "tarvolin /s": it notes its pid and arguments, and ends at
# once, as the real saver does on the next input, or, with
# TARVOLIN_TEST_SAVER_STAYS set, stays until it is killed.
echo "$$ $*" >> "$TARVOLIN_TEST_STARTS"
if [ -n "$TARVOLIN_TEST_SAVER_STAYS" ]; then
  # Bounded, so that one a crashed test leaves behind ends by itself.
  exec sleep 300
fi
