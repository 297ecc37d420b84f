#!/usr/bin/env bash
# hey against a running test application: fields, specifiers, replies,
# timeouts and the errors a user sees.
set -u
bin=$VRN_BUILD_DIR/bin
team=$VRN_BUILD_DIR/tests/TestTeam
sig=application/x-vnd.test-team
fail=0
check() { # description, then a command that must succeed
	local what=$1; shift
	if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

"$team" & pid=$!
for _ in $(seq 200); do
	"$bin/session" status | grep -q "^$sig team $pid$" && break
	sleep 0.05
done
check "the test application registered" \
	bash -c "'$bin/session' status | grep -q '^$sig team $pid\$'"

out=$("$bin/hey" $sig ping value:int32=41 --reply); rc=$?
check "ping is answered" test $rc -eq 0
check "the reply is printed" grep -q 'value.*42' <<<"$out"
check "the reply's what is printed" grep -qi 'what 0x706f6e67' <<<"$out"

out=$("$bin/hey" $sig 0x42636E77 -s Looper="Test Looper" --reply); rc=$?
check "a specifier reaches the named looper" test $rc -eq 0
check "the named looper saw its own command" grep -q '1113812599' <<<"$out"

out=$("$bin/hey" $sig Bcnw -s Looper=Nobody --reply); rc=$?
check "an unknown looper is answered with an error" grep -qi 'error' <<<"$out"

check "a one-way message is delivered" "$bin/hey" $sig "seq " sender:string=x seq:int32=1
check "every field type is accepted" "$bin/hey" $sig misc a:int64=-5 b:bool=true \
	c:float=1.5 d:double=2.25 e:string=word

err=$("$bin/hey" application/x-vnd.nobody ping 2>&1); rc=$?
check "no such application fails" test $rc -ne 0
check "and says so" grep -q 'no such application' <<<"$err"
err=$("$bin/hey" $sig ping n:int99=1 2>&1); rc=$?
check "a bad type fails" test $rc -eq 1
err=$("$bin/hey" $sig ping n:int32=abc 2>&1); rc=$?
check "a bad value fails" test $rc -eq 1
err=$("$bin/hey" $sig toolong 2>&1); rc=$?
check "a bad what fails" test $rc -eq 1
err=$("$bin/hey" 2>&1); rc=$?
check "no arguments fail" test $rc -eq 1

# The loop is held for 3 s; a reply within 0.3 s cannot come.
"$bin/hey" $sig hold ms:int32=3000
err=$("$bin/hey" $sig ping --reply --timeout 0.3 2>&1); rc=$?
check "a reply that does not come in time fails" test $rc -ne 0
check "with a timeout message" grep -q 'timed out' <<<"$err"

check "B_QUIT_REQUESTED quits it" "$bin/hey" $sig _QRQ
for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
check "the application ended" bash -c "! kill -0 $pid 2>/dev/null"
wait $pid 2>/dev/null
exit $fail
