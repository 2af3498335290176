#!/usr/bin/env bash
# scripts/setup waits while another package manager holds the lock, and still fails on
# other errors. apt-get, dpkg-query and sudo are stand-ins on PATH.
set -euo pipefail
setup="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
exit 1
END
cat >"$work/bin/sudo" <<'END'
#!/bin/sh
exec "$@"
END
# Fails with the lock message for the first $LOCKED calls, then as $THEN says.
cat >"$work/bin/apt-get" <<'END'
#!/bin/sh
n=$(($(cat "$WORK/calls" 2>/dev/null || echo 0) + 1))
echo "$n" >"$WORK/calls"
if [ "$n" -le "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
[ "$THEN" = ok ] && exit 0
echo "E: Unable to locate package nothing" >&2
exit 100
END
chmod +x "$work/bin/"*

fail=0
check() { # name locked then wait want-status want-calls
  rm -f "$work/calls"
  status=0
  PATH="$work/bin:$PATH" WORK="$work" LOCKED="$2" THEN="$3" TVN_APT_WAIT="$4" TVN_APT_RETRY=0 \
    "$setup" >/dev/null 2>&1 || status=$?
  calls="$(cat "$work/calls")"
  if [[ "$status" != "$5" || "$calls" != "$6" ]]; then
    echo "$1: exit $status after $calls apt-get calls, want exit $5 after $6"
    fail=1
  fi
}
check "the lock is waited for" 3 ok 60 0 5
check "another error fails at once" 0 error 60 100 1
check "the wait ends at the time-out" 1000 ok 0 100 1
exit "$fail"
