"""With PARDEEL_TEST_WAIT_LOG set, the window tests' waits name themselves when they run out or
take over five seconds, with their callers, to find where a test spends its time."""
import os
import sys
import time
import traceback


def report(held, started):
    """Called by a wait as it ends: held tells whether its condition came true."""
    if not os.environ.get("PARDEEL_TEST_WAIT_LOG") or (held and time.time() - started <= 5):
        return
    where = " < ".join("%s:%d" % (os.path.basename(f.filename), f.lineno)
                       for f in reversed(traceback.extract_stack(limit=5)[:-2]))
    print("WAITLOG %s after %.0f s at %s" % ("held" if held else "timed out", time.time() - started, where),
          file=sys.stderr, flush=True)
