# Which display a process and a session use: BEKITS_DISPLAY=x11 with no
# server answering is an error at start, not a silent fallback; unset, the
# session takes X11 when $DISPLAY answers and headless when it does not,
# says so in the session log and passes its choice on to its processes.
source "$(dirname "$0")/x11.sh"

# deskbar_env NAME: the value of NAME in the running Deskbar's environment.
deskbar_env() {
	local pid
	pid=$(our_pid Deskbar)
	[ -n "$pid" ] || fail "no Deskbar of this test runs"
	tr '\0' '\n' <"/proc/$pid/environ" | sed -n "s/^$1=//p"
}

start_x
LIVE=$DISPLAY
# A display number far above the ones servers pick for themselves (they
# take the first free one), with no server behind it.
DEAD=
for n in $(seq $((60000 + $$ % 4000)) 65000); do
	if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
		DEAD=":$n"
		break
	fi
done
[ -n "$DEAD" ] || fail "no free display number"

note "x11 asked for, no server: a clear error, nothing started"
for display in "$DEAD" ""; do
	if DISPLAY=$display "$BIN/session" start >"$WORK/start.out" 2>"$WORK/start.err"; then
		SESSION_UP=yes
		fail "session start with BEKITS_DISPLAY=x11 and DISPLAY=[$display] succeeded"
	fi
	grep -q 'BEKITS_DISPLAY=x11, but' "$WORK/start.err" \
		|| fail "session start's error: $(cat "$WORK/start.err")"
	"$PROBE" count >/dev/null 2>&1 && fail "a Deskbar runs after the refused start"
	# The Deskbar on its own says the same and ends at once.
	DISPLAY=$display timeout 20 "$BIN/Deskbar" >"$WORK/deskbar.out" 2>"$WORK/deskbar.err"
	status=$?
	[ $status -ne 0 ] && [ $status -ne 124 ] || fail "the Deskbar's status without a server: $status"
	grep -q 'BEKITS_DISPLAY=x11, but' "$WORK/deskbar.err" \
		|| fail "the Deskbar's error: $(cat "$WORK/deskbar.err")"
done
session_log | grep -q "Deskbar\[[0-9]*\] display: BEKITS_DISPLAY=x11, but the X server $DEAD does not answer" \
	|| fail "the log does not say why the Deskbar ended: $(session_log | tail -n 3)"

note "a value that is no display"
BEKITS_DISPLAY=wayland "$BIN/session" start >"$WORK/start.out" 2>"$WORK/start.err" \
	&& { SESSION_UP=yes; fail "session start took BEKITS_DISPLAY=wayland"; }
grep -q 'BEKITS_DISPLAY=wayland is not a display' "$WORK/start.err" \
	|| fail "the error for wayland: $(cat "$WORK/start.err")"

note "unset, a server answers: x11, passed on"
unset BEKITS_DISPLAY
DISPLAY=$LIVE start_session
session_log | grep -q "session: display x11 on $LIVE (the X server answers)" \
	|| fail "the session did not choose x11: $(session_log | tail -n 5)"
expect_eq "the Deskbar's BEKITS_DISPLAY" x11 "$(deskbar_env BEKITS_DISPLAY)"
wait_until 20 "the tray on the server" xwindow_shown Deskbar
stop_session

note "unset, the server does not answer: headless, passed on"
DISPLAY=$DEAD start_session
session_log | grep -q "session: display headless (no X server answers on $DEAD)" \
	|| fail "the session did not choose headless: $(session_log | tail -n 5)"
expect_eq "the Deskbar's BEKITS_DISPLAY" headless "$(deskbar_env BEKITS_DISPLAY)"
D windows | grep -q ' Deskbar$' || fail "no headless tray: $(D windows)"
stop_session
echo PASS
