#!/usr/bin/env bash
# session start/status/stop/log with services from the per-user registry
# that stand in for the Deskbar and the mail daemon.
set -u
bin=$VRN_BUILD_DIR/bin
team=$VRN_BUILD_DIR/tests/TestTeam
fail=0
check() {
	local what=$1; shift
	if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

registry=$XDG_DATA_HOME/bekits/registry/apps
mkdir -p "$registry" "$VRN_TEST_ROOT/services"
for sig in application/x-vnd.Be-TSKB application/x-vnd.Be-POST; do
	wrapper=$VRN_TEST_ROOT/services/${sig##*-}
	printf '#!/bin/sh\nexec "%s" --signature %s\n' "$team" "$sig" > "$wrapper"
	chmod 755 "$wrapper"
	printf 'signature=%s\nexecutable=%s\n' "$sig" "$wrapper" \
		> "$registry/${sig//\//+}"
done

out=$("$bin/session" status)
check "nothing runs at first" grep -q 'no applications run' <<<"$out"

out=$("$bin/session" start); rc=$?
check "start succeeds" test $rc -eq 0
check "start started the Deskbar" grep -q 'started application/x-vnd.Be-TSKB' <<<"$out"
check "start started the mail daemon" grep -q 'started application/x-vnd.Be-POST' <<<"$out"
out=$("$bin/session" status)
check "status lists the Deskbar" grep -q '^application/x-vnd.Be-TSKB team' <<<"$out"
check "status lists the mail daemon" grep -q '^application/x-vnd.Be-POST team' <<<"$out"

out=$("$bin/session" start)
check "a second start starts nothing" bash -c "! grep -q started <<<'$out'"
check "each service runs once" test "$("$bin/session" status | grep -c 'Be-TSKB')" -eq 1

check "the services answer" "$bin/hey" application/x-vnd.Be-TSKB ping --reply

session_folder=$XDG_RUNTIME_DIR/bekits
check "the session folder is 0700" test "$(stat -c %a "$session_folder")" = 700

out=$("$bin/session" stop); rc=$?
check "stop succeeds" test $rc -eq 0
check "stop stopped both" test "$(grep -c '^stopped' <<<"$out")" -eq 2
out=$("$bin/session" status)
check "nothing runs after stop" grep -q 'no applications run' <<<"$out"

log=$("$bin/session" log)
check "the log has the starts" grep -q 'session: started application/x-vnd.Be-TSKB' <<<"$log"
check "the log has the stops" grep -q 'session: stopped application/x-vnd.Be-POST' <<<"$log"
check "log lines carry a UTC time" grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z ' <<<"$log"

check "a bad command fails" bash -c "! '$bin/session' restart 2>/dev/null"
exit $fail
