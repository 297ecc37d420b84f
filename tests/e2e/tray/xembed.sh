# Vrennel's icon in the XEmbed system tray of the real trayer (no
# StatusNotifierWatcher on the bus), on an Xvfb of the test's own, driven
# with xdotool: the icon is docked and shows the replicant's picture, the
# Deskbar's own window hides, a secondary click (and a press held still)
# opens the kit's menu at the pointer, a double click checks (the docked icon is red meanwhile), trayer
# restarted gets the icon back (MANAGER), a removed item leaves at once.
source "$VRN_SOURCE_DIR/tests/e2e/tray/tray-lib.sh"

PROBE_PY="$PY $S/tests/e2e/tray/tray-probe.py"
D() { "$BIN/display" --timeout 20 "$@"; }
TRAYER_PID=
# trayer's panel window on the server, or trayer gone, whichever is first.
trayer_up_or_gone() {
	! kill -0 "$TRAYER_PID" 2>/dev/null \
		|| xwininfo -root -tree 2>/dev/null | grep -qF '("panel" "trayer")'
}
start_trayer() {
	local attempt
	for attempt in 1 2 3; do
		trayer --edge top --align left --widthtype request --heighttype pixel \
			--height 24 --SetDockType false --expand false --transparent false \
			--tint 0xffffff >>"$WORK/trayer.log" 2>&1 &
		TRAYER_PID=$!
		wait_until 20 "trayer's panel" trayer_up_or_gone
		kill -0 "$TRAYER_PID" 2>/dev/null && return 0
		# Under load trayer has ended at once with "cannot open display"
		# while the same server answered every other client; the test is
		# about the Deskbar, so trayer gets another go.
		wait "$TRAYER_PID" 2>/dev/null
		echo "xembed: trayer ended at start (attempt $attempt)" >&2
	done
	fail "trayer did not start: $(tail -n 5 "$WORK/trayer.log")"
}
stop_trayer() {
	kill "$TRAYER_PID" 2>/dev/null
	wait "$TRAYER_PID" 2>/dev/null
	TRAYER_PID=
}
# The docked icon's window, found by its name in trayer's tree.
icon_window() {
	xwininfo -root -tree 2>/dev/null \
		| awk '/"application\/x-vnd.Sorvanti-Vrennel": \("deskbar"/ { print $1; exit }'
}
icon_docked() {
	local w
	w=$(icon_window)
	[ -n "$w" ] && xwininfo -id "$w" | grep -q "IsViewable"
}
icon_gone() { [ -z "$(icon_window)" ]; }
window_shot() { import -window "$(icon_window)" "$1"; }
icon_shows() { window_shot "$WORK/docked.png" && $PROBE_PY find "$WORK/docked.png" "$WORK/idle.argb"; }
icon_red() { window_shot "$WORK/red.png" && [ "$($PROBE_PY red "$WORK/red.png")" -ge 20 ]; }
icon_not_red() { window_shot "$WORK/red.png" && [ "$($PROBE_PY red "$WORK/red.png")" -eq 0 ]; }
menu_shown() { D windows | awk '$3 == "shown" && $NF == "menu"' | grep -q .; }
menu_hidden() { ! menu_shown; }

SILENT_PORT=
start_silent_server() {
	$PY -u -c '
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1])
held = []
while True:
    held.append(s.accept())
' >"$WORK/silent.port" 2>"$WORK/silent.err" &
	wait_until 10 "the silent server's port" test -s "$WORK/silent.port"
	SILENT_PORT=$(head -n 1 "$WORK/silent.port")
}

start_xvfb
mkdir -p "$XDG_CONFIG_HOME/Mail"
printf 'response_timeout = 4\n' >"$XDG_CONFIG_HOME/Mail/mail_daemon"
start_silent_server
start_trayer
start_session
vrennel "$WORK/out" "$WORK/err"
expect_eq "install status" 0 "$VRN_STATUS"
$PROBE_PY argb "$S/docs/pictures/tray-icon-idle.png" "$WORK/idle.argb"

note "the icon is docked in trayer and shows the replicant's picture"
wait_until 20 "the icon docked" icon_docked
wait_until 20 "the icon's pixels in the tray" icon_shows
session_log | grep -qF "go to the XEmbed system tray" \
	|| fail "the session log does not say the XEmbed tray is used"
deskbar=$(xwininfo -root -tree | awk '/"Deskbar": \("x-vnd.Be-TSKB"/ { print $1; exit }')
[ -n "$deskbar" ] || fail "no Deskbar window on the server"
wait_until 20 "the Deskbar's own window hidden" \
	bash -c "xwininfo -id $deskbar | grep -q IsUnMapped"

note "a secondary click opens the kit's menu at the pointer"
read -r WX WY <<<"$(xwininfo -id "$(icon_window)" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')"
xdotool mousemove $((WX + 8)) $((WY + 8)) click 3
wait_until 20 "the menu" menu_shown
at=$(D windows | awk '$3 == "shown" && $NF == "menu" { print $5, $6; exit }')
expect_eq "the menu's corner" "$((WX + 8)) $((WY + 8))" "$at"
D key Escape || fail "Escape"
wait_until 20 "the menu closed" menu_hidden

note "a press held still opens the menu at the pointer too"
xdotool mousemove $((WX + 5)) $((WY + 6)) mousedown 1
wait_until 20 "the menu after a held press" menu_shown
at=$(D windows | awk '$3 == "shown" && $NF == "menu" { print $5, $6; exit }')
expect_eq "the held menu's corner" "$((WX + 5)) $((WY + 6))" "$at"
xdotool mouseup 1
D key Escape || fail "Escape"
wait_until 20 "the menu closed" menu_hidden

note "a double click checks; the docked icon is red meanwhile"
"$PROBE" send Bnax Alice || fail "new account"
# Until the switch to the new account is over, the looper may still hand
# the mail service the account's first settings, undoing the ones set here.
wait_until 20 "the switch to Alice" switched_to Alice
printf '%s\n' secret | "$BIN/email-prefs" set --user alice --password-stdin \
	--host "127.0.0.1:$SILENT_PORT" --smtp smtp.example.org \
	--check-mail never --sound off >"$WORK/prefs.out" 2>&1 \
	|| fail "email-prefs set: $(cat "$WORK/prefs.out")"
sleep 0.6
xdotool mousemove $((WX + 8)) $((WY + 8)) click --repeat 2 --delay 120 1
wait_until 20 "the red icon in the tray" icon_red
wait_until 30 "the idle icon after the check" icon_not_red

note "trayer killed and started again gets the icon back"
stop_trayer
wait_until 20 "the icon gone with trayer" icon_gone
start_trayer
wait_until 20 "the icon docked again" icon_docked
wait_until 20 "the icon's pixels in the new tray" icon_shows

note "a removed item leaves the tray at once"
"$BIN/hey" application/x-vnd.Be-TSKB DBrm \
	name:string=application/x-vnd.Sorvanti-Vrennel --reply >"$WORK/rm.out" 2>&1 \
	|| fail "remove item: $(cat "$WORK/rm.out")"
wait_until 5 "the icon out of the tray" icon_gone
echo PASS
